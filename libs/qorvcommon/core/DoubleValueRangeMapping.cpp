/*
 * Flattens a mapping's keys into single index values and turns the whole table into text or a
 * checksum. Every walk is unregistered, so threads may read one mapping at once.
 */
#include "qorvcommon/core/DoubleValueRangeMapping.h"

using namespace corvid;

namespace qorvcommon
{

status_t DoubleValueRangeMapping::UnpackRanges(Queue<int16>& values) const
{
   // The keys are joined first, so a value that several keys share is appended once: 1-4 and 3-6
   // give 1 to 6.
   IndexRangeSet all;
   for (Table::IteratorType it = _table.GetIterator(ITERATE_UNREGISTERED); it.HasCurrent(); it++)
   {
      const status_t ret = all.Unify(it.CurrentKey());
      if (ret.IsError()) return ret;
   }
   return all.UnpackValues(values);
}

status_t DoubleValueRangeMapping::UnpackRanges(Hashtable<int16, void*>& values) const
{
   for (Table::IteratorType it = _table.GetIterator(ITERATE_UNREGISTERED); it.HasCurrent(); it++)
   {
      // The pointers lead into this table, so they hold only while the entry stays. After an
      // error, values of earlier keys remain in the result.
      const status_t ret = it.CurrentKey().UnpackValues(values, &it.CurrentValue());
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

String DoubleValueRangeMapping::ToString() const
{
   String s("DoubleValueRangeMapping: [");
   for (Table::IteratorType it = _table.GetIterator(ITERATE_UNREGISTERED); it.HasCurrent(); it++)
   {
      s += "((";
      s += it.CurrentKey().ToString(true, true);
      s += "): ";
      const Message* msg = it.CurrentValue()();
      s += msg ? msg->ToString() : String("<null>");
      s += ')';
   }
   s += ']';
   return s;
}

uint32 DoubleValueRangeMapping::CalculateChecksum() const
{
   uint32 sum = 0;
   for (Table::IteratorType it = _table.GetIterator(ITERATE_UNREGISTERED); it.HasCurrent(); it++)
   {
      sum += it.CurrentKey().CalculateChecksum();
      const Message* msg = it.CurrentValue()();
      if (msg) sum += msg->CalculateChecksum(false); // a null message adds nothing
   }
   return sum;
}

} // namespace qorvcommon
