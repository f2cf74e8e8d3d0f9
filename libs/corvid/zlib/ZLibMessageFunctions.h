// Whole messages in compressed form: a message with the same what code whose only field, "_zlib", holds an
// independent block of the original's flat form.
#ifndef CORVID_ZLIB_ZLIBMESSAGEFUNCTIONS_H
#define CORVID_ZLIB_ZLIBMESSAGEFUNCTIONS_H

#include "corvid/message/Message.h"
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

/** The message that a deflated msg stands for; msg itself when it is not deflated; null when msg is null or
 *  its block is damaged, states more than maxInflatedSize bytes, or does not hold a flat message. */
MessageRef InflateMessage(const MessageRef& msg, uint32 maxInflatedSize = ZLIB_CODEC_MAX_INFLATED_SIZE);

} // namespace corvid

#endif
