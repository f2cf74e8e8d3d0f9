// Reads arbitrary bytes as an indexed block set or as one with mapping information, chosen by the first byte: the
// set's flat form, its one-based text, the mapping form's flat form, its suffixed text. Whatever loads holds at most
// eight slots, writes a form that reads back equal, and walks no more addresses than its size, each inside it.
#include "FuzzSupport.h"
#include "qorvcommon/sets/IndexedBlockAddressSetAndMappingInfo.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

/** Blocks of more addresses than this are not walked (a few bytes can name billions). */
constexpr uint64 MAX_WALK = 1u << 12;

void CheckWalks(const IndexedBlockAddressSet& s)
{
   FUZZ_CHECK(s.GetNumSlots() <= IndexedBlockAddressSet::MAX_SLOTS);
   const uint64 size = s.GetSize64();
   if (size > MAX_WALK) return;
   ControlPointAddressSetIterator it;
   FUZZ_CHECK(s.GetIterator(it).IsOK());
   uint64 n = 0;
   const ControlPointAddress* a;
   while ((a = it.GetNextAddress()) != nullptr)
   {
      FUZZ_CHECK(++n <= size);
      FUZZ_CHECK(s.Contains(*a, false));
   }
   ControlPointAddressSetIterator edges;
   FUZZ_CHECK(s.GetEdgesOnlyIterator(edges).IsOK());
   uint64 e = 0;
   while (edges.GetNextAddress() != nullptr) FUZZ_CHECK(++e <= size);

   Queue<BlockAddressSet> boxes;
   FUZZ_CHECK(s.GenerateBlockAddressSets(boxes).IsOK());
   FUZZ_CHECK(boxes.GetNumItems() <= size);
   Queue<IndexedBlockAddressSet> parts;
   const status_t split = s.SplitNegativeIndices(parts);
   if (split == B_TIMED_OUT)
      FUZZ_CHECK(parts.IsEmpty()); // more pieces than the iteration limit: refused whole
   else
   {
      if (split.IsError()) fprintf(stderr, "SplitNegativeIndices: %s\n", split());
      FUZZ_CHECK(split.IsOK());
      FUZZ_CHECK(parts.HasItems());
   }
}

void CheckSet(const IndexedBlockAddressSet& s)
{
   std::vector<uint8> out(s.FlattenedSize());
   s.Flatten(out.data());
   IndexedBlockAddressSet back;
   FUZZ_CHECK(back.Unflatten(out.data(), static_cast<uint32>(out.size())).IsOK());
   FUZZ_CHECK(back == s);
   FUZZ_CHECK(back.HashCode() == s.HashCode());
   FUZZ_CHECK(back.CalculateChecksum() == s.CalculateChecksum());
   FUZZ_CHECK((!s.CompareAux(back, true)) && (!s.CompareAux(back, false)));
   FUZZ_CHECK(s.ToUserFriendly().GetNumSlots() == s.GetNumSlots());
   (void)s.ToString(true, true);
   (void)s.GetWildcardTemplate();
   CheckWalks(s);
}

void CheckSetFlat(const uint8* data, uint32 size)
{
   IndexedBlockAddressSet s;
   if (s.Unflatten(data, size).IsOK())
      CheckSet(s);
   else
      FUZZ_CHECK(s.GetNumSlots() == 0);
}

void CheckSetText(const uint8* data, uint32 size)
{
   IndexedBlockAddressSet s;
   (void)s.FromString(String(reinterpret_cast<const char*>(data), size), true);
   CheckSet(s);
}

void CheckInfo(const IndexedBlockAddressSetAndMappingInfo& info)
{
   std::vector<uint8> out(info.FlattenedSize());
   info.Flatten(out.data());
   IndexedBlockAddressSetAndMappingInfo back;
   FUZZ_CHECK(back.Unflatten(out.data(), static_cast<uint32>(out.size())).IsOK());
   FUZZ_CHECK(back == info);
   FUZZ_CHECK(back.CalculateChecksum() == info.CalculateChecksum());
   (void)info.ToString();
   CheckWalks(info.GetBlock());
}

void CheckInfoFlat(const uint8* data, uint32 size)
{
   IndexedBlockAddressSetAndMappingInfo info;
   if (info.Unflatten(data, size).IsOK()) CheckInfo(info);
}

void CheckInfoText(const uint8* data, uint32 size)
{
   IndexedBlockAddressSetAndMappingInfo info;
   if (info.SetFromString(String(reinterpret_cast<const char*>(data), size), nullptr, false).IsOK()) CheckInfo(info);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if ((size < 1) || (size > 1 + corvid_fuzz::MAX_FRAME_BODY)) return 0;
   const uint32 rest = static_cast<uint32>(size - 1);
   switch (data[0] % 4)
   {
   case 0:
      CheckSetFlat(data + 1, rest);
      break;
   case 1:
      CheckSetText(data + 1, rest);
      break;
   case 2:
      CheckInfoFlat(data + 1, rest);
      break;
   default:
      CheckInfoText(data + 1, rest);
      break;
   }
   return 0;
}
