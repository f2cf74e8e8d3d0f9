// Splitting an entry's set into boxes without letting a set of many ranges per slot ask for an unbounded number of
// them. Included by the mixer-parameter sources only.
#ifndef QORVCOMMON_CUES_MIXERPARAMETERBOXES_H
#define QORVCOMMON_CUES_MIXERPARAMETERBOXES_H

#include "qorvcommon/sets/IndexedBlockAddressSet.h"

namespace qorvcommon
{

/** The number of boxes GenerateBlockAddressSets() makes of the set (the product of the slots' range counts), or
 *  limit + 1 when it is larger than limit. */
inline corvid::uint32 CountBlockAddressSets(const IndexedBlockAddressSet& set, corvid::uint32 limit)
{
   corvid::uint64 n = 1;
   for (const IndexRangeSet& slot : set.GetSlots())
   {
      n *= slot.GetNumRanges();
      if (n > limit) return limit + 1;
   }
   return static_cast<corvid::uint32>(n);
}

/** GenerateBlockAddressSets(), refused with B_TIMED_OUT (nothing appended) for more boxes than a walk may visit. */
inline corvid::status_t GenerateBoundedBlockAddressSets(const IndexedBlockAddressSet& set,
                                                        corvid::Queue<BlockAddressSet>& out)
{
   if (CountBlockAddressSets(set, MAX_ITERABLE_ADDRESS_SET_SIZE) > MAX_ITERABLE_ADDRESS_SET_SIZE)
      return corvid::B_TIMED_OUT;
   return set.GenerateBlockAddressSets(out);
}

} // namespace qorvcommon

#endif
