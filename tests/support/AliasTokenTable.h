// A text's '$' references expanded as a table of every token the text holds ('$' + an alias name, found anywhere) and
// its value replaces them, longest tokens first (String::WithReplacements()): how texts were expanded once a name
// held a '$', the reference that AliasResolver::ExpandAliasesInString() is held to by the tests and the text-command
// fuzz harness.
#ifndef QORVCOMMON_TEST_SUPPORT_ALIASTOKENTABLE_H
#define QORVCOMMON_TEST_SUPPORT_ALIASTOKENTABLE_H

#include <cstring>

#include "qorvcommon/osc/AliasResolver.h"

namespace alias_test_support
{

/** Longer texts first, equal lengths in byte order. */
class LongestTokensFirst
{
public:
   int Compare(const corvid::String& a, const corvid::String& b, void*) const
   {
      if (a.Length() != b.Length()) return (a.Length() > b.Length()) ? -1 : 1;
      return strcmp(a.Cstr(), b.Cstr());
   }
};

/** The text expanded by the table of its tokens; false when a token's name could not be resolved (each on its own
 *  budget) or memory ran out. */
inline bool ExpandByTokenTable(const qorvcommon::AliasResolver& resolver, const corvid::String& text,
                               corvid::String& expanded)
{
   corvid::Hashtable<corvid::String, corvid::String> replacements;
   for (auto it = resolver.GetAliases().GetIterator(); it.HasCurrent(); it++)
   {
      const corvid::String& name = it.CurrentValue()()->GetName();
      const corvid::String token = corvid::String("$") + name;
      if (strstr(text.Cstr(), token.Cstr()) == nullptr) continue;
      corvid::Hashtable<corvid::String, corvid::Void> results;
      if (resolver.ResolveAddressesFromString(name, results).IsError()) return false;
      corvid::String value;
      for (auto r = results.GetIterator(); r.HasCurrent(); r++)
      {
         if (value.HasChars()) value += ',';
         value += r.CurrentKey();
      }
      if (replacements.Put(token, value).IsError()) return false;
   }
   replacements.SortEntriesByKey(LongestTokensFirst());
   expanded = text.WithReplacements(replacements);
   return true;
}

} // namespace alias_test_support

#endif
