// Reads arbitrary bytes as the flat form of an archived set; the first byte picks one of the thirteen type codes.
// A set that reads must walk exactly as many addresses as it counts (an indexed block may walk fewer: see
// HoldsIndexedBlock), or refuse to walk one too large, leave no nesting level open, and write an archive that reads
// back and writes the same bytes again. Where its walk yields an address, the set tells as its walk does
// (FindWalkPositions, GetWalkLength; given room for fewer positions, it stops there; FindWalkPositionGrids, whose grids
// count and are entered as the walk says), and a value set skips as many values as its walk yields. Sets of more than
// MAX_WALKED addresses are not walked here, so that one input stays quick.
#include <algorithm>
#include <vector>

#include "FuzzSupport.h"
#include "qorvcommon/controlpoints/NestingDepthGuard.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/ControlPointValueSetFactory.h"
#include "qorvcommon/sets/MultiAddressSet.h"
#include "qorvcommon/sets/SetsCommand.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

const uint32 CODES[] = {
    LIST_ADDRESS_SET_TYPE_CODE,          BLOCK_ADDRESS_SET_TYPE_CODE,
    TABLE_ADDRESS_SET_TYPE_CODE,         MULTI_ADDRESS_SET_TYPE_CODE,
    INDEXED_BLOCK_ADDRESS_SET_TYPE_CODE, SINGLE_ADDRESS_SET_TYPE_CODE,
    FILTER_ADDRESS_SET_TYPE_CODE,        LIST_VALUE_SET_TYPE_CODE,
    TABLE_VALUE_SET_TYPE_CODE,           MULTI_VALUE_SET_TYPE_CODE,
    SINGLE_VALUE_SET_TYPE_CODE,          FILTER_VALUE_SET_TYPE_CODE,
    NEGATE_VALUE_SET_TYPE_CODE,
};

/** Value sets that declare more values than this are not walked or rewritten (a list may repeat its values). */
constexpr uint32 MAX_VALUES = 1u << 12;

/** Address sets larger than this are not walked (a box of a few corners can count millions of addresses). */
constexpr uint32 MAX_WALKED = 1u << 14;

template <typename T>
std::vector<uint8> FlatOf(const T& f)
{
   std::vector<uint8> out(f.FlattenedSize());
   f.Flatten(out.data());
   return out;
}

/** True when the set is or holds an indexed block. A slot's run ends at None (32766): the walk wraps the slot there,
 *  while GetSize() counts every value of its ranges, so such a set walks fewer addresses than it counts. */
bool HoldsIndexedBlock(const IControlPointAddressSet& set)
{
   if (set.TypeCode() == INDEXED_BLOCK_ADDRESS_SET_TYPE_CODE) return true;
   if (set.TypeCode() != MULTI_ADDRESS_SET_TYPE_CODE) return false;
   for (const AddressSetRef& s : static_cast<const MultiAddressSet&>(set).GetSubsets())
      if ((s()) && (HoldsIndexedBlock(*s()))) return true;
   return false;
}

/** The same answer as grids: the same positions, counted below a few limits and entered there as the walk says, and
 *  the walk's length on the way. */
void CheckGrids(const IControlPointAddressSet& set, const ControlPointAddress& probe, const Queue<uint32>& found,
                uint32 walkLength)
{
   WalkPositionGrids grids;
   uint32 length = 0;
   FUZZ_CHECK(set.FindWalkPositionGrids(probe, 7, grids, 0xFFFFFFFF, &length).IsOK());
   FUZZ_CHECK(length == walkLength);
   Queue<uint32> listed;
   FUZZ_CHECK(grids.AppendPositions(listed, 0xFFFFFFFF).IsOK());
   std::vector<uint32> sorted;
   for (const uint32 p : listed) sorted.push_back(p);
   std::sort(sorted.begin(), sorted.end());
   FUZZ_CHECK(sorted.size() == found.GetNumItems());
   for (uint32 i = 0; i < sorted.size(); i++) FUZZ_CHECK(sorted[i] == found[i]);
   for (const uint32 limit : {7u, 8u, 7u + walkLength / 3, 7u + walkLength / 2, 8u + walkLength})
   {
      uint32 below = 0;
      while ((below < found.GetNumItems()) && (found[below] < limit)) below++;
      FUZZ_CHECK(grids.CountAllBelow(limit) == below);
      uint64 next = UINT64_MAX;
      for (uint32 i = 0; i < grids.GetNumGrids(); i++)
      {
         WalkGridCursor c;
         if (grids.Seek(i, limit, c)) next = std::min<uint64>(next, c.position);
      }
      FUZZ_CHECK(next == ((below < found.GetNumItems()) ? found[below] : UINT64_MAX));
   }
}

/** A few addresses of the walk and one it never yields: the set says where the walk yields each, as the walk does. */
void CheckFoundPositions(const IControlPointAddressSet& set, const std::vector<ControlPointAddress>& walk)
{
   std::vector<ControlPointAddress> probes = {ControlPointAddress(0x1234, 0x5678, 0x7ABC, 1, 2, 3, 4, 5)};
   for (size_t i = 0; (i < walk.size()) && (probes.size() < 9); i += 1 + walk.size() / 8) probes.push_back(walk[i]);
   for (const ControlPointAddress& probe : probes)
   {
      Queue<uint32> found;
      FUZZ_CHECK(set.FindWalkPositions(probe, 7, found, 0xFFFFFFFF).IsOK());
      uint32 next = 0;
      for (uint32 i = 0; i < walk.size(); i++)
         if (walk[i] == probe) FUZZ_CHECK((next < found.GetNumItems()) && (found[next++] == i + 7));
      FUZZ_CHECK(next == found.GetNumItems());
      CheckGrids(set, probe, found, static_cast<uint32>(walk.size()));
      if (next == 0) continue;
      // With room for one fewer, the answer stops there.
      Queue<uint32> fewer;
      FUZZ_CHECK(set.FindWalkPositions(probe, 7, fewer, next - 1) == B_TOO_MANY_WALK_POSITIONS);
      FUZZ_CHECK(fewer.GetNumItems() == next - 1);
   }
}

