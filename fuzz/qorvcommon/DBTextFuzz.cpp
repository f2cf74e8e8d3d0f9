// Feeds arbitrary text to the text handling of the database objects: the generated-ID token expansion, the alias
// values text and the bracket balancing, checking what each must keep.
#include "FuzzSupport.h"
#include "qorvcommon/db/CoreAlias.h"
#include "qorvcommon/db/CoreDBObject.h"
#include "qorvcommon/db/GeneratedIDTokens.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

bool IsBalanced(const String& s)
{
   int64 depth = 0;
   for (uint32 i = 0; i < s.Length(); i++)
   {
      if (s[i] == '[') depth++;
      if ((s[i] == ']') && (--depth < 0)) return false;
   }
   return depth == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   const String text(reinterpret_cast<const char*>(data), static_cast<uint32>(size));

   // Token expansion: outside a batch nothing changes; inside, a successful run leaves nothing to expand.
   Hashtable<String, uint32> lastIDs;
   FUZZ_CHECK(lastIDs.Put("a", 1).IsOK());
   FUZZ_CHECK(lastIDs.Put("b/c", 4294967295u).IsOK());
   String outside = text;
   const status_t ro = ExpandLastGeneratedIDTokens(outside, lastIDs, false);
   FUZZ_CHECK((ro.IsOK()) || (ro == B_BAD_OBJECT));
   FUZZ_CHECK(outside == text);

   String inside = text;
   const status_t ri = ExpandLastGeneratedIDTokens(inside, lastIDs, true);
   FUZZ_CHECK((ri.IsOK()) || (ri == B_DATA_NOT_FOUND));
   if (ri.IsOK())
   {
      String twice = inside;
      FUZZ_CHECK(ExpandLastGeneratedIDTokens(twice, lastIDs, true).IsOK());
      FUZZ_CHECK(twice == inside);
   }

   // Bracket balancing gives a balanced text and leaves it alone from then on.
   const String sanitized = SanitizeBrackets(text);
   FUZZ_CHECK(IsBalanced(sanitized));
   FUZZ_CHECK(SanitizeBrackets(sanitized) == sanitized);
   if (IsBalanced(text)) FUZZ_CHECK(sanitized == text);

   // Alias values: no empty item, and the text form reads back to the same items unless an item ends in a
   // backslash (which the text form cannot tell from an escaped separator).
   const Queue<String> items = CoreAlias::GetAliasValuesFromString(text);
   bool endsInBackslash = false;
   for (uint32 i = 0; i < items.GetNumItems(); i++)
   {
      FUZZ_CHECK(items[i].HasChars());
      FUZZ_CHECK(items[i] == items[i].Trim());
      if (items[i].EndsWith('\\')) endsInBackslash = true;
   }
   if (!endsInBackslash)
      FUZZ_CHECK(CoreAlias::GetAliasValuesFromString(CoreAlias::GetAliasValuesString(items)) == items);
   return 0;
}
