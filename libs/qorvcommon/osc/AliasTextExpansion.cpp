// AliasResolver::ExpandAliasesInString(): the '$' references of a text, found in one pass, the places their names
// claim, and the text written with the values of those names.
#include <cstring>

#include "corvid/util/SysLog.h"
#include "qorvcommon/osc/AliasPatternCache.h"
#include "qorvcommon/osc/AliasResolver.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
/** A place as a sortable key: the position above, the name's number below. */
uint64 PlaceKey(uint32 position, uint32 name)
{
   return (static_cast<uint64>(position) << 32) | name;
}

/** Longer names first (so longer tokens), names of equal length in byte order. */
class ClaimOrder
{
public:
   explicit ClaimOrder(const Queue<String>& names) : _names(names) {}
   int Compare(const uint32& a, const uint32& b, void*) const
   {
      const String &x = _names[a], &y = _names[b];
      if (x.Length() != y.Length()) return (x.Length() > y.Length()) ? -1 : 1;
      return strcmp(x.Cstr(), y.Cstr());
   }

private:
   const Queue<String>& _names;
};

/** The places taken, by position, when no name holds a '$': tokens that start at different '$' never overlap, and at
 *  one place the longest name found (the last) takes it. */
status_t TakeLongestAtEachPlace(const AliasReferences& found, Queue<uint64>& taken)
{
   const Queue<AliasReferences::Place>& places = found.places;
   for (uint32 m = 0; m < places.GetNumItems(); m++)
      if (((m + 1 == places.GetNumItems()) || (places[m + 1].position != places[m].position)) &&
          (taken.AddTail(PlaceKey(places[m].position, places[m].name)).IsError()))
         return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}
} // namespace

String AliasResolver::ExpandAliasesInString(const Hashtable<String, Void>& extraNames, const String& text,
                                            status_t* optRetStatus) const
{
   status_t unused;
   status_t& status = optRetStatus ? *optRetStatus : unused;
   status = B_NO_ERROR;
   if ((_aliases.IsEmpty()) || (text.IsEmpty()) || (text.IndexOf('$') < 0)) return text;
   if (_indexFailed)
   {
      status = B_OUT_OF_MEMORY;
      return text;
   }
   return ExpandReferences(extraNames, text, status);
}

