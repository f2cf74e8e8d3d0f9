#include "qorvcommon/osc/AliasWalk.h"

#include <algorithm>

#include "qorvcommon/osc/AliasNameIndex.h"
#include "qorvcommon/osc/AliasPatternCache.h"
#include "qorvcommon/osc/AliasWildcardIndex.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
/** The table's order. */
class CandidateOrder
{
public:
   int Compare(const AliasCandidate& a, const AliasCandidate& b, void*) const
   {
      return (a.order < b.order) ? -1 : ((a.order > b.order) ? 1 : 0);
   }
};
} // namespace

status_t AliasWalk::Resolve(const Hashtable<String, Void>& extraNames, const String& name,
                            Hashtable<String, Void>& results, AliasResolutionBudget& budget,
                            AliasPatternCache* optPatternCache)
{
   // The name is entered among the pending names, and each pending name is copied out for its step: paid for as
   // the steps are.
   status_t ret =
       _meter.Pay(AliasEntryCost(name, results.GetNumItems()), budget, name) ? B_NO_ERROR : B_ALIAS_RESOLUTION_LIMIT;
   if (ret.IsOK()) ret = _pendingNames.Put(name, Void()).IsOK() ? B_NO_ERROR : B_OUT_OF_MEMORY;
   if (ret.IsOK()) ret = Step(name, results, extraNames, budget, optPatternCache);
   while ((ret.IsOK()) && (_pendingNames.HasItems()))
   {
      for (auto it = _pendingNames.GetIterator(); (ret.IsOK()) && (it.HasCurrent()); it++)
      {
         if (!_meter.Pay(AliasEntryCost(it.CurrentKey(), TablesSize(results)), budget, it.CurrentKey()))
         {
            ret = B_ALIAS_RESOLUTION_LIMIT;
            break;
         }
         const String next = it.CurrentKey(); // the step removes it from the table
         ret = Step(next, results, extraNames, budget, optPatternCache);
      }
   }
   Cleanup();
   return ret;
}

void AliasWalk::Cleanup()
{
   _visitedNames.Clear();
   _pendingNames.Clear();
   _extraNameIndex.Clear();
   _extraNameIndexSource = nullptr;
}

const Hashtable<String, Queue<String>>* AliasWalk::GetExtraNameIndex(const Hashtable<String, Void>& extraNames)
{
   if (_extraNameIndexSource == &extraNames) return &_extraNameIndex;
   _extraNameIndex.Clear();
   _extraNameIndexSource = nullptr;
   for (auto it = extraNames.GetIterator(); it.HasCurrent(); it++)
   {
      Queue<String>* names = _extraNameIndex.GetOrPut(FoldedAliasName(it.CurrentKey()));
      if ((names == nullptr) || (names->AddTail(it.CurrentKey()).IsError()))
      {
         _extraNameIndex.Clear();
         return nullptr;
      }
   }
   _extraNameIndexSource = &extraNames;
   return &_extraNameIndex;
}

status_t AliasWalk::AddValues(const CoreAlias& alias, Hashtable<String, Void>& results, AliasResolutionBudget& budget,
                              const String& name)
{
   const Queue<String>& values = alias.GetValues();
   const uint64 size = TablesSize(results) + values.GetNumItems();
   uint64 cost = AliasEntrySteps(_tables.aliases.GetNumItems()); // looked up by its id
   for (const String& v : values) cost += AliasEntryCost(v, size);
   if (!_meter.Pay(cost, budget, name)) return B_ALIAS_RESOLUTION_LIMIT;
   for (const String& v : values)
      if (_pendingNames.Put(v, Void()).IsError()) return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}

status_t AliasWalk::AddExtra(const String& extra, Hashtable<String, Void>& results, AliasResolutionBudget& budget,
                             const String& name)
{
   if (!_meter.Pay(AliasEntryCost(extra, TablesSize(results)), budget, name)) return B_ALIAS_RESOLUTION_LIMIT;
   return results.Put(extra, Void()).IsOK() ? B_NO_ERROR : B_OUT_OF_MEMORY;
}

