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

namespace
{

/** For each slot of a set of runs, the indices in its run at which it takes the address's token, and the weight of
 *  one step of that slot in the whole walk (the product of the later slots' run lengths; 2^32 stands for any weight
 *  past a walk). False when some slot never takes its token, or the address has a token past the slots. */
bool FindSlotHits(const Queue<IndexRangeSet>& slots, const ControlPointAddress& address, Queue<uint32>* hits,
                  uint64* weights, status_t& ret)
{
   ret = B_NO_ERROR;
   const uint32 numSlots = slots.GetNumItems();
   for (uint32 i = numSlots; i < ControlPointAddress::NUM_TOKENS; i++)
      if (address.GetToken(i) != 0) return false; // the walk leaves tokens past the slots zero
   uint64 weight = 1;
   for (uint32 i = numSlots; i > 0; i--)
   {
      const int32 token = address.GetToken(i - 1);
      bool failed = false;
      const uint32 length = ForEachRunPart(slots[i - 1],
                                           [&](int32 first, int32 last, uint32 start)
                                           {
                                              if ((token >= first) && (token <= last))
                                                 failed |= hits[i - 1].AddTail(start + (token - first)).IsError();
                                           });
      if (failed)
      {
         ret = B_OUT_OF_MEMORY;
         return false;
      }
      if (hits[i - 1].IsEmpty()) return false;
      weights[i - 1] = weight;
      weight *= length;
      if (weight > 0xFFFFFFFFull) weight = 0x100000000ull; // past any walk; the set is refused before it is asked
   }
   return true;
}

} // namespace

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
   Queue<uint32> hits[MAX_SLOTS];
   uint64 weights[MAX_SLOTS];
   status_t ret;
   if (!FindSlotHits(_slots, address, hits, weights, ret)) return ret;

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

status_t IndexedBlockAddressSet::FindWalkPositionGrids(const ControlPointAddress& address, uint32 offset,
                                                       WalkPositionGrids& grids, uint32 maxGrids,
                                                       uint32* walkLength) const
{
   switch (GetWalkShape(_slots))
   {
   case WalkShape::EMPTY:
      if (walkLength) *walkLength = 0;
      return B_NO_ERROR;
   case WalkShape::IRREGULAR:
      return IControlPointAddressSet::FindWalkPositionGrids(address, offset, grids, maxGrids, walkLength);
   case WalkShape::RUNS:
      break;
   }
   const uint32 length = GetWalkLength();
   if (walkLength) *walkLength = length;
   if (static_cast<uint64>(offset) + length > 0xFFFFFFFFull)
   {
      // Positions past 32 bits: only a set too large to walk gets here. Those that fit, one by one.
      if (grids.GetNumGrids() > maxGrids) return B_TOO_MANY_WALK_POSITIONS;
      Queue<uint32> positions;
      const status_t ret = FindWalkPositions(address, offset, positions, maxGrids - grids.GetNumGrids());
      for (const uint32 p : positions)
         if (grids.AddPosition(p).IsError()) return B_OUT_OF_MEMORY;
      return ret;
   }
   Queue<uint32> hits[MAX_SLOTS];
   uint64 weights[MAX_SLOTS];
   status_t ret;
   if (!FindSlotHits(_slots, address, hits, weights, ret)) return ret;
   // Each hit becomes its step in the walk: the slot's weight times its index. A slot's hits lie a weight apart or
   // more, and the later slots' steps together stay below its weight: the spacing grids ask for.
   const uint32 numSlots = _slots.GetNumItems();
   for (uint32 i = 0; i < numSlots; i++)
      for (uint32& h : hits[i]) h = static_cast<uint32>(h * weights[i]);
   if (grids.GetNumGrids() >= maxGrids) return B_TOO_MANY_WALK_POSITIONS;
   return grids.AddGrid(offset, hits, numSlots);
}

} // namespace qorvcommon
