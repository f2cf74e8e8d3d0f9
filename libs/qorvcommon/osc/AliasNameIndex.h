// The index of the enabled aliases by name, kept up to date as they arrive and leave: their ids by their name folded
// to lower case (how a plain name is looked up), how many hold each exact name, and what finds the '$' references of
// a text in one pass: rolling hashes of the exact names, of the pieces before each '$' of a name, and the lengths
// the names come in.
#ifndef QORVCOMMON_OSC_ALIASNAMEINDEX_H
#define QORVCOMMON_OSC_ALIASNAMEINDEX_H

#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"
#include "qorvcommon/osc/AliasBudget.h"

namespace qorvcommon
{

/** The key under which a name is looked up: its text up to any NUL (as the matcher reads it), ASCII letters in lower
 *  case. */
corvid::String FoldedAliasName(const corvid::String& name);

/** The '$' references of alias names that a text holds: the distinct names, numbered in the order found, and every
 *  place where one stands (the '$' and the name's number), by place and, at one place, shortest name first. */
struct AliasReferences
{
   struct Place
   {
      corvid::uint32 position;
      corvid::uint32 name;
   };
   corvid::Queue<corvid::String> names;
   corvid::Hashtable<corvid::String, corvid::uint32> numbers;
   corvid::Queue<Place> places;
};

class AliasNameIndex
{
public:
   /** The alias enters the index. B_OUT_OF_MEMORY leaves the index to be cleared and built again. */
   corvid::status_t Add(corvid::int32 id, const corvid::String& name);
   /** The alias leaves the index (only one that entered it). */
   void Remove(corvid::int32 id, const corvid::String& name);
   void Clear();

   /** How many distinct folded names the index holds (the size of the table a look-up costs an entry of). */
   corvid::uint32 GetNumNames() const { return _folded.GetNumItems(); }

   /** The ids of the aliases whose folded name is folded, in table order; null when none. */
   const corvid::Hashtable<corvid::int32, corvid::Void>* GetIds(const corvid::String& folded) const
   {
      return _folded.Get(folded);
   }

   /** The steps that keeping up with the table has taken (in entries and bytes as the resolutions count theirs). */
   corvid::uint64 GetNumSteps() const { return _steps; }

   /** Finds every place in text[0, length) where '$' + an alias name stands (the name's exact bytes; no NUL in the
    *  text read). One pass: at each '$' the bytes up to the next '$' are read once and the names of each length found
    *  there looked up by their rolling hash; a name holding a '$' is followed past it only while the text holds the
    *  name's pieces before each of its '$'. Paid for from the budget (what names the text in the refusal's log line):
    *  B_ALIAS_RESOLUTION_LIMIT when refused, B_OUT_OF_MEMORY when memory ran out. */
   corvid::status_t FindReferences(const char* text, corvid::uint32 length, AliasReferences& found,
                                   AliasResolutionBudget& budget, AliasWorkMeter& meter,
                                   const corvid::String& what) const;

   /** Whether a name holding a '$' is indexed: a text's references may then overlap. */
   bool HasDollarNames() const { return _dollarLengths.sorted.HasItems(); }

private:
   /** Distinct lengths in ascending order, with how many names have each. */
   struct LengthSet
   {
      corvid::status_t Add(corvid::uint32 length);
      void Remove(corvid::uint32 length);
      /** How many of the lengths are at most n. */
      corvid::uint32 CountUpTo(corvid::uint32 n) const;
      corvid::Hashtable<corvid::uint32, corvid::uint32> counts;
      corvid::Queue<corvid::uint32> sorted;
   };

   /** Changes the index's counts for the name by one (up or down); B_OUT_OF_MEMORY when one could not be added. */
   corvid::status_t CountName(const corvid::String& name, bool add);
   /** Reads, at a '$' whose name starts at from, the bytes after the first done of it up to end (extending their
    *  hash h), looking up the names of every length of the set in that span and adding those found; paid for
    *  first. */
   corvid::status_t FindAt(const char* text, corvid::uint32 from, corvid::uint32& done, corvid::uint32 end,
                           corvid::uint64& h, const LengthSet* optLengths, AliasReferences& found,
                           AliasResolutionBudget& budget, AliasWorkMeter& meter, const corvid::String& what) const;

   corvid::Hashtable<corvid::String, corvid::Hashtable<corvid::int32, corvid::Void>> _folded;
   corvid::Hashtable<corvid::String, corvid::uint32> _exact;
   corvid::Hashtable<corvid::uint64, corvid::uint32> _nameHashes;  // of the exact names a text can hold
   corvid::Hashtable<corvid::uint64, corvid::uint32> _pieceHashes; // of each name's bytes before each of its '$'
   LengthSet _plainLengths;                                        // of names holding no '$'
   LengthSet _dollarLengths;                                       // of names holding a '$'
   corvid::uint64 _steps = 0;
};

} // namespace qorvcommon

#endif
