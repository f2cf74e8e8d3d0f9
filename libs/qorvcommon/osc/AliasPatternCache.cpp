/*
 * Bounds what one call remembers of its wildcard names by two running counts, of matchers and of
 * matched ids, which only grow.
 */
#include "qorvcommon/osc/AliasPatternCache.h"

using namespace corvid;

namespace qorvcommon
{

CachedAliasPattern* AliasPatternCache::Put(const String& name, const ConstRef<StringMatcher>& matcher)
{
   CachedAliasPattern* kept = _patterns.PutAndGet(name, CachedAliasPattern());
   if (kept) KeepMatcher(*kept, matcher);
   return kept;
}

void AliasPatternCache::KeepMatcher(CachedAliasPattern& kept, const ConstRef<StringMatcher>& matcher)
{
   if ((kept.matcher() != nullptr) || (matcher() == nullptr) || (_numMatchers >= MAX_CACHED_ALIAS_PATTERNS)) return;
   kept.matcher = matcher;
   _numMatchers++;
}

void AliasPatternCache::KeepMatches(CachedAliasPattern& kept)
{
   const uint32 n = kept.matchedAliasIds.GetNumItems();
   if (n <= MAX_CACHED_ALIAS_MATCHES - _numMatches)
   {
      _numMatches += n;
      return;
   }
   // The flag must fall with the ids: left set, the emptied list would read as a pattern that
   // matched no alias.
   kept.matchedAliasIds.Clear(true);
   kept.aliasesCompared = false;
}

} // namespace qorvcommon
