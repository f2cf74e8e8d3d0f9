// Feeds arbitrary text to the readers of module-type, mode and unit-ID texts, AVB locations, stream names and
// I/O point texts, checking that each result lies in its range and that what it reads writes back the same way.
#include "FuzzSupport.h"
#include "qorvcommon/db/AVBEndpoints.h"
#include "qorvcommon/db/AVBLocation.h"
#include "qorvcommon/db/CoreIOPoint.h"
#include "qorvcommon/db/ModuleTypeInfo.h"
#include "qorvcommon/db/ModuleTypeQueries.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

// The type read from the text feeds the mode and unit-ID checks, so one input tests them under
// whatever type it names, including 0 when it names none.
void CheckModuleTexts(const String& text)
{
   const uint32 type = GetModuleTypeFromString(text);
   FUZZ_CHECK(GetModuleTypeFromString(String("qorv-") + text) == type);
   // Zero means no type was recognised, so there is no name to write back.
   if (type != 0) FUZZ_CHECK(GetModuleTypeFromString(GetModuleTypeString(type, false)) == type);
   FUZZ_CHECK(GetModuleModeFromString(type, text) <= MODULE_MODE_CORE_FIRMWARE);
   FUZZ_CHECK(GetModuleModeFromString(0x00000701, text) <= MODULE_MODE_MULTI);

   const int32 unit = ParseModuleUnitIDString(type, String(), text);
   FUZZ_CHECK((unit >= -1) && (unit <= 254));
   // Both directions use type 0 and an empty first text, so the written form is read under the
   // same terms; -1 has no written form to test.
   if (unit >= 0) FUZZ_CHECK(ParseModuleUnitIDString(0, String(), GetModuleUnitIDString(0, String(), unit)) == unit);
}

void CheckLocations(const String& text)
{
   String e, m, c;
   ParseAVBLocationString(text, e, m, c);
   FUZZ_CHECK((m.IndexOf('.') < 0) && (c.IndexOf('.') < 0) && (e.IndexOf('.') < 0));
   // Only a location with all three parts is rebuilt, and "external:" endpoints are left out of
   // the round trip.
   if (e.HasChars() && m.HasChars() && c.HasChars() && !e.StartsWith("external:"))
   {
      String e2, m2, c2;
      FUZZ_CHECK(ParseAVBChannelPath(GetAVBLocationString(e, m, c), e2, m2, c2).IsOK());
      FUZZ_CHECK((e2 == e) && (m2 == m) && (c2 == c));
   }
   // The "?" marks show whether a failed parse touched its outputs: an error must leave all three
   // as they were.
   String pe("?"), pm("?"), pc("?");
   if (ParseAVBChannelPath(text, pe, pm, pc).IsError()) FUZZ_CHECK((pe == "?") && (pm == "?") && (pc == "?"));

   // With the same ID on both ends, the two functions must give the same answer for the same text.
   const bool split = IsInputSplitSource(0x00100D0B, text);
   FUZZ_CHECK(IsMatrixConnection(0x00100D0B, text, 0x00100D0B, "Input A") == split);
   (void)IsMatrixInsertSink(0x0018170B, text);
   (void)IsInputChannelSink(0x0018130B, text);
}

// Both calls share one table of used names, which is what makes the second name differ from the
// first.
void CheckChannelNames(const String& text)
{
   Hashtable<String, Void> used;
   const String* first = GetNextChannelNameFromStreamName(text, used);
   if (first == nullptr) return;
   // Copied before the second call, which may add to the table and so could invalidate the
   // pointer.
   const String firstName = *first;
   const String* second = GetNextChannelNameFromStreamName(text, used);
   if (second != nullptr) FUZZ_CHECK(*second != firstName);
   FUZZ_CHECK(used.ContainsKey(firstName));
   // A call that finds no name must add no entry, so the count stays 1.
   FUZZ_CHECK(used.GetNumItems() == ((second != nullptr) ? 2u : 1u));
}

void CheckIOPointTexts(const String& text)
{
   const int32 index = CoreIOPoint::GetLogicalIndexFromString(text);
   // Valid indices run from 0 to 9215 (576 * 16 - 1); -1 means the text gave none.
   FUZZ_CHECK((index >= -1) && (index < 576 * 16));
   if (index >= 0)
      FUZZ_CHECK(CoreIOPoint::GetLogicalIndexFromString(CoreIOPoint::GetLogicalIndexString(index)) == index);

   // 99 lies outside the valid sides, so the range check fails unless the call sets the side, even
   // when it finds no type.
   uint32 side = 99;
   const uint32 type = CoreIOPoint::GetIOTypeFromString(text, side);
   FUZZ_CHECK((type < NUM_IO_TYPES) && (side <= IO_SIDE_RIGHT));
   if (type != IO_TYPE_NONE)
   {
      uint32 side2 = 99;
      FUZZ_CHECK(CoreIOPoint::GetIOTypeFromString(CoreIOPoint::GetIOTypeString(type, side, false), side2) == type);
      FUZZ_CHECK(side2 == side);
   }
   // Unlike the type check above, this bound is inclusive: the mode count itself is an accepted
   // result.
   FUZZ_CHECK(CoreIOPoint::GetIOModeFromString(IO_CATEGORY_INPUT, text) <= NUM_IO_INPUT_MODES);
   const int32 category = CoreIOPoint::GetIOCategoryFromString(text);
   FUZZ_CHECK((category >= IO_CATEGORY_NONE) && (category <= IO_CATEGORY_UNKNOWN));

   CoreIOPoint p;
   p.SetProcessingLocationsFromString(text);
   const auto& locations = p.GetProcessingLocations();
   for (uint32 i = 0; i < locations.GetNumItems(); i++)
   {
      FUZZ_CHECK(locations[i].HasChars() && (locations[i] == locations[i].Trim()));
      FUZZ_CHECK((locations[i].IndexOf(',') < 0) && (locations[i].IndexOf(';') < 0));
   }
   // Joining the list and splitting it again must keep the entries and their order, also when the
   // list is empty.
   CoreIOPoint again;
   again.SetProcessingLocationsFromString(p.GetProcessingLocationsAsString());
   FUZZ_CHECK(again.GetProcessingLocations() == locations);
   (void)p.GetEffectiveModuleNamesFromProcessingLocations();
   (void)p.GetSuggestedDefaultLabel();
   (void)CoreIOPoint::GetSuggestedDefaultLabel(text, IO_CATEGORY_INPUT, 3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   // The input has no terminating zero, so its length is passed along.
   const String text(reinterpret_cast<const char*>(data), static_cast<uint32>(size));
   CheckModuleTexts(text);
   CheckLocations(text);
   CheckChannelNames(text);
   CheckIOPointTexts(text);
   return 0;
}
