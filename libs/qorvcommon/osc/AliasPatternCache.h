// The matchers of the wildcard names resolved during one text-command line (or one text with '$' references), so
// that the line compiles each distinct pattern once, and compares it with the aliases once, however often it names
// it.
#ifndef QORVCOMMON_OSC_ALIASPATTERNCACHE_H
#define QORVCOMMON_OSC_ALIASPATTERNCACHE_H

#include "corvid/regex/StringMatcher.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"

namespace qorvcommon
{

/** Most matchers one cache keeps; patterns beyond them are compiled (and paid for) at each use. Each may hold up to
 *  MAX_EXPRESSION_MEMORY once it has been matched against long names (its program and its automaton's states), so a
 *  line keeps at most this many MiB however many distinct patterns it names. */
inline constexpr corvid::uint32 MAX_CACHED_ALIAS_PATTERNS = 16;

/** A kept matcher, and which aliases it matched once it has been compared with them (the aliases do not change
 *  while a line is resolved). */
struct CachedAliasPattern
{
   corvid::ConstRef<corvid::StringMatcher> matcher;
   bool aliasesCompared = false;
   corvid::Queue<corvid::int32> matchedAliasIds; // in the alias table's order
};

/** Kept for one line and then dropped: a matcher is only worth keeping while the line that names it is resolved. */
class AliasPatternCache
{
public:
   /** What is kept for the name, or null. */
   CachedAliasPattern* Get(const corvid::String& name);

   /** Keeps the matcher for the name, whether or not it compiled (however cheap to make again, comparing it with
    *  every alias is not), while fewer than MAX_CACHED_ALIAS_PATTERNS are kept. Returns what is kept, or null. */
   CachedAliasPattern* Put(const corvid::String& name, const corvid::ConstRef<corvid::StringMatcher>& matcher);

   /** Whether Put() would keep one more. */
   bool HasRoom() const { return _patterns.GetNumItems() < MAX_CACHED_ALIAS_PATTERNS; }

private:
   corvid::Hashtable<corvid::String, CachedAliasPattern> _patterns;
};

} // namespace qorvcommon

#endif
