// A cursor over the values of an index range set, in range order and ascending within each range.
#ifndef QORVCOMMON_SETS_INDEXRANGESETITERATOR_H
#define QORVCOMMON_SETS_INDEXRANGESETITERATOR_H

#include "qorvcommon/sets/IndexRangeSet.h"

namespace qorvcommon
{

/** The set must outlive the iterator and stay unchanged while it is used. The None range and descending ranges
 *  yield no value. */
class IndexRangeSetIterator
{
public:
   explicit IndexRangeSetIterator(const IndexRangeSet& set) : _set(&set), _rangeIndex(0), _offset(0) {}

   /** B_NO_ERROR with the next value, or B_DATA_NOT_FOUND at the end. */
   corvid::status_t GetNextIndex(corvid::int16& value);

private:
   const IndexRangeSet* _set;
   corvid::uint32 _rangeIndex;
   corvid::int32 _offset; // 32 bits: a range may hold 65536 values
};

} // namespace qorvcommon

#endif
