// The wildcard names resolved during one call (a text-command line, a text with '$' references, the script
// variables): what each matched among the aliases, and the matchers of some of them, so that the call compiles each
// distinct pattern once, and compares it with the aliases once, however often it names it.
#ifndef QORVCOMMON_OSC_ALIASPATTERNCACHE_H
#define QORVCOMMON_OSC_ALIASPATTERNCACHE_H

#include "corvid/regex/StringMatcher.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"

namespace qorvcommon
{

/** Most matchers one cache keeps; the patterns beyond them keep what they matched among the aliases, and are compiled
 *  again (and paid for) only to be compared with extra names. Each matcher may hold up to MAX_EXPRESSION_MEMORY once
 *  it has been matched against long names (its program and its automaton's states), so a call keeps at most this many
 *  MiB of them however many distinct patterns it names. */
inline constexpr corvid::uint32 MAX_CACHED_ALIAS_PATTERNS = 16;

/** Most alias ids (4 bytes each) one cache keeps for what its patterns matched; a pattern whose matches would go
 *  beyond is compared with the aliases again (and paid for) the next time the call names it. */
inline constexpr corvid::uint32 MAX_CACHED_ALIAS_MATCHES = 1u << 20;

/** A pattern of the call: its matcher while kept, and which aliases it matched once it has been compared with them
 *  (the aliases do not change during a call). */
struct CachedAliasPattern
{
   corvid::ConstRef<corvid::StringMatcher> matcher;
   bool aliasesCompared = false;
   corvid::Queue<corvid::int32> matchedAliasIds; // in the alias table's order
};

/** Kept for one call and then dropped: what a pattern matched is only known while the table stays as it is. */
class AliasPatternCache
{
public:
   /** What is kept for the name, or null. */
   CachedAliasPattern* Get(const corvid::String& name) { return _patterns.Get(name); }

   /** Keeps the name, with its matcher while fewer than MAX_CACHED_ALIAS_PATTERNS are kept (whether or not it
    *  compiled: however cheap to make again, comparing it is not). Returns what is kept, or null when memory ran
    *  out. */
   CachedAliasPattern* Put(const corvid::String& name, const corvid::ConstRef<corvid::StringMatcher>& matcher);

   /** Keeps the matcher for a name kept without one, while there is room. */
   void KeepMatcher(CachedAliasPattern& kept, const corvid::ConstRef<corvid::StringMatcher>& matcher);

   /** Once a kept name has been compared with the aliases: keeps what it matched while there is room for it, and
    *  otherwise forgets it (the name is then compared again the next time). */
   void KeepMatches(CachedAliasPattern& kept);

   /** How many matchers are kept. */
   corvid::uint32 GetNumMatchers() const { return _numMatchers; }

private:
   corvid::Hashtable<corvid::String, CachedAliasPattern> _patterns;
   corvid::uint32 _numMatchers = 0;
   corvid::uint32 _numMatches = 0;
};

} // namespace qorvcommon

#endif