status_t AliasWalk::Step(const String& name, Hashtable<String, Void>& results,
                         const Hashtable<String, Void>& extraNames, AliasResolutionBudget& budget,
                         AliasPatternCache* optPatternCache)
{
   // Every step is paid for before it is taken, by the kinds of work it does: here the name's look-up in the visited
   // names, and then its removal from the pending ones or its entry among the visited. An entry's cost grows with
   // the tables of the resolution, which a large one makes outgrow the caches.
   const uint64 entry = AliasEntryCost(name, TablesSize(results));
   if (_tables.indexFailed) return B_OUT_OF_MEMORY;
   if (!_meter.Pay(2 * entry, budget, name)) return B_ALIAS_RESOLUTION_LIMIT;
   if (_visitedNames.ContainsKey(name))
   {
      (void)_pendingNames.Remove(name);
      return B_NO_ERROR;
   }
   if (_visitedNames.Put(name, Void()).IsError()) return B_OUT_OF_MEMORY;

   bool found = false;
   if (!_meter.Pay(AliasReadCost(name), budget, name)) return B_ALIAS_RESOLUTION_LIMIT; // read for wildcards
   const status_t ret = IsPlainAliasName(name)
                            ? StepPlain(name, results, extraNames, budget, found)
                            : StepWildcard(name, results, extraNames, budget, optPatternCache, found);
   if (ret.IsError()) return ret;

   // Its removal from the pending names and, when it matched nothing, its entry among the results.
   if (!_meter.Pay(found ? entry : 2 * entry, budget, name)) return B_ALIAS_RESOLUTION_LIMIT;
   if (found) return _pendingNames.Remove(name);
   (void)_pendingNames.Remove(name);
   return results.Put(name, Void()).IsOK() ? B_NO_ERROR : B_OUT_OF_MEMORY;
}

status_t AliasWalk::StepPlain(const String& name, Hashtable<String, Void>& results,
                              const Hashtable<String, Void>& extraNames, AliasResolutionBudget& budget, bool& found)
{
   // Only the aliases and extra names equal to it but for letter case can match: they are looked up, by the name
   // folded to lower case, in the index that the table's changes keep.
   const uint64 read = AliasReadCost(name);
   if (!_meter.Pay(2 * read + AliasEntrySteps(_tables.names.GetNumNames()), budget, name))
      return B_ALIAS_RESOLUTION_LIMIT;
   const String key = FoldedAliasName(name);
   if (const Hashtable<int32, Void>* ids = _tables.names.GetIds(key))
      for (auto it = ids->GetIterator(); it.HasCurrent(); it++)
      {
         const Ref<CoreAlias>* alias = _tables.aliases.Get(it.CurrentKey());
         if ((alias == nullptr) || ((*alias)() == nullptr)) continue;
         found = true;
         const status_t ret = AddValues(*(*alias)(), results, budget, name);
         if (ret.IsError()) return ret;
      }
   if (extraNames.IsEmpty()) return B_NO_ERROR;

   // The extra names are indexed once per resolution (each folded and entered), then looked up.
   const uint64 size = extraNames.GetNumItems();
   uint64 cost = AliasEntryCost(name, size);
   if (_extraNameIndexSource != &extraNames)
      for (auto it = extraNames.GetIterator(); it.HasCurrent(); it++)
         cost += AliasReadCost(it.CurrentKey()) + AliasEntryCost(it.CurrentKey(), size);
   if (!_meter.Pay(cost, budget, name)) return B_ALIAS_RESOLUTION_LIMIT;
   const Hashtable<String, Queue<String>>* extraIndex = GetExtraNameIndex(extraNames);
   if (extraIndex == nullptr) return B_OUT_OF_MEMORY;
   if (const Queue<String>* names = extraIndex->Get(key))
      for (const String& extra : *names)
      {
         found = true;
         const status_t ret = AddExtra(extra, results, budget, name);
         if (ret.IsError()) return ret;
      }
   return B_NO_ERROR;
}