/** Two walks of the set, one skipping and one stepping through the same gaps, meet the same values. */
void CheckSkips(const IControlPointValueSet& set)
{
   ControlPointValueSetIterator fast, slow;
   FUZZ_CHECK((set.GetIterator(fast).IsOK()) && (set.GetIterator(slow).IsOK()));
   for (const uint32 gap : {0u, 1u, 2u, 5u, 1u, 17u, 0u, 100u, 3u, 1000u, 7u})
   {
      uint32 stepped = 0;
      while ((stepped < gap) && (slow.GetNextValue() != nullptr)) stepped++;
      FUZZ_CHECK(fast.SkipValues(gap) == stepped);
      const ControlPointValue* f = fast.GetNextValue();
      const ControlPointValue* s = slow.GetNextValue();
      FUZZ_CHECK((f == nullptr) == (s == nullptr));
      if (f == nullptr) return;
      FUZZ_CHECK(FlatOf(*f) == FlatOf(*s)); // by their bytes, so that a NaN matches itself
   }
}

void CheckAddresses(const IControlPointAddressSet& set)
{
   const uint32 size = set.GetSize();
   ControlPointAddressSetIterator iter;
   if (size > MAX_ITERABLE_ADDRESS_SET_SIZE)
   {
      FUZZ_CHECK(set.GetIterator(iter) == B_TIMED_OUT);
      // A box is archived all the same: its flat form is only its corners.
      if (set.TypeCode() == BLOCK_ADDRESS_SET_TYPE_CODE)
      {
         MessageRef cmd = MakeSetsCommand(1, &set, nullptr);
         FUZZ_CHECK(cmd());
         ConstAddressSetRef back = GetAddressSet(*cmd());
         FUZZ_CHECK((back()) && (back()->GetSize() == size) && (FlatOf(*back()) == FlatOf(set)));
      }
      return;
   }
   FUZZ_CHECK(set.GetIterator(iter).IsOK());
   if (size <= MAX_WALKED)
   {
      std::vector<ControlPointAddress> walk;
      while (const ControlPointAddress* a = iter.GetNextAddress())
      {
         walk.push_back(*a);
         FUZZ_CHECK(walk.size() <= size);
      }
      FUZZ_CHECK(set.GetWalkLength() == walk.size());
      FUZZ_CHECK((walk.size() == size) || (HoldsIndexedBlock(set)));
      CheckFoundPositions(set, walk);
   }

   // Through the sets command, twice: the second pass writes the same bytes as the first.
   MessageRef cmd = MakeSetsCommand(1, &set, nullptr);
   FUZZ_CHECK(cmd());
   ConstAddressSetRef second = GetAddressSet(*cmd());
   FUZZ_CHECK(second());
   MessageRef cmd2 = MakeSetsCommand(1, second(), nullptr);
   FUZZ_CHECK(cmd2());
   ConstAddressSetRef third = GetAddressSet(*cmd2());
   FUZZ_CHECK(third());
   FUZZ_CHECK(FlatOf(*second()) == FlatOf(*third()));
   FUZZ_CHECK(second()->GetSize() == third()->GetSize());
}

void CheckValues(const IControlPointValueSet& set)
{
   uint32 count = 0;
   if (set.GetNumValues(count).IsError()) return;
   FUZZ_CHECK(count <= MAX_ITERABLE_VALUE_SET_SIZE); // no set read from outside declares more than a walk takes
   if (count > MAX_VALUES) return;
   ControlPointValueSetIterator iter;
   FUZZ_CHECK(set.GetIterator(iter).IsOK());
   for (uint32 i = 0; i < count; i++)
      if (iter.GetNextValue() == nullptr) break;
   CheckSkips(set);

   MessageRef cmd = MakeSetsCommand(1, nullptr, &set);
   FUZZ_CHECK(cmd());
   ConstValueSetRef second = GetValueSet(*cmd());
   FUZZ_CHECK(second());
   MessageRef cmd2 = MakeSetsCommand(1, nullptr, second());
   FUZZ_CHECK(cmd2());
   ConstValueSetRef third = GetValueSet(*cmd2());
   FUZZ_CHECK(third());
   FUZZ_CHECK(FlatOf(*second()) == FlatOf(*third()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if ((size < 1) || (size > 1 + corvid_fuzz::MAX_FRAME_BODY)) return 0;
   const uint32 code = CODES[data[0] % (sizeof(CODES) / sizeof(CODES[0]))];
   const bool isAddressSet = ((code >> 16) & 0xFF) == 's';
   Message archive(code);
   if ((size > 1) &&
       (archive.AddData(isAddressSet ? "cpas" : "cpvs", B_RAW_TYPE, data + 1, static_cast<uint32>(size - 1)).IsError()))
      return 0;

   if (isAddressSet)
   {
      AddressSetRef set = GetDefaultAddressSetFactory()->GetControlPointAddressSet(archive);
      if (set()) CheckAddresses(*set());
   }
   else
   {
      ValueSetRef set = GetDefaultValueSetFactory()->GetControlPointValueSet(archive);
      if (set()) CheckValues(*set());
   }
   FUZZ_CHECK(NestingDepthGuard::GetCurrentDepth() == 0);
   return 0;
}
