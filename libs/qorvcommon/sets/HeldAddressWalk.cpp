#include "qorvcommon/sets/HeldAddressWalk.h"

#include <algorithm>

using namespace corvid;

namespace qorvcommon
{

namespace
{

struct ComparePositionsFunctor
{
   int Compare(const HeldPosition& a, const HeldPosition& b, void* /*cookie*/) const
   {
      return (a.position < b.position) ? -1 : ((a.position > b.position) ? 1 : 0);
   }
};

} // namespace

bool IsFindingCheaperThanWalking(const IControlPointAddressSet& set, uint32 numHeld, uint32 limit)
{
   if (numHeld == 0) return true;
   const uint64 walk = std::min(set.GetWalkLength(), limit);
   const uint64 cost = std::max<uint64>(set.GetFindCost(), 1);
   // numHeld * cost < walk, without overflow.
   return (cost < walk) && (numHeld < walk / cost + (((walk % cost) != 0) ? 1 : 0));
}

uint32 GetMaxFoundPositions(const IControlPointAddressSet& set, uint32 numHeld, uint32 limit)
{
   return std::max(numHeld, std::min(set.GetWalkLength(), limit) / WALK_STEPS_PER_FOUND_POSITION);
}

status_t FindHeldPositions(const IControlPointAddressSet& set, const Queue<ControlPointAddress>& addresses, uint32 from,
                           uint32 limit, uint32 maxPositions, Queue<HeldPosition>& out)
{
   Queue<uint32> positions;
   uint32 found = 0; // so far, those below from included
   for (const ControlPointAddress& a : addresses)
   {
      positions.Clear();
      const status_t ret = set.FindWalkPositions(a, 0, positions, maxPositions - found);
      if (ret.IsError()) return ret;
      found += positions.GetNumItems();
      for (const uint32 p : positions)
      {
         if (p >= limit) break; // ascending: the rest lie beyond too
         if ((p >= from) && (out.AddTail(HeldPosition{p, a}).IsError())) return B_OUT_OF_MEMORY;
      }
   }
   // One address per position: the order is the walk's.
   out.Sort(ComparePositionsFunctor());
   return B_NO_ERROR;
}

} // namespace qorvcommon
