// What reading a message from its flat form costs beyond its bytes, and a budget for it. Reading makes an object of
// tens of bytes for every message, field, string and raw item, some of which take only four bytes of the flat form:
// a read costs up to about 17 times the bytes it is given. A frame's size bounds that for what arrives plain; bytes
// whose size no frame bounds (inflated ones) are read within a MessageReadBudget.
#ifndef CORVID_MESSAGE_MESSAGEREADBUDGET_H
#define CORVID_MESSAGE_MESSAGEREADBUDGET_H

#include "corvid/support/CorvidSupport.h"
#include "corvid/support/NotCopyable.h"

namespace corvid
{

class Message;

/** A read would cost more than its budget. */
inline constexpr status_t B_MESSAGE_READ_OVER_BUDGET("Message Read over Budget");

/** What a read costs, in units roughly in proportion to the memory each thing read takes: each message (the one read
 *  and every nested one) MESSAGE_READ_UNITS_PER_MESSAGE, each string MESSAGE_READ_UNITS_PER_STRING (its slot, and
 *  the text beyond the few bytes a slot holds), each field and each raw item (or item of another code, read as raw
 *  bytes) one; values of fixed size cost their bytes alone. */
inline constexpr uint32 MESSAGE_READ_UNITS_PER_MESSAGE = 3;
inline constexpr uint32 MESSAGE_READ_UNITS_PER_STRING = 2;

/** The cost of reading a message's flat form back. */
struct MessageReadCost
{
   uint64 units = 0;
   uint32 maxFieldsPerMessage = 0; ///< the most fields one of the messages holds
};

/** What reading msg's flat form back costs, as a budget charges it. */
MessageReadCost GetMessageReadCost(const Message& msg);

/** While one lives, the messages that Message::Unflatten reads on its thread (nested ones included) may cost at most
 *  maxUnits in all, and none may hold more than maxFieldsPerMessage fields: a read that would pass either is refused
 *  with B_MESSAGE_READ_OVER_BUDGET before it allocates for what passes it. Budgets nest: the innermost applies. */
class MessageReadBudget : private NotCopyable
{
public:
   MessageReadBudget(uint64 maxUnits, uint32 maxFieldsPerMessage);
   ~MessageReadBudget();

   uint64 GetUnitsLeft() const { return _unitsLeft; }

   /** The innermost budget of the calling thread; null when none lives. */
   static MessageReadBudget* GetCurrent();

   /** Takes units from the budget; B_MESSAGE_READ_OVER_BUDGET (taking nothing) when fewer are left. */
   status_t Charge(uint64 units);
   /** B_MESSAGE_READ_OVER_BUDGET when a message of that many fields is more than the budget allows. */
   status_t CheckNumFields(uint32 numFields) const;

private:
   uint64 _unitsLeft;
   const uint32 _maxFieldsPerMessage;
   MessageReadBudget* const _outer;
};

} // namespace corvid

#endif
