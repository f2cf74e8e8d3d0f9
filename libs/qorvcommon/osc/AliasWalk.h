// The walk of one alias resolution: the names still to expand and those expanded (which end cycles), each step looking
// a plain name up in the index of names, or comparing a wildcard name's matcher with the aliases that the wildcard
// index names (or every alias, for a wildcard without a literal prefix) and with the extra names; every step paid for
// before it is taken.
#ifndef QORVCOMMON_OSC_ALIASWALK_H
#define QORVCOMMON_OSC_ALIASWALK_H

#include "corvid/regex/StringMatcher.h"
#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"
#include "qorvcommon/db/CoreAlias.h"
#include "qorvcommon/osc/AliasBudget.h"

namespace qorvcommon
{

class AliasNameIndex;
class AliasPatternCache;
class AliasWildcardIndex;
struct CachedAliasPattern;

/** What a walk reads: the enabled aliases by id, and their indexes (whether they could be kept up to date too). */
struct AliasTables
{
   const corvid::Hashtable<corvid::int32, corvid::Ref<CoreAlias>>& aliases;
   const AliasNameIndex& names;
   const AliasWildcardIndex& wildcards;
   const bool& indexFailed;
};

/** One resolution at a time: its temporary tables are shared by the resolutions of a resolver, one after another. */
class AliasWalk
{
public:
   AliasWalk(const AliasTables& tables, AliasWorkMeter& meter) : _tables(tables), _meter(meter) {}

   /** The final values of the name into results, in the order reached: its step, then one for every pending name
    *  until none is left. The temporary tables are emptied on every exit. */
   corvid::status_t Resolve(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                            const corvid::String& name, corvid::Hashtable<corvid::String, corvid::Void>& results,
                            AliasResolutionBudget& budget, AliasPatternCache* optPatternCache);

   /** One expansion step of the name (see AliasResolver::ExpandAlias()). */
   corvid::status_t Step(const corvid::String& name, corvid::Hashtable<corvid::String, corvid::Void>& results,
                         const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                         AliasResolutionBudget& budget, AliasPatternCache* optPatternCache);

   /** Empties the temporary tables. */
   void Cleanup();

   /** The extra names may have changed since the last step: the next one indexes them afresh. */
   void ForgetExtraNames() { _extraNameIndexSource = nullptr; }

private:
   /** The step of a name without wildcard characters: its aliases and extra names looked up, by the name folded. */
   corvid::status_t StepPlain(const corvid::String& name, corvid::Hashtable<corvid::String, corvid::Void>& results,
                              const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                              AliasResolutionBudget& budget, bool& found);
   /** The step of a wildcard name: compared with the aliases that may match it and with the extra names. */
   corvid::status_t StepWildcard(const corvid::String& name, corvid::Hashtable<corvid::String, corvid::Void>& results,
                                 const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                 AliasResolutionBudget& budget, AliasPatternCache* optPatternCache, bool& found);
   /** Compares the matcher with the aliases that may match the name, keeping the ids of those it matches. */
   corvid::status_t CompareWithAliases(const corvid::StringMatcher& matcher, const corvid::String& name,
                                       CachedAliasPattern& kept, AliasResolutionBudget& budget);
   /** Whether the matcher accepts the text, the comparison paid for (the most it may cost afforded first); false
    *  when refused. */
   bool Compare(const corvid::StringMatcher& matcher, const corvid::String& text, corvid::uint64 perName, bool& matched,
                AliasResolutionBudget& budget, const corvid::String& name);
   /** The alias's values entered among the pending names (the alias found by its id). */
   corvid::status_t AddValues(const CoreAlias& alias, corvid::Hashtable<corvid::String, corvid::Void>& results,
                              AliasResolutionBudget& budget, const corvid::String& name);
   /** An extra name found, handed on into the results. */
   corvid::status_t AddExtra(const corvid::String& extra, corvid::Hashtable<corvid::String, corvid::Void>& results,
                             AliasResolutionBudget& budget, const corvid::String& name);
   corvid::uint64 TablesSize(const corvid::Hashtable<corvid::String, corvid::Void>& results) const
   {
      return _pendingNames.GetNumItems() + _visitedNames.GetNumItems() + results.GetNumItems();
   }
   const corvid::Hashtable<corvid::String, corvid::Queue<corvid::String>>*
   GetExtraNameIndex(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames);

   AliasTables _tables;
   AliasWorkMeter& _meter;
   corvid::Hashtable<corvid::String, corvid::Void> _visitedNames;
   corvid::Hashtable<corvid::String, corvid::Void> _pendingNames;
   // During one resolution, the extra names by their folded form.
   corvid::Hashtable<corvid::String, corvid::Queue<corvid::String>> _extraNameIndex;
   const void* _extraNameIndexSource = nullptr;
};

} // namespace qorvcommon

#endif
