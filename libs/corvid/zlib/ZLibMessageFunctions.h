// Whole messages in compressed form: a message with the same what code whose only field, "_zlib", holds an
// independent block of the original's flat form.
#ifndef CORVID_ZLIB_ZLIBMESSAGEFUNCTIONS_H
#define CORVID_ZLIB_ZLIBMESSAGEFUNCTIONS_H

#include "corvid/message/Message.h"
#include "corvid/message/MessageReadBudget.h"
#include "corvid/zlib/ZLibCodec.h"

namespace corvid
{

/** The name of the field that holds a deflated message ("_zlib"). */
extern const String CORVID_ZLIB_FIELD_NAME_STRING;

/** True when msg is not null and holds a field named "_zlib" (of any type). */
bool IsMessageDeflated(const MessageRef& msg);

/** The deflated form of msg, made with the thread's codec of compressionLevel. Returns msg itself when it is
 *  null or deflated already, when deflating fails, and (unless force is set) when the deflated form would
 *  not be smaller. */
MessageRef DeflateMessage(const MessageRef& msg, int compressionLevel = 6, bool force = true);

/** The message that a deflated msg stands for, into retMsg; msg itself when it is not deflated. B_BAD_ARGUMENT
 *  for a null msg or a "_zlib" block that is no block, B_INFLATED_SIZE_OVER_LIMIT when the block states more than
 *  maxInflatedSize bytes (refused before anything is inflated), B_ZLIB_ERROR when it does not inflate to what it
 *  states, the reader's status when the bytes hold no flat message, B_OUT_OF_MEMORY. retMsg is only set on
 *  success. The limit has no default: each caller states what its messages may hold. */
status_t InflateMessage(const MessageRef& msg, uint32 maxInflatedSize, MessageRef& retMsg);

/** The same, giving null for every failure. */
MessageRef InflateMessage(const MessageRef& msg, uint32 maxInflatedSize);

/** What a reader of deflated messages of one kind takes: how far a block may inflate, and what reading the inflated
 *  flat form may cost (MessageReadBudget), in proportion to its size. */
struct InflatedMessageLimits
{
   uint32 maxInflatedSize;     ///< bytes of flat form
   uint32 bytesPerReadUnit;    ///< the read may cost one unit per this many bytes of the flat form...
   uint32 minReadUnits;        ///< ...and at least this many
   uint32 maxFieldsPerMessage; ///< fields of any one message
};

/** The read units that limits allow a flat form of flatSize bytes. */
uint64 GetMaxReadUnits(const InflatedMessageLimits& limits, uint32 flatSize);

/** As InflateMessage above, reading the inflated flat form within the limits' read budget: B_MESSAGE_READ_OVER_BUDGET
 *  when it would cost more (nothing more is read), besides the statuses above. */
status_t InflateMessage(const MessageRef& msg, const InflatedMessageLimits& limits, MessageRef& retMsg);

/** The deflated form of msg (as DeflateMessage with force) into retMsg, only when a reader with these limits would
 *  read it back: B_INFLATED_SIZE_OVER_LIMIT when its flat form is larger than limits.maxInflatedSize,
 *  B_MESSAGE_READ_OVER_BUDGET when reading it would cost more than they allow (both found before anything is
 *  deflated), B_ZLIB_ERROR or B_OUT_OF_MEMORY when deflating fails, B_BAD_ARGUMENT for a null msg. A msg that is
 *  deflated already is checked by inflating it within the limits. retMsg is only set on success. */
status_t DeflateMessage(const MessageRef& msg, int compressionLevel, const InflatedMessageLimits& limits,
                        MessageRef& retMsg);

} // namespace corvid

#endif
