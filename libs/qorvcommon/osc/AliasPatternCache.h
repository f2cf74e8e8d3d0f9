// The matchers of the wildcard names resolved during one text-command line (or one text with '$' references), so
// that the line compiles each distinct pattern once, however often it names it.
#ifndef QORVCOMMON_OSC_ALIASPATTERNCACHE_H
#define QORVCOMMON_OSC_ALIASPATTERNCACHE_H

#include "corvid/regex/StringMatcher.h"
#include "corvid/util/Hashtable.h"

namespace qorvcommon
{

/** Most matchers one cache keeps; patterns beyond them are compiled (and paid for) at each use. Each may hold up to
 *  MAX_EXPRESSION_MEMORY once it has been matched against long names (its program and its automaton's states), so a
 *  line keeps at most this many MiB however many distinct patterns it names. */
inline constexpr corvid::uint32 MAX_CACHED_ALIAS_PATTERNS = 16;

/** Kept for one line and then dropped: a matcher is only worth keeping while the line that names it is resolved. */
class AliasPatternCache
{
public:
   /** The matcher kept for the name, or null. */
   const corvid::StringMatcher* Get(const corvid::String& name) const;

   /** Keeps the matcher for the name when compiling it took the expression engine's work, whether or not it
    *  compiled (the others cost about as little to make again as to look up), and fewer than
    *  MAX_CACHED_ALIAS_PATTERNS are kept. */
   void Put(const corvid::String& name, const corvid::ConstRef<corvid::StringMatcher>& matcher);

   corvid::uint32 GetNumItems() const { return _matchers.GetNumItems(); }

private:
   corvid::Hashtable<corvid::String, corvid::ConstRef<corvid::StringMatcher>> _matchers;
};

} // namespace qorvcommon

#endif
