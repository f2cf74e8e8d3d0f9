/*
 * Walks one range at a time: _offset counts within the current range and returns to 0 when
 * _rangeIndex moves on.
 */
#include "qorvcommon/sets/IndexRangeSetIterator.h"

using namespace corvid;

namespace qorvcommon
{

status_t IndexRangeSetIterator::GetNextIndex(int16& value)
{
   const Queue<IndexRange>& ranges = _set->GetRanges();
   while (_rangeIndex < ranges.GetNumItems())
   {
      const IndexRange& r = ranges[_rangeIndex];
      // Widened arithmetic lets a range ending at 32767 finish: 32768 compares greater instead of
      // wrapping.
      const int32 v = static_cast<int32>(r.first) + _offset;
      if ((v <= r.last) && (r != _nullRange))
      {
         _offset++;
         value = static_cast<int16>(v);
         return B_NO_ERROR;
      }
      _rangeIndex++;
      _offset = 0;
   }
   return B_DATA_NOT_FOUND;
}

} // namespace qorvcommon