bool AliasWalk::Compare(const StringMatcher& matcher, const String& text, uint64 perName, bool& matched,
                        AliasResolutionBudget& budget, const String& name)
{
   // The most a comparison may cost is afforded first, and what it counted is paid: the engine counts that most
   // (its work per byte is its program's size), the plain path the steps it took, each at its own rate.
   const uint64 rate = (matcher.GetProgramSize() > 0) ? ALIAS_STEPS_PER_MATCH_WORK : ALIAS_STEPS_PER_PLAIN_MATCH_STEP;
   const uint64 most =
       AliasCompareCost(perName, (static_cast<uint64>(text.Length()) + 1) * matcher.GetMatchWork(), rate);
   if (most > budget.GetLeft()) return _meter.Pay(most, budget, name); // refused
   uint64 counted = 0;
   matched = matcher.Match(text.Cstr(), counted);
   _meter.matchSteps += counted;
   return _meter.Pay(std::min(AliasCompareCost(perName, counted, rate), most), budget, name);
}

status_t AliasWalk::StepWildcard(const String& name, Hashtable<String, Void>& results,
                                 const Hashtable<String, Void>& extraNames, AliasResolutionBudget& budget,
                                 AliasPatternCache* optPatternCache, bool& found)
{
   // A wildcard name is compared with the aliases that may match it once per call when the caller keeps a cache
   // (looked up there by the name, and entered under it; the aliases it matched are kept there), and with every
   // extra name; its matcher is compiled once per call while the cache has room for it, and compiling is paid for as
   // it is done.
   _meter.patternWalks++;
   const uint64 entry = AliasEntryCost(name, TablesSize(results));
   if ((optPatternCache) && (!_meter.Pay(entry, budget, name))) return B_ALIAS_RESOLUTION_LIMIT;
   CachedAliasPattern* kept = optPatternCache ? optPatternCache->Get(name) : nullptr;
   ConstRef<StringMatcher> matcher = kept ? kept->matcher : ConstRef<StringMatcher>();
   const bool needsMatcher = (kept == nullptr) || (!kept->aliasesCompared) || (extraNames.HasItems());
   if ((needsMatcher) && (matcher() == nullptr))
   {
      if (!_meter.Pay(entry, budget, name)) return B_ALIAS_RESOLUTION_LIMIT;
      Ref<StringMatcher> compiled = GetStringMatcherFromPool();
      if (compiled() == nullptr) return B_OUT_OF_MEMORY;
      (void)compiled()->SetPattern(name, true, true); // a pattern that does not compile matches nothing
      _meter.patternCompiles++;
      if (!_meter.Pay(ALIAS_STEPS_PER_COMPILE_WORK * static_cast<uint64>(compiled()->GetCompileWork()), budget, name))
         return B_ALIAS_RESOLUTION_LIMIT;
      matcher = compiled;
      if ((optPatternCache) && (kept))
         optPatternCache->KeepMatcher(*kept, matcher);
      else if (optPatternCache)
      {
         if (!_meter.Pay(entry, budget, name)) return B_ALIAS_RESOLUTION_LIMIT;
         kept = optPatternCache->Put(name, matcher);
         if (kept == nullptr) return B_OUT_OF_MEMORY;
      }
   }
   CachedAliasPattern once; // what the walk finds when the caller keeps no cache
   if (kept == nullptr) kept = &once;
   const bool compared = !kept->aliasesCompared;
   if (compared)
   {
      const status_t ret = CompareWithAliases(*matcher(), name, *kept, budget);
      if (ret.IsError()) return ret;
   }
   for (const int32 id : kept->matchedAliasIds)
   {
      const Ref<CoreAlias>* alias = _tables.aliases.Get(id);
      if ((alias == nullptr) || ((*alias)() == nullptr)) continue;
      found = true;
      const status_t ret = AddValues(*(*alias)(), results, budget, name);
      if (ret.IsError()) return ret;
   }
   if ((compared) && (kept != &once)) optPatternCache->KeepMatches(*kept);
   const uint64 perExtra = AliasEntrySteps(extraNames.GetNumItems()) / 2;
   for (auto it = extraNames.GetIterator(); it.HasCurrent(); it++)
   {
      bool matched = false;
      if (!Compare(*matcher(), it.CurrentKey(), perExtra, matched, budget, name)) return B_ALIAS_RESOLUTION_LIMIT;
      if (!matched) continue;
      found = true;
      const status_t ret = AddExtra(it.CurrentKey(), results, budget, name);
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

status_t AliasWalk::CompareWithAliases(const StringMatcher& matcher, const String& name, CachedAliasPattern& kept,
                                       AliasResolutionBudget& budget)
{
   kept.matchedAliasIds.Clear();
   const uint32 numAliases = _tables.aliases.GetNumItems();
   const uint64 perAlias = AliasEntrySteps(numAliases);
   auto compareAlias = [&](int32 id, const CoreAlias& alias, uint64 perName) -> status_t
   {
      bool matched = false;
      if (!Compare(matcher, alias.GetName(), perName, matched, budget, name)) return B_ALIAS_RESOLUTION_LIMIT;
      return ((matched) && (kept.matchedAliasIds.AddTail(id).IsError())) ? B_OUT_OF_MEMORY : B_NO_ERROR;
   };

   // The name is read for its literal prefixes, each made a text of its own.
   Queue<String> prefixes;
   if (!_meter.Pay(2 * AliasReadCost(name), budget, name)) return B_ALIAS_RESOLUTION_LIMIT;
   if (!GetAliasPatternPrefixes(name, prefixes))
   {
      // No prefix: every alias may match, each reached in the table's order for half an entry of it.
      for (auto it = _tables.aliases.GetIterator(); it.HasCurrent(); it++)
      {
         const status_t ret = compareAlias(it.CurrentKey(), *it.CurrentValue()(), perAlias / 2);
         if (ret.IsError()) return ret;
      }
      kept.aliasesCompared = true;
      return B_NO_ERROR;
   }

   // Only the aliases whose names begin with a prefix: each prefix found by a binary search of the wildcard index,
   // its aliases read in a run (each name up to the prefix's length), all of them put in the table's order, and each
   // compared (found by its id). As many are gathered as the budget could compare at least; more would be refused
   // anyway.
   const uint64 searchSteps = _tables.wildcards.GetSearchDepth() + 1; // and the entry that ends the run
   const uint64 leastPerCandidate = ALIAS_STEPS_PER_COMPARISON + 2 * perAlias;
   Queue<AliasCandidate> candidates;
   for (const String& prefix : prefixes)
   {
      if (!_meter.Pay(AliasEntryCost(prefix, prefixes.GetNumItems()) + searchSteps * AliasReadCost(prefix), budget,
                      name))
         return B_ALIAS_RESOLUTION_LIMIT;
      const uint64 perCandidate = perAlias + AliasReadCost(prefix);
      bool more = false;
      const uint64 most = budget.GetLeft() / (leastPerCandidate + AliasReadCost(prefix));
      const uint32 before = candidates.GetNumItems();
      if (_tables.wildcards.Collect(prefix, static_cast<uint32>(std::min<uint64>(most, UINT32_MAX)), candidates, more)
              .IsError())
         return B_OUT_OF_MEMORY;
      if (more)
      {
         (void)_meter.Refuse(budget, name);
         return B_ALIAS_RESOLUTION_LIMIT;
      }
      if (!_meter.Pay(perCandidate * (candidates.GetNumItems() - before), budget, name))
         return B_ALIAS_RESOLUTION_LIMIT;
   }
   const uint64 numCandidates = candidates.GetNumItems();
   if (!_meter.Pay(AliasSortCost(numCandidates), budget, name)) return B_ALIAS_RESOLUTION_LIMIT;
   candidates.Sort(CandidateOrder());
   for (uint32 i = 0; i < candidates.GetNumItems(); i++)
   {
      if ((i > 0) && (candidates[i].order == candidates[i - 1].order)) continue; // named by two prefixes
      const Ref<CoreAlias>* alias = _tables.aliases.Get(candidates[i].id);
      if ((alias == nullptr) || ((*alias)() == nullptr)) continue;
      const status_t ret = compareAlias(candidates[i].id, *(*alias)(), perAlias);
      if (ret.IsError()) return ret;
   }
   kept.aliasesCompared = true;
   return B_NO_ERROR;
}

} // namespace qorvcommon
