// Walks of a received address set that cost what the set means to its receiver: when the set names more addresses
// than the receiver's table holds, the set is asked where each held address lies in its walk
// (IControlPointAddressSet::FindWalkPositions(); a box answers from its corners) instead of being walked, and the
// values are skipped to those positions. Either way the receiver is called for the same addresses, with the same
// values, in the same order, repeats included, as by a plain walk that passes over the addresses it does not hold.
#ifndef QORVCOMMON_SETS_HELDADDRESSWALK_H
#define QORVCOMMON_SETS_HELDADDRESSWALK_H

#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"
#include "qorvcommon/sets/SetUnpacking.h"

namespace qorvcommon
{

/** A position of a set's walk and the address that the walk yields there. */
struct HeldPosition
{
   corvid::uint32 position = 0;
   ControlPointAddress address;
};

/** True when asking the set about each of numHeld addresses costs less than walking its first limit positions. */
bool IsFindingCheaperThanWalking(const IControlPointAddressSet& set, corvid::uint32 numHeld,
                                 corvid::uint32 limit = 0xFFFFFFFF);

/** A found position costs about as much as this many steps of a walk (it is kept, sorted and looked up again). */
inline constexpr corvid::uint32 WALK_STEPS_PER_FOUND_POSITION = 32;

/** The most positions worth finding for numHeld addresses in the set's first limit positions: each held address once,
 *  or a share of the walk. A set whose walk yields the held addresses more often than that (overlapping parts that
 *  repeat them) is walked instead, at most WALK_STEPS_PER_FOUND_POSITION steps for each address it yields. */
corvid::uint32 GetMaxFoundPositions(const IControlPointAddressSet& set, corvid::uint32 numHeld,
                                    corvid::uint32 limit = 0xFFFFFFFF);

/** The positions in [from, limit) at which the set's walk yields one of the addresses, ascending; an error (with out
 *  incomplete) when the set could not answer, the positions it found would be more than maxPositions (those below
 *  from count as well), or memory ran out. */
corvid::status_t FindHeldPositions(const IControlPointAddressSet& set,
                                   const corvid::Queue<ControlPointAddress>& addresses, corvid::uint32 from,
                                   corvid::uint32 limit, corvid::uint32 maxPositions, corvid::Queue<HeldPosition>& out);

namespace held_walk_detail
{

template <typename V>
corvid::status_t FindHeldPositions(const IControlPointAddressSet& set,
                                   const corvid::Hashtable<ControlPointAddress, V>& held, corvid::uint32 from,
                                   corvid::uint32 limit, corvid::Queue<HeldPosition>& out)
{
   corvid::Queue<ControlPointAddress> keys;
   if (keys.EnsureSize(held.GetNumItems()).IsError()) return corvid::B_OUT_OF_MEMORY;
   for (auto it = held.GetIterator(); it.HasCurrent(); it++) (void)keys.AddTail(it.CurrentKey());
   out.Clear();
   return qorvcommon::FindHeldPositions(set, keys, from, limit, GetMaxFoundPositions(set, held.GetNumItems(), limit),
                                        out);
}

/** The plain walk of positions [from, limit). */
template <typename V, typename Fn>
corvid::status_t WalkHeld(const IControlPointAddressSet& set, const corvid::Hashtable<ControlPointAddress, V>& held,
                          corvid::uint32 from, corvid::uint32 limit, Fn& fn)
{
   ControlPointAddressSetIterator iter;
   if (const corvid::status_t r = set.GetIterator(iter); r.IsError()) return r;
   for (corvid::uint32 position = 0; position < limit; position++)
   {
      const ControlPointAddress* a = iter.GetNextAddress();
      if (a == nullptr) break;
      if ((position >= from) && (held.ContainsKey(*a)) && (!fn(position, *a))) break;
   }
   return corvid::B_NO_ERROR;
}

} // namespace held_walk_detail

/** Calls fn(position, address) for each position below limit at which the set's walk yields an address that the
 *  table holds when its turn comes, in walk order, until fn returns false. A set too large to walk is refused as
 *  GetIterator() refuses it, before any call. The work follows the smaller of the walk and the table (and of the
 *  walk and the calls, for a set that repeats the held addresses: GetMaxFoundPositions()). When fn may
 *  add to the table, additions (when given) must count every address put into it: the positions still to come are
 *  then asked again, so that an address added by fn is met later in the walk as a plain walk would meet it. */
template <typename V, typename Fn>
corvid::status_t ForEachHeldAddress(const IControlPointAddressSet& set,
                                    const corvid::Hashtable<ControlPointAddress, V>& held, corvid::uint32 limit,
                                    Fn&& fn, const corvid::uint64* additions = nullptr)
{
   if (const corvid::status_t r = set.CheckIterableSize(); r.IsError()) return r;
   if (!IsFindingCheaperThanWalking(set, held.GetNumItems(), limit))
      return held_walk_detail::WalkHeld(set, held, 0, limit, fn);

   corvid::Queue<HeldPosition> found;
   if (held_walk_detail::FindHeldPositions(set, held, 0, limit, found).IsError())
      return held_walk_detail::WalkHeld(set, held, 0, limit, fn); // nothing called yet: the plain walk does it all
   corvid::uint64 seen = additions ? *additions : 0;
   corvid::uint32 i = 0;
   while (i < found.GetNumItems())
   {
      const HeldPosition here = found[i++];
      if ((held.ContainsKey(here.address)) && (!fn(here.position, here.address))) break;
      if ((additions) && (*additions != seen))
      {
         // The table took new addresses: the rest of the walk is asked again.
         seen = *additions;
         const corvid::uint32 next = here.position + 1;
         if (held_walk_detail::FindHeldPositions(set, held, next, limit, found).IsError())
            return held_walk_detail::WalkHeld(set, held, next, limit, fn);
         i = 0;
      }
   }
   return corvid::B_NO_ERROR;
}

/** Calls fn(address, value) for the pairs of the two sets read in step (as ForEachAddressValuePair() reads them)
 *  whose address the table holds when its turn comes, in the same order, until either set ends or fn returns false.
 *  When the address set names more addresses than the table holds and the values can be skipped cheaply, the set is
 *  asked where the held addresses lie and the values are taken at those positions; otherwise the sets are walked.
 *  additions as for ForEachHeldAddress(). */
template <typename V, typename Fn>
corvid::status_t ForEachHeldAddressValuePair(const IControlPointAddressSet& addresses,
                                             const IControlPointValueSet& values,
                                             const corvid::Hashtable<ControlPointAddress, V>& held, Fn&& fn,
                                             const corvid::uint64* additions = nullptr)
{
   if ((!values.CanSkipValuesCheaply()) || (!IsFindingCheaperThanWalking(addresses, held.GetNumItems())))
      return ForEachAddressValuePair(addresses, values,
                                     [&](const ControlPointAddress& a, const ControlPointValue& v)
                                     { return (!held.ContainsKey(a)) || (fn(a, v)); });

   if (const corvid::status_t r = addresses.CheckIterableSize(); r.IsError()) return r;
   ControlPointValueSetIterator vi;
   if (const corvid::status_t r = values.GetIterator(vi); r.IsError()) return r;
   corvid::uint32 next = 0; // the position of the value that vi yields next
   return ForEachHeldAddress(
       addresses, held, 0xFFFFFFFF,
       [&](corvid::uint32 position, const ControlPointAddress& a)
       {
          const corvid::uint32 gap = position - next;
          if (vi.SkipValues(gap) != gap) return false; // the values end before this address
          const ControlPointValue* v = vi.GetNextValue();
          if (v == nullptr) return false;
          next = position + 1;
          return fn(a, *v);
       },
       additions);
}

} // namespace qorvcommon

#endif