String AliasResolver::ExpandReferences(const Hashtable<String, Void>& extraNames, const String& text,
                                       status_t& status) const
{
   auto asItWas = [&](status_t why)
   {
      status = why;
      return text;
   };
   // One budget and one pattern cache for the whole text: reading the text, finding its references, resolving the
   // names that claim a place and writing the result all pay from it, and a text whose work would go beyond it comes
   // back as it was. A NUL ends what references are looked for in.
   AliasResolutionBudget budget = NewCallBudget();
   AliasPatternCache patternCache;
   const char* const buf = text.Cstr();
   const uint32 length = static_cast<uint32>(strlen(buf));
   if (!_meter.Pay(AliasBytesCost(length), budget, text)) return asItWas(B_ALIAS_RESOLUTION_LIMIT);
   AliasReferences found;
   status_t ret = _names.FindReferences(buf, length, found, budget, _meter, text);
   if (ret.IsError()) return asItWas(ret);
   if (found.places.IsEmpty()) return text;

   // The places the names claim, as a table of every token and its value would claim them (String's
   // WithReplacements() sorted longest first): the names in that order, each name's places left to right, a place
   // taken when it starts past the end of the name's place before it (taken or not) and no byte of it is claimed
   // yet. Without a name holding a '$' that is the longest name at each place.
   const uint32 numNames = found.names.GetNumItems(), numPlaces = found.places.GetNumItems();
   Queue<uint64> taken; // by position
   if (!_names.HasDollarNames())
      ret = TakeLongestAtEachPlace(found, taken);
   else
   {
      if (!_meter.Pay(AliasSortCost(numNames) + 2 * AliasSortCost(numPlaces) + AliasBytesCost(length), budget, text))
         return asItWas(B_ALIAS_RESOLUTION_LIMIT);
      Queue<uint32> byClaim, rank; // the names in the order they claim, and each name's place in it
      Queue<uint64> claims;        // the places by the rank of their name, then by position
      Queue<uint8> claimed;        // the bytes of the text claimed so far
      if ((byClaim.EnsureSize(numNames, true).IsError()) || (rank.EnsureSize(numNames, true).IsError()) ||
          (claims.EnsureSize(numPlaces).IsError()) || (claimed.EnsureSize(length, true).IsError()))
         return asItWas(B_OUT_OF_MEMORY);
      for (uint32 i = 0; i < numNames; i++) byClaim[i] = i;
      byClaim.Sort(ClaimOrder(found.names));
      for (uint32 i = 0; i < numNames; i++) rank[byClaim[i]] = i;
      for (const AliasReferences::Place& p : found.places) (void)claims.AddTail(PlaceKey(rank[p.name], p.position));
      claims.Sort();
      for (uint8& b : claimed) b = 0;
      uint32 lastRank = UINT32_MAX, nextAllowed = 0;
      for (const uint64 claim : claims)
      {
         const uint32 r = static_cast<uint32>(claim >> 32), position = static_cast<uint32>(claim);
         if (r != lastRank) nextAllowed = 0;
         lastRank = r;
         if (position < nextAllowed) continue;
         const uint32 tokenLength = 1 + found.names[byClaim[r]].Length();
         nextAllowed = position + tokenLength;
         // Each byte of the place is read, and written when it is taken.
         if (!_meter.Pay(2 * AliasBytesCost(tokenLength), budget, text)) return asItWas(B_ALIAS_RESOLUTION_LIMIT);
         bool free = true;
         for (uint32 i = 0; (i < tokenLength) && (free); i++) free = (claimed[position + i] == 0);
         if (!free) continue;
         for (uint32 i = 0; i < tokenLength; i++) claimed[position + i] = 1;
         if (taken.AddTail(PlaceKey(position, byClaim[r])).IsError()) return asItWas(B_OUT_OF_MEMORY);
      }
      taken.Sort();
   }
   if (ret.IsError()) return asItWas(ret);

   // The names that took a place, each resolved once, in the order of their first place.
   Queue<String> values;
   Queue<bool> resolved;
   if ((values.EnsureSize(numNames, true).IsError()) || (resolved.EnsureSize(numNames, true).IsError()))
      return asItWas(B_OUT_OF_MEMORY);
   for (bool& r : resolved) r = false;
   Hashtable<String, Void> results;
   uint64 newLength = text.Length();
   for (const uint64 t : taken)
   {
      const uint32 name = static_cast<uint32>(t);
      if (!resolved[name])
      {
         ret = ResolveJoined(extraNames, found.names[name], results, budget, patternCache, values[name]);
         if (ret.IsError()) return asItWas(ret);
         resolved[name] = true;
      }
      newLength += values[name].Length();
      newLength -= 1 + found.names[name].Length();
      // What is left to take away is less than the text: past this, the expansion is past its bound already.
      if (newLength > MAX_ALIAS_WRITTEN_BYTES + text.Length()) break;
   }

   // Every value is copied where its token stood (a value that itself holds a '$' reference is left as it came
   // back): the text written is paid for too.
   String out;
   if ((newLength >= UINT32_MAX) || (!_meter.Pay(AliasBytesCost(newLength), budget, text)))
      return asItWas(B_ALIAS_RESOLUTION_LIMIT);
   if (newLength > MAX_ALIAS_WRITTEN_BYTES)
   {
      LogTime(LOG_LEVEL_ERRORS, "AliasResolver:  expanding [%s] would write %llu bytes, more than %llu; refused\n",
              LoggedAliasName(text).Cstr(), static_cast<unsigned long long>(newLength),
              static_cast<unsigned long long>(MAX_ALIAS_WRITTEN_BYTES));
      return asItWas(B_ALIAS_RESOLUTION_LIMIT);
   }
   if (out.EnsureBufferSize(static_cast<uint32>(newLength) + 1).IsError()) return asItWas(B_OUT_OF_MEMORY);
   uint32 copied = 0;
   for (const uint64 t : taken)
   {
      const uint32 position = static_cast<uint32>(t >> 32), name = static_cast<uint32>(t);
      out += text.Substring(copied, position);
      out += values[name];
      copied = position + 1 + found.names[name].Length();
   }
   out += text.Substring(copied);
   return out;
}

} // namespace qorvcommon
