// Reads arbitrary bytes as an index range set three ways, chosen by the first byte: its flat form, its one-based
// text, its zero-based text. A flat form that loads must write the same bytes, hold only ascending ranges and
// survive the archive; a text that loads must print a text that reads back to a set printing the same text; and
// the set algebra must keep its results inside its operands.
#include "FuzzSupport.h"
#include "qorvcommon/sets/IndexRangeSetIterator.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

/** Sets with more values than this are not walked value by value (an input of a few kilobytes can name 10^8). */
constexpr uint32 MAX_WALK = 1u << 12;

void CheckAlgebra(const IndexRangeSet& s)
{
   if (s.GetNumValues() > MAX_WALK) return;
   const IndexRangeSet probe(3, 40);
   IndexRangeSet i = s;
   FUZZ_CHECK(i.Intersect(probe).IsOK());
   if ((!s.IsNone()) && (!s.IsWildcard()) && (i.GetNumValues() > 0)) FUZZ_CHECK(probe.Contains(i) || i.IsNone());
   IndexRangeSet u = s;
   FUZZ_CHECK(u.Unify(probe).IsOK());
   if (!s.IsNone())
      for (int16 v = 3; v <= 40; v++) FUZZ_CHECK(u.GetPositionOfValue(v) >= 0); // every value, not one covering range
   IndexRangeSet d = u;
   FUZZ_CHECK(d.Subtract(probe).IsOK());
   FUZZ_CHECK(!d.Intersects(probe));

   // The iterator yields every counted value except the None range's.
   IndexRangeSetIterator it(s);
   uint32 n = 0;
   int16 v;
   while (it.GetNextIndex(v).IsOK()) FUZZ_CHECK(++n <= s.GetNumValues());
}

void CheckFlat(const uint8* data, uint32 size)
{
   IndexRangeSet s;
   if (s.Unflatten(data, size).IsError()) return;
   for (const IndexRange& r : s.GetRanges()) FUZZ_CHECK(!r.IsDescending());
   std::vector<uint8> out(s.FlattenedSize());
   s.Flatten(out.data());
   FUZZ_CHECK((out.size() == size) && ((size == 0) || (memcmp(out.data(), data, size) == 0)));

   Message archive;
   FUZZ_CHECK(s.SaveToArchive("r", archive).IsOK());
   IndexRangeSet back;
   FUZZ_CHECK(back.SetFromArchive("r", archive).IsOK());
   FUZZ_CHECK(back == s);
   FUZZ_CHECK(back.HashCode() == s.HashCode());
   CheckAlgebra(s);
}

void CheckText(const uint8* data, uint32 size, bool userFriendly)
{
   const String text(reinterpret_cast<const char*>(data), size);
   IndexRangeSet s;
   FUZZ_CHECK(s.FromString(text, userFriendly).IsOK());
   const String printed = s.ToString(true, userFriendly);
   IndexRangeSet again;
   FUZZ_CHECK(again.FromString(printed, userFriendly).IsOK());
   // One-based text writes the value 32765 as "0" also inside a range ("55-0"), which reads back as the zero
   // followed by 1-55: the stored format has that ambiguity, so such sets are not held to the round trip.
   bool ambiguous = false;
   for (const IndexRange& r : s.GetRanges())
      ambiguous = ambiguous || ((userFriendly) && (r.first != r.last) && (r.Holds(INDEX_ZERO_VALUE)));
   if (!ambiguous) FUZZ_CHECK(again.ToString(true, userFriendly) == printed);
   CheckAlgebra(s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if ((size < 1) || (size > 1 + corvid_fuzz::MAX_FRAME_BODY)) return 0;
   const uint32 rest = static_cast<uint32>(size - 1);
   switch (data[0] % 3)
   {
   case 0:
      CheckFlat(data + 1, rest);
      break;
   case 1:
      CheckText(data + 1, rest, true);
      break;
   default:
      CheckText(data + 1, rest, false);
      break;
   }
   return 0;
}
