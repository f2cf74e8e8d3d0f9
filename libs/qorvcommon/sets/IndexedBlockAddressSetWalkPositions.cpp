// Where the walk of an indexed block set yields an address, told from its slots without walking. The walk is an
// odometer (the last slot fastest) over each slot's run of values: its ranges in order, each value once, ending
// early at "None" (a value of 32766 or more wraps the slot, and so does a later range that starts past it), exactly as
// the iterator's CountUp() steps. Overlapping ranges make a value come round more than once; each time is a position.
// A slot with a descending range steps in ways that do not follow its ranges: such a set is walked.
#include <algorithm>

#include "qorvcommon/sets/IndexedBlockAddressSet.h"
#include "qorvcommon/sets/IndexedBlockAddressSetIterator.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

/** How a set's walk can be told. */
enum class WalkShape
{
   EMPTY,    // no slots, more than an address has tokens, or a wildcard: the walk yields nothing
   RUNS,     // every slot is a run of its ranges
   IRREGULAR // a descending range: only a walk tells
};

WalkShape GetWalkShape(const Queue<IndexRangeSet>& slots)
{
   if ((slots.IsEmpty()) || (slots.GetNumItems() > IndexedBlockAddressSet::MAX_SLOTS)) return WalkShape::EMPTY;
   for (const IndexRangeSet& slot : slots)
      if (slot.IsWildcard()) return WalkShape::EMPTY;
   for (const IndexRangeSet& slot : slots)
      for (const IndexRange& r : slot.GetRanges())
         if (r.IsDescending()) return WalkShape::IRREGULAR;
   return WalkShape::RUNS;
}

/** Calls fn(first, last, start) for each range's part of the slot's run, start being the index in the run of its
 *  first value; returns the run's length. */
template <typename Fn>
uint32 ForEachRunPart(const IndexRangeSet& slot, Fn&& fn)
{
   uint32 length = 0;
   const Queue<IndexRange>& ranges = slot.GetRanges();
   for (uint32 j = 0; j < ranges.GetNumItems(); j++)
   {
      const int32 first = ranges[j].first;
      if ((j > 0) && (first - 1 >= INDEX_NONE_VALUE)) break; // wraps before this range starts
      const int32 last = std::min<int32>(ranges[j].last, std::max<int32>(first, INDEX_NONE_VALUE));
      fn(first, last, length);
      length += static_cast<uint32>(last - first + 1);
      if (last >= INDEX_NONE_VALUE) break; // wraps after "None" (or after a first value past it)
   }
   return length;
}

uint32 GetRunLength(const IndexRangeSet& slot)
{
   return ForEachRunPart(slot, [](int32, int32, uint32) {});
}

/** The walk of an irregular set, counted by walking it (at most one more than any walk may take). */
uint32 CountIrregularWalk(const IndexedBlockAddressSet& set)
{
   IndexedBlockAddressSetIteratorImplementation walk(set);
   uint32 n = 0;
   while ((n <= MAX_ITERABLE_ADDRESS_SET_SIZE) && (walk.GetNextAddress() != nullptr)) n++;
   return n;
}

} // namespace

uint32 IndexedBlockAddressSet::GetWalkLength() const
{
   switch (GetWalkShape(_slots))
   {
   case WalkShape::EMPTY:
      return 0;
   case WalkShape::IRREGULAR:
      return CountIrregularWalk(*this);
   case WalkShape::RUNS:
      break;
   }
   uint64 product = 1;
   for (const IndexRangeSet& slot : _slots)
   {
      product *= GetRunLength(slot); // each at most 65536 per range: stopped below before it could overflow
      if (product > 0xFFFFFFFFull) return 0xFFFFFFFF;
   }
   return static_cast<uint32>(product);
}

uint64 IndexedBlockAddressSet::GetFindCost() const
{
   switch (GetWalkShape(_slots))
   {
   case WalkShape::EMPTY:
      return 1;
   case WalkShape::IRREGULAR:
      return UINT64_MAX; // always walked
   case WalkShape::RUNS:
      break;
   }
   uint64 ranges = 1;
   for (const IndexRangeSet& slot : _slots) ranges += slot.GetNumRanges();
   return ranges;
}

status_t IndexedBlockAddressSet::FindWalkPositions(const ControlPointAddress& address, uint32 offset,
                                                   Queue<uint32>& positions, uint32 maxPositions) const
{
   switch (GetWalkShape(_slots))
   {
   case WalkShape::EMPTY:
      return B_NO_ERROR;
   case WalkShape::IRREGULAR:
      return IControlPointAddressSet::FindWalkPositions(address, offset, positions, maxPositions);
   case WalkShape::RUNS:
      break;
   }
   const uint32 numSlots = _slots.GetNumItems();
   for (uint32 i = numSlots; i < ControlPointAddress::NUM_TOKENS; i++)
      if (address.GetToken(i) != 0) return B_NO_ERROR; // the walk leaves tokens past the slots zero

   // For each slot, the indices in its run at which it takes the address's token, and the weight of one step of
   // that slot in the whole walk.
   Queue<uint32> hits[MAX_SLOTS];
   uint64 weights[MAX_SLOTS];
   uint64 weight = 1;
   for (uint32 i = numSlots; i > 0; i--)
   {
      const int32 token = address.GetToken(i - 1);
      bool failed = false;
      const uint32 length = ForEachRunPart(_slots[i - 1],
                                           [&](int32 first, int32 last, uint32 start)
                                           {
                                              if ((token >= first) && (token <= last))
                                                 failed |= hits[i - 1].AddTail(start + (token - first)).IsError();
                                           });
      if (failed) return B_OUT_OF_MEMORY;
      if (hits[i - 1].IsEmpty()) return B_NO_ERROR;
      weights[i - 1] = weight;
      weight *= length;
      if (weight > 0xFFFFFFFFull) weight = 0x100000000ull; // past any walk; the set is refused before it is asked
   }

   // Every combination of one index per slot, in odometer order: positions come out ascending.
   uint32 choice[MAX_SLOTS] = {};
   while (true)
   {
      uint64 position = offset;
      for (uint32 i = 0; i < numSlots; i++) position += hits[i][choice[i]] * weights[i];
      if (position > 0xFFFFFFFFull) return B_NO_ERROR;
      if (const status_t r = AddWalkPosition(positions, static_cast<uint32>(position), maxPositions); r.IsError())
         return r;
      uint32 i = numSlots;
      while ((i > 0) && (++choice[i - 1] == hits[i - 1].GetNumItems())) choice[--i] = 0;
      if (i == 0) return B_NO_ERROR;
   }
}

} // namespace qorvcommon
