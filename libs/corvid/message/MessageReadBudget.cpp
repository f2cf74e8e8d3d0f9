/*
 * Prices the read of a message's flat form by walking the built message, and keeps the calling
 * thread's budgets as a linked stack. A new budget remembers the one that was current and takes
 * its place, and its destructor puts that one back. Budgets must therefore end in reverse order of
 * creation, on the thread that made them.
 */
#include "corvid/message/MessageReadBudget.h"

#include "corvid/message/Message.h"

namespace corvid
{

namespace
{
thread_local MessageReadBudget* _currentReadBudget = nullptr;

// Adds to one cost shared by the whole recursion, so units sum over nested messages. One field of
// two strings, for example, gives 3 + 1 + 2 * 2 = 8.
void AddMessageReadCost(const Message& msg, MessageReadCost& cost)
{
   cost.units += MESSAGE_READ_UNITS_PER_MESSAGE;
   uint32 numFields = 0;
   for (MessageFieldNameIterator it = msg.GetFieldNameIterator(); it.HasData(); it++)
   {
      const corvid_message_imp::MessageField* mf = msg.GetMessageField(it.GetFieldName(), B_ANY_TYPE);
      if ((mf == nullptr) || (!mf->IsFlattenable())) continue; // no record: nothing to read
      numFields++;
      cost.units++;
      const uint32 tc = mf->TypeCode();
      if (tc == B_MESSAGE_TYPE)
      {
         MessageRef sub;
         for (uint32 i = 0; i < mf->GetNumItems(); i++)
            if ((msg.FindMessage(it.GetFieldName(), i, sub).IsOK()) && (sub())) AddMessageReadCost(*sub(), cost);
      }
      else if (GetFixedFlatItemSize(tc) == 0)
         cost.units +=
             static_cast<uint64>(mf->GetNumItems()) * ((tc == B_STRING_TYPE) ? MESSAGE_READ_UNITS_PER_STRING : 1);
   }
   if (numFields > cost.maxFieldsPerMessage) cost.maxFieldsPerMessage = numFields;
}
} // namespace

MessageReadCost GetMessageReadCost(const Message& msg)
{
   MessageReadCost cost;
   AddMessageReadCost(msg, cost);
   return cost;
}

MessageReadBudget::MessageReadBudget(uint64 maxUnits, uint32 maxFieldsPerMessage)
    : _unitsLeft(maxUnits), _maxFieldsPerMessage(maxFieldsPerMessage), _outer(_currentReadBudget)
{
   _currentReadBudget = this;
}

MessageReadBudget::~MessageReadBudget()
{
   _currentReadBudget = _outer;
}

MessageReadBudget* MessageReadBudget::GetCurrent()
{
   return _currentReadBudget;
}

status_t MessageReadBudget::Charge(uint64 units)
{
   // Tested before the subtraction, as the unsigned balance would otherwise wrap to a huge one.
   if (units > _unitsLeft) return B_MESSAGE_READ_OVER_BUDGET;
   _unitsLeft -= units;
   return B_NO_ERROR;
}

status_t MessageReadBudget::CheckNumFields(uint32 numFields) const
{
   return (numFields > _maxFieldsPerMessage) ? B_MESSAGE_READ_OVER_BUDGET : B_NO_ERROR;
}

} // namespace corvid
