// The values that one token position of an address may take: a list of index ranges. The empty set is the
// wildcard (every value the connected system offers); the set holding only the range [32766, 32766] is "None".
#ifndef QORVCOMMON_SETS_INDEXRANGESET_H
#define QORVCOMMON_SETS_INDEXRANGESET_H

#include "corvid/message/Message.h"
#include "corvid/support/PseudoFlattenable.h"
#include "corvid/util/HashParts.h"
#include "corvid/util/RefCount.h"
#include "qorvcommon/sets/IndexRange.h"

namespace qorvcommon
{

class IndexRangeSet : public corvid::RefCountable, public corvid::PseudoFlattenable
{
public:
   IndexRangeSet() = default;
   IndexRangeSet(const IndexRangeSet&) = default;
   IndexRangeSet& operator=(const IndexRangeSet&) = default;
   ~IndexRangeSet() override = default;

   /** A set of the one range [first, last]. */
   IndexRangeSet(corvid::int16 first, corvid::int16 last) { (void)_ranges.AddTail(IndexRange(first, last)); }

   const corvid::Queue<IndexRange>& GetRanges() const { return _ranges; }
   corvid::Queue<IndexRange>& GetRanges() { return _ranges; }
   corvid::uint32 GetNumRanges() const { return _ranges.GetNumItems(); }
   corvid::status_t AddRange(const IndexRange& r) { return _ranges.AddTail(r); }
   void Clear() { _ranges.Clear(); }

   /** The wildcard: no ranges. */
   bool IsWildcard() const { return _ranges.IsEmpty(); }
   /** The "None" set: only the range [32766, 32766]. */
   bool IsNone() const { return (_ranges.GetNumItems() == 1) && (_ranges.Head() == _nullRange); }

   /** Same ranges in the same order. */
   bool operator==(const IndexRangeSet& rhs) const { return _ranges == rhs._ranges; }
   bool operator!=(const IndexRangeSet& rhs) const { return !(*this == rhs); }

   /** Sum of (position + 1) times each range's word, wrapping; 0 for the empty set. */
   corvid::uint32 HashCode() const { return corvid::HashParts::PlainHashOf(*this); }
   void AddHashParts(corvid::HashParts& parts) const;
   /** Sum of the ranges' words, wrapping; 0 for the empty set. */
   corvid::uint32 CalculateChecksum() const;

   /** Text: "*" (or "" without wildcardAsStar) for the wildcard, "None", or the ranges joined by ",". */
   corvid::String ToString(bool wildcardAsStar, bool userFriendly) const;
   /** Replaces the ranges with those of the text; fails only for want of memory. */
   corvid::status_t FromString(const corvid::String& text, bool userFriendly);

   /** Number of values; descending ranges count 0 (saturates at the largest uint32). */
   corvid::uint32 GetNumValues() const;
   /** Sum of last - first + 1 over all ranges as it comes, wrapping. */
   corvid::uint32 GetSize() const;
   /** A copy holding at most the first maxValues values. */
   IndexRangeSet Truncate(corvid::uint32 maxValues) const;

   bool Contains(const IndexRange& r) const;
   bool Contains(const IndexRangeSet& other) const;
   /** True when both sets hold a value in common (both are expected in ascending order). */
   bool Intersects(const IndexRangeSet& other) const;

   corvid::status_t Intersect(const IndexRangeSet& other);
   corvid::status_t Unify(const IndexRangeSet& other);
   corvid::status_t Subtract(const IndexRangeSet& other);

   /** Adds one value, widening a neighbouring range or inserting a new one. */
   corvid::status_t Merge(corvid::int16 value);
   /** Joins overlapping or touching ranges, then sorts with RangeCompareFunctor. */
   void MergeRedundantRanges();

   /** Puts every value with the given pointer (a present key keeps its place and takes p). */
   corvid::status_t UnpackValues(corvid::Hashtable<corvid::int16, void*>& values, void* p) const;
   /** Appends every value, then sorts the whole queue ascending. B_BAD_DATA, with the queue unchanged, for more
    *  than MAX_ITERABLE_ADDRESS_SET_SIZE values (overlapping ranges repeating the same values). */
   corvid::status_t UnpackValues(corvid::Queue<corvid::int16>& values) const;
   /** Rebuilds the ranges from the table's keys (the table is sorted by key in place). */
   corvid::status_t SetFromUnpacked(corvid::Hashtable<corvid::int16, void*>& values);
   /** Rebuilds the ranges from up to maxCount values of the queue from start on (that slice is sorted in place). */
   corvid::status_t SetFromUnpacked(corvid::Queue<corvid::int16>& values, corvid::uint32 start,
                                    corvid::uint32 maxCount);

   /** The position of the value in the set's enumeration, or -1. */
   corvid::int32 GetPositionOfValue(corvid::int16 value) const;
   /** By smallest first value (32767 for the empty set): lessThan asks "below", otherwise "above". */
   bool CompareAux(const IndexRangeSet& other, bool lessThan) const;

   /** One bool true for the wildcard, else one int32 word per range. */
   corvid::status_t SaveToArchive(const corvid::String& fieldName, corvid::Message& msg) const;
   /** Reads the int32 words under the name (a missing or other-typed field is the wildcard). B_BAD_DATA, with the
    *  set unchanged, for a word whose last is below its first. */
   corvid::status_t SetFromArchive(const corvid::String& fieldName, const corvid::Message& msg);

   bool IsFixedSize() const { return false; }
   corvid::uint32 FlattenedSize() const { return 4 * _ranges.GetNumItems(); }
   /** Each range as first and last, little-endian int16s. */
   void Flatten(corvid::uint8* buffer) const;
   /** B_BAD_DATA (set unchanged) for a length that is not a multiple of 4 or a descending range. */
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 numBytes);

private:
   corvid::uint64 CountValues() const;
   /** UnpackValues() for ranges that overlap: each value is put once. */
   corvid::status_t UnpackOverlappingValues(corvid::Hashtable<corvid::int16, void*>& values, void* p) const;
   corvid::status_t UnpackBoth(const IndexRangeSet& other, corvid::Hashtable<corvid::int16, void*>& mine,
                               corvid::Hashtable<corvid::int16, void*>& theirs) const;

   corvid::Queue<IndexRange> _ranges;
};

/** Orders range sets: fewer ranges first, then range by range by first value and then by last value. */
class IndexRangeSetsCompareFunctor
{
public:
   int Compare(const IndexRangeSet& a, const IndexRangeSet& b, void* cookie) const;
};

} // namespace qorvcommon

#endif
