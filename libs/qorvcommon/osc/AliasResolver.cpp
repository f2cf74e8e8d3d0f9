#include "qorvcommon/osc/AliasResolver.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "corvid/regex/StringMatcher.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/norm/NumberConversions.h"
#include "qorvcommon/osc/AliasPatternCache.h"

using namespace corvid;

namespace qorvcommon
{

const String ALIAS_RESOLVER_STARTUP_TAG("startup");

namespace
{
const Hashtable<String, Void> _emptyTable;

/** Longer texts first; texts of equal length in ascending byte order. */
class LongestKeysFirstCompareFunctor
{
public:
   int Compare(const String& a, const String& b, void*) const
   {
      if (a.Length() != b.Length()) return (a.Length() > b.Length()) ? -1 : 1;
      return a.CompareTo(b);
   }
};

String JoinKeys(const Hashtable<String, Void>& table)
{
   String ret;
   for (auto it = table.GetIterator(); it.HasCurrent(); it++)
   {
      if (ret.HasChars()) ret += ',';
      ret += it.CurrentKey();
   }
   return ret;
}

bool IsEnabled(const CoreAlias& alias)
{
   return alias.GetPermissionBits().IsBitSet(DB_PERMISSION_BIT_ENABLED);
}

/** Whether the matcher of the name (simple mode, letters in either case) accepts exactly the texts that equal the
 *  name but for the case of ASCII letters: the name holds no character that the wildcard syntax, or the expression
 *  it becomes, reads as more than itself. */
bool IsPlainAliasName(const String& name)
{
   static const auto special = []
   {
      std::array<bool, 256> table{};
      for (const char* p = "*?,\\()[]{}^$|"; *p; p++) table[static_cast<uint8>(*p)] = true;
      return table;
   }();
   const char* s = name.Cstr();
   if ((s[0] == '~') || (s[0] == '<') || (s[0] == '`')) return false;
   for (const char* p = s; *p; p++)
      if (special[static_cast<uint8>(*p)]) return false;
   return true;
}

/** The key under which a name is looked up: its text up to any NUL (as the matcher reads it), ASCII letters in
 *  lower case. */
String FoldedAliasName(const String& name)
{
   String ret;
   const char* s = name.Cstr();
   if (ret.EnsureBufferSize(static_cast<uint32>(strlen(s)) + 1).IsError()) return ret;
   for (const char* p = s; *p; p++) ret += ((*p >= 'A') && (*p <= 'Z')) ? static_cast<char>(*p - 'A' + 'a') : *p;
   return ret;
}

/** What reading n bytes once costs in resolution steps (the terminating byte too). */
uint64 Bytes(uint64 n)
{
   return ALIAS_STEPS_PER_BYTE * (n + 1);
}

/** What reading a name or value once costs. */
uint64 Read(const String& text)
{
   return Bytes(text.Length());
}

/** What entering a name or value in a table of tableSize names (or looking it up there, dropping it, copying it out)
 *  costs. */
uint64 Entry(const String& text, uint64 tableSize = 0)
{
   return Read(text) + AliasEntrySteps(tableSize);
}

/** The keys joined by ',' (JoinKeys): their bytes, and the text made. */
uint64 JoinedTouch(const Hashtable<String, Void>& table)
{
   uint64 ret = ALIAS_STEPS_PER_ENTRY;
   for (auto it = table.GetIterator(); it.HasCurrent(); it++) ret += Read(it.CurrentKey());
   return ret;
}

/** What a comparison with a matcher costs that counted the given steps (StringMatcher::Match()) at the given rate;
 *  saturated, so that no product wraps. */
uint64 CompareCost(uint64 perName, uint64 matchSteps, uint64 rate)
{
   if ((matchSteps > 0) && (matchSteps > (UINT64_MAX / 2) / rate)) return UINT64_MAX;
   return perName + rate * matchSteps;
}

/** Whether tokens of the name may overlap in a text: it holds a '$', or a NUL (the text is read up to its first). */
bool MayOverlap(const String& name)
{
   return strcspn(name.Cstr(), "$") != name.Length();
}

/** The name as a log line shows it: a long one cut after 64 bytes (at the start of a character), with its length. */
String LoggedName(const String& name)
{
   constexpr uint32 shown = 64;
   if (name.Length() <= shown + 16) return name;
   uint32 cut = shown;
   while ((cut > 0) && ((static_cast<uint8>(name[cut]) & 0xC0) == 0x80)) cut--; // a continuation byte
   return name.Substring(0, cut) + String("... (%1 bytes)").Arg(name.Length());
}

/** Refuses what is left: the budget is spent, and its first refusal is logged, naming what was being resolved. */
[[gnu::noinline, gnu::cold]] bool Refuse(uint64& left, const String& name, const char* what, uint64 limit)
{
   if (left > 0)
      LogTime(LOG_LEVEL_ERRORS, "AliasResolver:  resolving [%s] takes more than %llu %s; refused\n",
              LoggedName(name).Cstr(), static_cast<unsigned long long>(limit), what);
   left = 0;
   return false;
}

/** Takes the cost from what is left, or refuses. */
inline bool Pay(uint64 cost, uint64& left, const String& name, const char* what, uint64 limit)
{
   if (cost > left) return Refuse(left, name, what, limit);
   left -= cost;
   return true;
}
} // namespace

status_t AliasResolver::IndexAlias(int32 id, const CoreAlias& alias)
{
   const String& name = alias.GetName();
   _numIndexSteps += 3 * Entry(name, _nameIndex.GetNumItems()) + 2 * Read(name);
   uint32* count = _exactNames.GetOrPut(name, 0);
   uint32* lengthCount = _nameLengths.GetOrPut(name.Length(), 0);
   Hashtable<int32, Void>* ids = _nameIndex.GetOrPut(FoldedAliasName(name));
   if ((count == nullptr) || (lengthCount == nullptr) || (ids == nullptr) || (ids->Put(id, Void()).IsError()))
      return B_OUT_OF_MEMORY;
   (*count)++;
   (*lengthCount)++;
   if (MayOverlap(name)) _numDollarNames++;
   return B_NO_ERROR;
}

void AliasResolver::UnindexAlias(int32 id, const CoreAlias& alias)
{
   // Only aliases that were indexed leave it (the table and the index change together), so every count is found.
   const String& name = alias.GetName();
   _numIndexSteps += 3 * Entry(name, _nameIndex.GetNumItems()) + 2 * Read(name);
   uint32* count = _exactNames.Get(name);
   if ((count != nullptr) && (--(*count) == 0)) (void)_exactNames.Remove(name);
   uint32* lengthCount = _nameLengths.Get(name.Length());
   if ((lengthCount != nullptr) && (--(*lengthCount) == 0)) (void)_nameLengths.Remove(name.Length());
   if (MayOverlap(name)) _numDollarNames--;
   const String key = FoldedAliasName(name);
   // The ids of one folded name are a table too: however many aliases share a name, a removal costs one look-up.
   Hashtable<int32, Void>* ids = _nameIndex.Get(key);
   if (ids == nullptr) return;
   (void)ids->Remove(id);
   if (ids->IsEmpty()) (void)_nameIndex.Remove(key);
}

void AliasResolver::SetIndexFailed()
{
   CORVID_WARN_OUT_OF_MEMORY;
   ClearIndex();
   _indexFailed = true;
}

void AliasResolver::RebuildIndex()
{
   ClearIndex();
   for (auto it = _aliases.GetIterator(); it.HasCurrent(); it++)
      if (IndexAlias(it.CurrentKey(), *it.CurrentValue()()).IsError())
      {
         SetIndexFailed();
         return;
      }
}

void AliasResolver::ClearIndex()
{
   _nameIndex.Clear();
   _exactNames.Clear();
   _nameLengths.Clear();
   _numDollarNames = 0;
   _indexFailed = false;
}

bool AliasResolver::PaySteps(uint64 cost, AliasResolutionBudget& budget, const String& name) const
{
   if (!Pay(cost, budget.steps, name, "steps", _stepsPerCall)) return false;
   _numResolutionSteps += cost;
   return true;
}

AliasResolver::AliasResolver(IAutomationUpdateGateway* optGateway, IAliasesChangedTarget* optTarget)
    : IAutomationSubscriber(optGateway), _subscriptionPath(String("default/msetup/venues/%1/ipaliases/").Arg(10000)),
      _target(optTarget)
{
}

AliasResolver::~AliasResolver()
{
   _aliases.Clear();
   _disabledAliases.Clear();
}

status_t AliasResolver::Start()
{
   IAutomationUpdateGateway* gw = GetAutomationGateway();
   const status_t ret = gw->AddAutomationSubscription(_subscriptionPath + "*", ConstRef<QueryFilter>(), this, false);
   if (ret.IsError()) return ret;
   _startRequested = true;
   return gw->IsConnected() ? gw->PingServer(ALIAS_RESOLVER_STARTUP_TAG, false, this) : B_NO_ERROR;
}

void AliasResolver::AutomationEntryUpdated(const String& path, const MessageRef& optArchive)
{
   if (!path.StartsWith(_subscriptionPath)) return;

   const int32 slash = path.LastIndexOf('/');
   const int32 id = ParseLeadingInt32(path.Cstr() + slash + 1);

   (void)_disabledAliases.Remove(id);
   Ref<CoreAlias> alias;
   if (_aliases.Remove(id, alias).IsOK())
   {
      _aliasesChanged = true;
      if ((!_indexFailed) && (alias() != nullptr)) UnindexAlias(id, *alias());
   }
   if (_indexFailed) RebuildIndex(); // the alias's update pays for the index it could not keep before
   if (optArchive() == nullptr) return;

   if (alias() == nullptr)
   {
      alias.SetRef(newnothrow CoreAlias);
      if (alias() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return;
      }
   }
   const status_t ret = alias()->SetFromArchive(*optArchive());
   if (ret.IsError())
   {
      LogTime(LOG_LEVEL_ERRORS,
              "AliasResolver::AutomationEntryUpdated(%s):  Couldn't set CoreAlias from archive!  [%s]\n", path.Cstr(),
              ret());
      optArchive()->PrintToStream();
      return;
   }
   if (IsEnabled(*alias()))
   {
      if (_aliases.Put(id, alias).IsOK())
      {
         _aliasesChanged = true;
         if ((!_indexFailed) && (IndexAlias(id, *alias()).IsError())) SetIndexFailed();
      }
   }
   else
      (void)_disabledAliases.Put(id, alias);
}

void AliasResolver::AutomationUpdateBatchEnding()
{
   FlushTargetNotification();
}

void AliasResolver::FlushTargetNotification()
{
   if (!_aliasesChanged) return;
   _aliasesChanged = false;
   if (_target) _target->AliasesChanged();
}

void AliasResolver::AutomationGatewayConnectionStateChanged()
{
   _disabledAliases.Clear();
   ClearIndex();
   if (_aliases.HasItems())
   {
      // The target still holds expansions of the dropped aliases: it must hear of their loss.
      _aliases.Clear();
      _aliasesChanged = true;
      FlushTargetNotification();
   }
   _startupPongReceived = false;
   IAutomationUpdateGateway* gw = GetAutomationGateway();
   if (gw->IsConnected()) (void)gw->PingServer(ALIAS_RESOLVER_STARTUP_TAG, false, this);
}

void AliasResolver::ServerPonged(const String& tag)
{
   if (tag == ALIAS_RESOLVER_STARTUP_TAG) _startupPongReceived = true;
}

const Hashtable<String, Queue<String>>*
AliasResolver::GetExtraNameIndex(const Hashtable<String, Void>& extraNames) const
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

status_t AliasResolver::ExpandAlias(const String& name, Hashtable<String, Void>& results,
                                    const Hashtable<String, Void>& extraNames) const
{
   // A step on its own: the extra names are indexed afresh, as the caller may have changed them since the last.
   _extraNameIndexSource = nullptr;
   AliasResolutionBudget budget{_stepsPerCall};
   return ExpandAliasAux(name, results, extraNames, budget, nullptr);
}

status_t AliasResolver::ExpandAliasAux(const String& name, Hashtable<String, Void>& results,
                                       const Hashtable<String, Void>& extraNames, AliasResolutionBudget& budget,
                                       AliasPatternCache* optPatternCache) const
{
   // Every step is paid for before it is taken, by the kinds of work it does (Read(), Entry()): here the name's
   // look-up in the visited names, and then its removal from the pending ones or its entry among the visited.
   // An entry's cost grows with the tables of the resolution, which a large one makes outgrow the caches.
   auto tablesSize = [&] { return _pendingNames.GetNumItems() + _visitedNames.GetNumItems() + results.GetNumItems(); };
   const uint64 entry = Entry(name, tablesSize()), read = Read(name);
   auto spend = [&](uint64 steps) { return PaySteps(steps, budget, name); };
   if (_indexFailed) return B_OUT_OF_MEMORY;
   if (!spend(2 * entry)) return B_ALIAS_RESOLUTION_LIMIT;
   if (_visitedNames.ContainsKey(name))
   {
      (void)_pendingNames.Remove(name);
      return B_NO_ERROR;
   }
   if (_visitedNames.Put(name, Void()).IsError()) return B_OUT_OF_MEMORY;

   // An alias found: its look-up by id, and each of its values entered among the pending names.
   auto addValues = [&](const CoreAlias& alias) -> status_t
   {
      const Queue<String>& values = alias.GetValues();
      const uint64 size = tablesSize() + values.GetNumItems();
      uint64 cost = AliasEntrySteps(_aliases.GetNumItems()); // looked up by its id
      for (const String& v : values) cost += Entry(v, size);
      if (!spend(cost)) return B_ALIAS_RESOLUTION_LIMIT;
      for (const String& v : values)
         if (_pendingNames.Put(v, Void()).IsError()) return B_OUT_OF_MEMORY;
      return B_NO_ERROR;
   };
   // An extra name found: handed on into the results.
   auto addExtra = [&](const String& extra) -> status_t
   {
      if (!spend(Entry(extra, tablesSize()))) return B_ALIAS_RESOLUTION_LIMIT;
      return results.Put(extra, Void()).IsOK() ? B_NO_ERROR : B_OUT_OF_MEMORY;
   };

   bool found = false;
   if (!spend(read)) return B_ALIAS_RESOLUTION_LIMIT; // read for wildcard characters
   if (IsPlainAliasName(name))
   {
      // Only the aliases and extra names equal to it but for letter case can match: they are looked up, by the name
      // folded to lower case, in the index that the table's changes keep.
      if (!spend(2 * read + AliasEntrySteps(_nameIndex.GetNumItems()))) return B_ALIAS_RESOLUTION_LIMIT;
      const String key = FoldedAliasName(name);
      if (const Hashtable<int32, Void>* ids = _nameIndex.Get(key))
         for (auto it = ids->GetIterator(); it.HasCurrent(); it++)
         {
            const Ref<CoreAlias>* alias = _aliases.Get(it.CurrentKey());
            if ((alias == nullptr) || ((*alias)() == nullptr)) continue;
            found = true;
            const status_t ret = addValues(*(*alias)());
            if (ret.IsError()) return ret;
         }
      if (extraNames.HasItems())
      {
         // The extra names are indexed once per resolution (each folded and entered), then looked up.
         const uint64 size = extraNames.GetNumItems();
         uint64 cost = Entry(name, size);
         if (_extraNameIndexSource != &extraNames)
            for (auto it = extraNames.GetIterator(); it.HasCurrent(); it++)
               cost += Read(it.CurrentKey()) + Entry(it.CurrentKey(), size);
         if (!spend(cost)) return B_ALIAS_RESOLUTION_LIMIT;
         const Hashtable<String, Queue<String>>* extraIndex = GetExtraNameIndex(extraNames);
         if (extraIndex == nullptr) return B_OUT_OF_MEMORY;
         if (const Queue<String>* names = extraIndex->Get(key))
            for (const String& extra : *names)
            {
               found = true;
               const status_t ret = addExtra(extra);
               if (ret.IsError()) return ret;
            }
      }
   }
   else
   {
      // A wildcard name is compared with every alias and extra name (once per resolution: the visited names), by a
      // matcher compiled once per line when the caller keeps a cache (looked up there by the name, and entered under
      // it); compiling it is paid for as it is done. A comparison touches the alias or extra name and costs up to
      // its length times the matcher's work: both are paid for, and a kept matcher remembers the aliases it matched,
      // so that a line compares it with them once.
      _numPatternWalks++;
      CachedAliasPattern once; // holds the matcher when the caller keeps none, or has no room for it
      if ((optPatternCache) && (!spend(entry))) return B_ALIAS_RESOLUTION_LIMIT;
      CachedAliasPattern* kept = optPatternCache ? optPatternCache->Get(name) : nullptr;
      if (kept == nullptr)
      {
         if (!spend(entry)) return B_ALIAS_RESOLUTION_LIMIT;
         Ref<StringMatcher> compiled = GetStringMatcherFromPool();
         if (compiled() == nullptr) return B_OUT_OF_MEMORY;
         (void)compiled()->SetPattern(name, true, true); // a pattern that does not compile matches nothing
         _numPatternCompiles++;
         if (!spend(ALIAS_STEPS_PER_COMPILE_WORK * static_cast<uint64>(compiled()->GetCompileWork())))
            return B_ALIAS_RESOLUTION_LIMIT;
         if ((optPatternCache) && (optPatternCache->HasRoom()) && (!spend(entry))) return B_ALIAS_RESOLUTION_LIMIT;
         if (optPatternCache) kept = optPatternCache->Put(name, compiled);
         if (kept == nullptr)
         {
            once.matcher = compiled;
            kept = &once;
         }
      }
      const StringMatcher& matcher = *kept->matcher();
      // The most a comparison may cost is afforded first, and what it counted is paid: the engine counts that most
      // (its work per byte is its program's size), the plain path the steps it took, each at its own rate.
      const uint64 matchWork = matcher.GetMatchWork();
      const uint64 rate =
          (matcher.GetProgramSize() > 0) ? ALIAS_STEPS_PER_MATCH_WORK : ALIAS_STEPS_PER_PLAIN_MATCH_STEP;
      // Reaching each name costs half an entry of its table (a large one is walked out of the caches).
      const uint64 perAlias = AliasEntrySteps(_aliases.GetNumItems()) / 2;
      const uint64 perExtra = AliasEntrySteps(extraNames.GetNumItems()) / 2;
      auto compare = [&](const String& text, uint64 perName, bool& matched) -> bool
      {
         const uint64 most = CompareCost(perName, (static_cast<uint64>(text.Length()) + 1) * matchWork, rate);
         if (most > budget.steps) return spend(most); // refused
         uint64 counted = 0;
         matched = matcher.Match(text.Cstr(), counted);
         _numMatchSteps += counted;
         return spend(std::min(CompareCost(perName, counted, rate), most));
      };
      if (!kept->aliasesCompared)
      {
         kept->matchedAliasIds.Clear();
         for (auto it = _aliases.GetIterator(); it.HasCurrent(); it++)
         {
            bool matched = false;
            if (!compare(it.CurrentValue()()->GetName(), perAlias, matched)) return B_ALIAS_RESOLUTION_LIMIT;
            if ((matched) && (kept->matchedAliasIds.AddTail(it.CurrentKey()).IsError())) return B_OUT_OF_MEMORY;
         }
         kept->aliasesCompared = true;
      }
      for (const int32 id : kept->matchedAliasIds)
      {
         const Ref<CoreAlias>* alias = _aliases.Get(id);
         if ((alias == nullptr) || ((*alias)() == nullptr)) continue;
         found = true;
         const status_t ret = addValues(*(*alias)());
         if (ret.IsError()) return ret;
      }
      for (auto it = extraNames.GetIterator(); it.HasCurrent(); it++)
      {
         bool matched = false;
         if (!compare(it.CurrentKey(), perExtra, matched)) return B_ALIAS_RESOLUTION_LIMIT;
         if (!matched) continue;
         found = true;
         const status_t ret = addExtra(it.CurrentKey());
         if (ret.IsError()) return ret;
      }
   }

   // Its removal from the pending names and, when it matched nothing, its entry among the results.
   if (!spend(found ? entry : 2 * entry)) return B_ALIAS_RESOLUTION_LIMIT;
   if (found) return _pendingNames.Remove(name);
   (void)_pendingNames.Remove(name);
   return results.Put(name, Void()).IsOK() ? B_NO_ERROR : B_OUT_OF_MEMORY;
}

void AliasResolver::CleanupTemporaryState() const
{
   _visitedNames.Clear();
   _pendingNames.Clear();
   _extraNameIndex.Clear();
   _extraNameIndexSource = nullptr;
}

status_t AliasResolver::ResolveAddressesFromString(const String& name, Hashtable<String, Void>& results) const
{
   return ResolveAddressesFromString(_emptyTable, name, results);
}

status_t AliasResolver::ResolveAddressesFromString(const Hashtable<String, Void>& extraNames, const String& name,
                                                   Hashtable<String, Void>& results) const
{
   AliasResolutionBudget budget{_stepsPerCall};
   return ResolveAddressesFromString(extraNames, name, results, budget);
}

status_t AliasResolver::ResolveAddressesFromString(const Hashtable<String, Void>& extraNames, const String& name,
                                                   Hashtable<String, Void>& results, AliasResolutionBudget& budget,
                                                   AliasPatternCache* optPatternCache) const
{
   // The name is entered among the pending names, and each pending name is copied out for its step: paid for as
   // the steps are.
   status_t ret = PaySteps(Entry(name, results.GetNumItems()), budget, name) ? B_NO_ERROR : B_ALIAS_RESOLUTION_LIMIT;
   if (ret.IsOK()) ret = _pendingNames.Put(name, Void()).IsOK() ? B_NO_ERROR : B_OUT_OF_MEMORY;
   if (ret.IsOK()) ret = ExpandAliasAux(name, results, extraNames, budget, optPatternCache);
   while ((ret.IsOK()) && (_pendingNames.HasItems()))
   {
      for (auto it = _pendingNames.GetIterator(); (ret.IsOK()) && (it.HasCurrent()); it++)
      {
         const uint64 size = _pendingNames.GetNumItems() + _visitedNames.GetNumItems() + results.GetNumItems();
         if (!PaySteps(Entry(it.CurrentKey(), size), budget, it.CurrentKey()))
         {
            ret = B_ALIAS_RESOLUTION_LIMIT;
            break;
         }
         const String next = it.CurrentKey(); // the step removes it from the table
         ret = ExpandAliasAux(next, results, extraNames, budget, optPatternCache);
      }
   }
   CleanupTemporaryState();
   return ret;
}

status_t AliasResolver::ResolveAddressesFromStringList(const Hashtable<String, Void>& extraNames, const String& text,
                                                       Hashtable<String, Void>& results) const
{
   AliasResolutionBudget budget{_stepsPerCall};
   return ResolveListWithBudget(extraNames, text, results, budget);
}

status_t AliasResolver::ResolveListWithBudget(const Hashtable<String, Void>& extraNames, const String& text,
                                              Hashtable<String, Void>& results, AliasResolutionBudget& budget) const
{
   int32 start = 0;
   while (start >= 0)
   {
      const int32 semi = text.IndexOf(';', static_cast<uint32>(start));
      const uint32 end = (semi >= 0) ? static_cast<uint32>(semi) : text.Length();
      // The piece is read up to its ';', copied out and trimmed.
      if (!PaySteps(3 * Bytes(end - static_cast<uint32>(start)) + ALIAS_STEPS_PER_ENTRY, budget, text))
         return B_ALIAS_RESOLUTION_LIMIT;
      const String piece = text.Substring(static_cast<uint32>(start), end).Trim();
      start = (semi >= 0) ? semi + 1 : -1;
      if (piece.IsEmpty()) continue;
      const status_t ret = ResolveAddressesFromString(extraNames, piece, results, budget);
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

String AliasResolver::ExpandAliasesInString(const String& text, status_t* optRetStatus) const
{
   return ExpandAliasesInString(_emptyTable, text, optRetStatus);
}

String AliasResolver::ExpandAliasesInString(const Hashtable<String, Void>& extraNames, const String& text,
                                            status_t* optRetStatus) const
{
   status_t unused;
   status_t& status = optRetStatus ? *optRetStatus : unused;
   status = B_NO_ERROR;
   if ((_aliases.IsEmpty()) || (text.IsEmpty()) || (text.IndexOf('$') < 0)) return text;
   auto asItWas = [&](status_t why)
   {
      status = why;
      return text;
   };
   if (_indexFailed) return asItWas(B_OUT_OF_MEMORY);

   // One budget and one pattern cache for the whole text: reading the text, resolving the names found and writing
   // the result all pay from it, and a text whose work would go beyond it comes back as it was. A name holding a '$'
   // (or a NUL) lets tokens that start at different places overlap; such a table takes the replacement-table path
   // below, which settles every overlap.
   AliasResolutionBudget budget{_stepsPerCall};
   AliasPatternCache patternCache;
   if (_numDollarNames > 0) return ExpandAliasesByReplacementTable(extraNames, text, budget, patternCache, status);

   // One pass over the text: at each '$', every piece that follows it up to the next '$' and is as long as some name
   // is copied into a key and looked up among the names (no name holds a '$', so tokens starting at different places
   // never overlap). A NUL ends what tokens are looked for in. The names found are numbered in the order found.
   const char* const buf = text.Cstr();
   const uint32 length = static_cast<uint32>(strlen(buf));
   if (!PaySteps(Bytes(length), budget, text)) return asItWas(B_ALIAS_RESOLUTION_LIMIT);
   const uint64 perPlace = ALIAS_STEPS_PER_BYTE * 4 * (1 + static_cast<uint64>(_nameLengths.GetNumItems()));
   Queue<uint32> matchStarts, matchNames; // where each token found starts, and its name's number
   Queue<String> names;                   // the names found
   Hashtable<String, uint32> numbers;     // each name's number
   String key;
   for (const char* at = static_cast<const char*>(memchr(buf, '$', length)); at != nullptr;)
   {
      const uint32 pos = static_cast<uint32>(at - buf);
      const char* const next = static_cast<const char*>(memchr(at + 1, '$', length - pos - 1));
      const uint32 room = static_cast<uint32>((next ? next : buf + length) - at) - 1;
      if (!PaySteps(perPlace, budget, text)) return asItWas(B_ALIAS_RESOLUTION_LIMIT);
      for (auto it = _nameLengths.GetIterator(); it.HasCurrent(); it++)
      {
         const uint32 n = it.CurrentKey();
         if (n > room) continue;
         if (!PaySteps(2 * Bytes(n) + AliasEntrySteps(_exactNames.GetNumItems()), budget, text))
            return asItWas(B_ALIAS_RESOLUTION_LIMIT);
         if (key.SetCstr(at + 1, n).IsError()) return asItWas(B_OUT_OF_MEMORY);
         if (!_exactNames.ContainsKey(key)) continue;
         const uint32 number = names.GetNumItems();
         const uint32* found = numbers.GetOrPut(key, number);
         if (found == nullptr) return asItWas(B_OUT_OF_MEMORY);
         if (*found == number)
         {
            if (!PaySteps(2 * Entry(key, names.GetNumItems()), budget, text)) return asItWas(B_ALIAS_RESOLUTION_LIMIT);
            if (names.AddTail(key).IsError()) return asItWas(B_OUT_OF_MEMORY);
         }
         if ((matchStarts.AddTail(pos).IsError()) || (matchNames.AddTail(*found).IsError()))
            return asItWas(B_OUT_OF_MEMORY);
      }
      at = next;
   }
   if (matchStarts.IsEmpty()) return text;

   // The names found, each resolved once.
   Queue<String> values;
   if (values.EnsureSize(names.GetNumItems(), true).IsError()) return asItWas(B_OUT_OF_MEMORY);
   Hashtable<String, Void> results;
   for (uint32 i = 0; i < names.GetNumItems(); i++)
   {
      const status_t ret = ResolveJoined(extraNames, names[i], results, budget, patternCache, values[i]);
      if (ret.IsError()) return asItWas(ret);
   }

   // At each place, the longest token found; a value that itself holds a '$' reference is left as it came back. The
   // places taken are gathered first, so that the result is reserved once.
   Queue<uint32> takenStarts, takenNames;
   uint64 newLength = text.Length();
   uint32 after = 0; // where the last token taken ends
   for (uint32 m = 0; m < matchStarts.GetNumItems();)
   {
      const uint32 pos = matchStarts[m];
      const uint32* best = nullptr;
      for (; (m < matchStarts.GetNumItems()) && (matchStarts[m] == pos); m++)
         if ((best == nullptr) || (names[matchNames[m]].Length() > names[*best].Length())) best = &matchNames[m];
      if ((best == nullptr) || (pos < after)) continue;
      if ((takenStarts.AddTail(pos).IsError()) || (takenNames.AddTail(*best).IsError()))
         return asItWas(B_OUT_OF_MEMORY);
      after = pos + 1 + names[*best].Length();
      newLength += values[*best].Length();
      newLength -= 1 + names[*best].Length();
   }

   // Every value is copied where its token stood: the text written is paid for too.
   String ret;
   if ((newLength >= UINT32_MAX) || (!PaySteps(Bytes(newLength), budget, text)))
      return asItWas(B_ALIAS_RESOLUTION_LIMIT);
   if (ret.EnsureBufferSize(static_cast<uint32>(newLength) + 1).IsError()) return asItWas(B_OUT_OF_MEMORY);
   uint32 copied = 0;
   for (uint32 t = 0; t < takenStarts.GetNumItems(); t++)
   {
      ret += text.Substring(copied, takenStarts[t]);
      ret += values[takenNames[t]];
      copied = takenStarts[t] + 1 + names[takenNames[t]].Length();
   }
   ret += text.Substring(copied);
   return ret;
}

String AliasResolver::ExpandAliasesByReplacementTable(const Hashtable<String, Void>& extraNames, const String& text,
                                                      AliasResolutionBudget& budget, AliasPatternCache& patternCache,
                                                      status_t& status) const
{
   // Each alias's token is made and the text searched for every place it occurs; a token found is resolved, and the
   // text searched for it again as it is written. The text written, at most: every place where a token occurs holds
   // its value (a place claimed by a longer token holds less). All of it paid for before it is done.
   Hashtable<String, String> replacements;
   Hashtable<String, Void> results;
   uint64 written = Read(text);
   for (auto it = _aliases.GetIterator(); it.HasCurrent(); it++)
   {
      const String& name = it.CurrentValue()()->GetName();
      if (!PaySteps(Entry(name) + Read(text), budget, text))
      {
         status = B_ALIAS_RESOLUTION_LIMIT;
         return text;
      }
      const String token = String("$") + name;
      uint64 places = 0;
      for (int32 at = text.IndexOf(token); at >= 0; at = text.IndexOf(token, static_cast<uint32>(at) + token.Length()))
         places++;
      if (places == 0) continue;
      String value;
      status = ResolveJoined(extraNames, name, results, budget, patternCache, value);
      if (status.IsError()) return text;
      written += places * Read(value) + Read(text);
      if (replacements.Put(token, std::move(value)).IsError())
      {
         status = B_OUT_OF_MEMORY;
         return text;
      }
   }
   if (!PaySteps(written, budget, text))
   {
      status = B_ALIAS_RESOLUTION_LIMIT;
      return text;
   }
   // One pass, longest token first where several start at one place: a value that itself holds a '$' reference is
   // left as it came back.
   replacements.SortEntriesByKey(LongestKeysFirstCompareFunctor());
   return text.WithReplacements(replacements);
}

status_t AliasResolver::ResolveJoined(const Hashtable<String, Void>& extraNames, const String& name,
                                      Hashtable<String, Void>& results, AliasResolutionBudget& budget,
                                      AliasPatternCache& patternCache, String& value) const
{
   results.Clear();
   const status_t ret = ResolveAddressesFromString(extraNames, name, results, budget, &patternCache);
   if (ret.IsError()) return ret;
   if (!PaySteps(JoinedTouch(results), budget, name)) return B_ALIAS_RESOLUTION_LIMIT;
   value = JoinKeys(results);
   return B_NO_ERROR;
}

status_t AliasResolver::GetEnvironmentVariablesForPythonScript(Hashtable<String, String>& variables) const
{
   return GetEnvironmentVariablesForPythonScript(variables, AliasResolutionBudget{_stepsPerCall});
}

status_t AliasResolver::GetEnvironmentVariablesForPythonScript(Hashtable<String, String>& variables,
                                                               const AliasResolutionBudget& total) const
{
   // Every variable is resolved within one resolution's budget, and all of them within the call's, so that a table
   // made to be costly still costs a bounded time. A variable that cannot be made fails the call: a script must not
   // run with some of its variables silently missing. The variables are gathered apart and handed over only once all
   // of them are made.
   if (_indexFailed) return B_OUT_OF_MEMORY;
   Hashtable<String, String> made;
   status_t ret = made.EnsureSize(_aliases.GetNumItems());
   if (ret.IsError()) return ret;
   Hashtable<String, Void> results;
   AliasResolutionBudget left = total;
   uint32 numHoldingEquals = 0;
   const String* firstHoldingEquals = nullptr;
   for (auto it = _aliases.GetIterator(); it.HasCurrent(); it++)
   {
      const String& name = it.CurrentValue()()->GetName();
      results.Clear();
      const AliasResolutionBudget own{std::min(left.steps, MAX_ALIAS_RESOLUTION_STEPS)};
      AliasResolutionBudget budget = own;
      // The name comes from the system's database; an '=' in it would make the script's environment entry name some
      // other variable. It is read for one (paid for); such names give no variable and are logged once, together.
      ret = PaySteps(Read(name), budget, name) ? B_NO_ERROR : B_ALIAS_RESOLUTION_LIMIT;
      if ((ret.IsOK()) && (name.IndexOf('=') >= 0))
      {
         if (numHoldingEquals++ == 0) firstHoldingEquals = &name;
      }
      else if (ret.IsOK())
         ret = ResolveListWithBudget(_emptyTable, name, results, budget);
      // The variable is made: its name and its values joined.
      if ((ret.IsOK()) && (results.HasItems()) &&
          (!PaySteps(Entry(name, made.GetNumItems()) + Bytes(6) + JoinedTouch(results), budget, name)))
         ret = B_ALIAS_RESOLUTION_LIMIT;
      left.steps -= own.steps - budget.steps;
      if (ret.IsError())
      {
         // Which budget ran out: the variable's own, or what was left of all the variables' (spent ones are 0).
         const bool pastTotal = (budget.steps == 0) && (own.steps < MAX_ALIAS_RESOLUTION_STEPS);
         if ((ret == B_ALIAS_RESOLUTION_LIMIT) && (pastTotal))
            LogTime(LOG_LEVEL_ERRORS,
                    "AliasResolver:  The script variable alias_%s is past the %llu steps that all the variables may "
                    "take; no variables given\n",
                    LoggedName(name).Cstr(), static_cast<unsigned long long>(total.steps));
         else
            LogTime(LOG_LEVEL_ERRORS,
                    "AliasResolver:  The script variable alias_%s cannot be made [%s]; no variables "
                    "given\n",
                    LoggedName(name).Cstr(), ret());
         return ret;
      }
      if ((results.HasItems()) && (made.Put(String("alias_") + name, JoinKeys(results)).IsError()))
         return B_OUT_OF_MEMORY;
   }
   if (numHoldingEquals > 0)
      LogTime(LOG_LEVEL_WARNINGS,
              "AliasResolver:  %u aliases give no script variable, as their names hold '=' (the first: [%s])\n",
              numHoldingEquals, LoggedName(*firstHoldingEquals).Cstr());

   if (variables.IsEmpty())
   {
      variables.SwapContents(made);
      return B_NO_ERROR;
   }
   return variables.Put(made); // room for all of them is made first: all are put, or none
}

bool AliasResolver::IsDisabledAliasName(const String& name) const
{
   for (auto it = _disabledAliases.GetIterator(); it.HasCurrent(); it++)
      if (it.CurrentValue()()->GetName() == name) return true;
   return false;
}

} // namespace qorvcommon
