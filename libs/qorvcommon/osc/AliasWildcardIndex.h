// Which aliases a wildcard name can match: the names in the order of their folded text, kept up to date as the aliases
// arrive and leave, so that a wildcard with a literal prefix ("Lin*", "spk12_*", "a?,b*") is compared only with the
// aliases whose names begin with one of its prefixes, found by a binary search and read in a run.
#ifndef QORVCOMMON_OSC_ALIASWILDCARDINDEX_H
#define QORVCOMMON_OSC_ALIASWILDCARDINDEX_H

#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

/** Whether the matcher of the name (simple mode, letters in either case) accepts exactly the texts that equal the
 *  name but for the case of ASCII letters: the name holds no character that the wildcard syntax, or the expression
 *  it becomes, reads as more than itself. */
bool IsPlainAliasName(const corvid::String& name);

/** The literal prefixes of a wildcard name, folded as FoldedAliasName() folds names: every name that its matcher
 *  (simple mode, letters in either case) accepts begins, folded, with one of them. False when there are none to be
 *  had (a negated pattern, a range list, an expression, or an alternative that starts with a wildcard): the name may
 *  then match any alias. The pattern is cut at every ',' and '|' (which may begin an alternative), and each piece is
 *  read up to its first character that is more than itself; a '{' takes the character before it too (it may repeat
 *  it any number of times, none included). */
bool GetAliasPatternPrefixes(const corvid::String& pattern, corvid::Queue<corvid::String>& prefixes);

/** An alias named by the index: its place in the table's order, and its id. */
struct AliasCandidate
{
   corvid::uint64 order;
   corvid::int32 id;
};

class AliasWildcardIndex
{
public:
   /** The alias enters the index, after every alias already there in the table's order (the table appends every
    *  alias that arrives or changes). B_OUT_OF_MEMORY leaves the index to be cleared and built again. */
   corvid::status_t Add(corvid::int32 id, const corvid::String& folded);
   /** The alias leaves the index (only one that entered it, under the same folded name). */
   void Remove(corvid::int32 id, const corvid::String& folded);
   void Clear();

   corvid::uint32 GetNumItems() const { return _orders.GetNumItems(); }

   /** The most comparisons that finding a place takes: a binary search over the blocks, then one in a block (blocks
    *  that lost entries may be many and small, so the depth goes by their number, not the entries'). */
   corvid::uint64 GetSearchDepth() const;

   /** Appends the aliases whose folded names begin with the folded prefix (in the order of their names), at most
    *  most of them; retMore tells whether there were more. B_OUT_OF_MEMORY when memory ran out. */
   corvid::status_t Collect(const corvid::String& prefix, corvid::uint32 most, corvid::Queue<AliasCandidate>& into,
                            bool& retMore) const;

   /** The steps that keeping up with the table has taken. */
   corvid::uint64 GetNumSteps() const { return _steps; }

private:
   struct Entry
   {
      corvid::String folded;
      corvid::uint64 order;
      corvid::int32 id;
   };
   /** Entries in order of their folded names (and of their order where the names are equal): blocks of at most
    *  MAX_BLOCK_ENTRIES, so that an alias that arrives or leaves moves one block's entries, not the index's. */
   struct Block
   {
      corvid::Queue<Entry> entries;
   };
   static constexpr corvid::uint32 MAX_BLOCK_ENTRIES = 128;

   /** What an alias's arrival or departure costs the index. */
   corvid::uint64 UpkeepSteps(const corvid::String& folded) const;
   /** The first place (block, entry) whose entry does not sort before (folded, order). */
   void LowerBound(const char* folded, corvid::uint64 order, corvid::uint32& retBlock, corvid::uint32& retEntry) const;

   corvid::Queue<Block> _blocks;
   corvid::Hashtable<corvid::int32, corvid::uint64> _orders; // each alias's order
   corvid::uint64 _nextOrder = 0;
   corvid::uint64 _steps = 0;
};

} // namespace qorvcommon

#endif
