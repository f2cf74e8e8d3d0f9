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

/** What touching a name or value once costs in resolution steps: its bytes, and one for the item. */
uint64 Touch(const String& text)
{
   return static_cast<uint64>(text.Length()) + 1;
}

/** What indexing the aliases by name costs: each name folded and entered. */
uint64 NameIndexTouch(const Hashtable<int32, Ref<CoreAlias>>& aliases)
{
   uint64 ret = 0;
   for (auto it = aliases.GetIterator(); it.HasCurrent(); it++) ret += 2 * Touch(it.CurrentValue()()->GetName());
   return ret;
}

/** The bytes of the keys joined by ',' (JoinKeys), and one. */
uint64 JoinedTouch(const Hashtable<String, Void>& table)
{
   uint64 ret = 1;
   for (auto it = table.GetIterator(); it.HasCurrent(); it++) ret += static_cast<uint64>(it.CurrentKey().Length()) + 1;
   return ret;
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

bool AliasResolver::PaySteps(uint64 cost, AliasResolutionBudget& budget, const String& name) const
{
   if (!Pay(cost, budget.steps, name, "steps", MAX_ALIAS_RESOLUTION_STEPS)) return false;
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
   AliasesTableChanged();

   const int32 slash = path.LastIndexOf('/');
   const int32 id = ParseLeadingInt32(path.Cstr() + slash + 1);

   (void)_disabledAliases.Remove(id);
   Ref<CoreAlias> alias;
   if (_aliases.Remove(id, alias).IsOK()) _aliasesChanged = true;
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
      if (_aliases.Put(id, alias).IsOK()) _aliasesChanged = true;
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
   AliasesTableChanged();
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

const Hashtable<String, Queue<int32>>* AliasResolver::GetNameIndex() const
{
   if (_nameIndexValid) return &_nameIndex;
   _nameIndex.Clear();
   for (auto it = _aliases.GetIterator(); it.HasCurrent(); it++)
   {
      Queue<int32>* ids = _nameIndex.GetOrPut(FoldedAliasName(it.CurrentValue()()->GetName()));
      if ((ids == nullptr) || (ids->AddTail(it.CurrentKey()).IsError()))
      {
         _nameIndex.Clear();
         return nullptr;
      }
   }
   _nameIndexValid = true;
   return &_nameIndex;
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
   AliasResolutionBudget budget;
   return ExpandAliasAux(name, results, extraNames, budget, nullptr);
}

status_t AliasResolver::ExpandAliasAux(const String& name, Hashtable<String, Void>& results,
                                       const Hashtable<String, Void>& extraNames, AliasResolutionBudget& budget,
                                       AliasPatternCache* optPatternCache) const
{
   // Every step is paid for before it is taken, in the bytes it touches (Touch()): here the name's look-up in the
   // visited names, and then its removal from the pending ones or its entry among the visited.
   const uint64 touch = Touch(name);
   auto spend = [&](uint64 steps) { return PaySteps(steps, budget, name); };
   if (!spend(2 * touch)) return B_ALIAS_RESOLUTION_LIMIT;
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
      uint64 cost = 1;
      for (const String& v : values) cost += Touch(v);
      if (!spend(cost)) return B_ALIAS_RESOLUTION_LIMIT;
      for (const String& v : values)
         if (_pendingNames.Put(v, Void()).IsError()) return B_OUT_OF_MEMORY;
      return B_NO_ERROR;
   };
   // An extra name found: handed on into the results.
   auto addExtra = [&](const String& extra) -> status_t
   {
      if (!spend(Touch(extra))) return B_ALIAS_RESOLUTION_LIMIT;
      return results.Put(extra, Void()).IsOK() ? B_NO_ERROR : B_OUT_OF_MEMORY;
   };

   bool found = false;
   if (!spend(touch)) return B_ALIAS_RESOLUTION_LIMIT; // read for wildcard characters
   if (IsPlainAliasName(name))
   {
      // Only the aliases and extra names equal to it but for letter case can match: they are looked up, by the name
      // folded to lower case. The index of the aliases is rebuilt after the table changed by the resolution that
      // needs it, which pays for that too.
      if (!spend(2 * touch + (_nameIndexValid ? 0 : NameIndexTouch(_aliases)))) return B_ALIAS_RESOLUTION_LIMIT;
      const Hashtable<String, Queue<int32>>* index = GetNameIndex();
      if (index == nullptr) return B_OUT_OF_MEMORY;
      const String key = FoldedAliasName(name);
      if (const Queue<int32>* ids = index->Get(key))
         for (const int32 id : *ids)
         {
            const Ref<CoreAlias>* alias = _aliases.Get(id);
            if ((alias == nullptr) || ((*alias)() == nullptr)) continue;
            found = true;
            const status_t ret = addValues(*(*alias)());
            if (ret.IsError()) return ret;
         }
      if (extraNames.HasItems())
      {
         // The extra names are indexed once per resolution (each folded and entered), then looked up.
         uint64 cost = touch;
         if (_extraNameIndexSource != &extraNames)
            for (auto it = extraNames.GetIterator(); it.HasCurrent(); it++) cost += 2 * Touch(it.CurrentKey());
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
      if ((optPatternCache) && (!spend(touch))) return B_ALIAS_RESOLUTION_LIMIT;
      CachedAliasPattern* kept = optPatternCache ? optPatternCache->Get(name) : nullptr;
      if (kept == nullptr)
      {
         if (!spend(touch)) return B_ALIAS_RESOLUTION_LIMIT;
         Ref<StringMatcher> compiled = GetStringMatcherFromPool();
         if (compiled() == nullptr) return B_OUT_OF_MEMORY;
         (void)compiled()->SetPattern(name, true, true); // a pattern that does not compile matches nothing
         _numPatternCompiles++;
         if (!spend(ALIAS_STEPS_PER_COMPILE_WORK * compiled()->GetCompileWork())) return B_ALIAS_RESOLUTION_LIMIT;
         if ((optPatternCache) && (optPatternCache->HasRoom()) && (!spend(touch))) return B_ALIAS_RESOLUTION_LIMIT;
         if (optPatternCache) kept = optPatternCache->Put(name, compiled);
         if (kept == nullptr)
         {
            once.matcher = compiled;
            kept = &once;
         }
      }
      const StringMatcher& matcher = *kept->matcher();
      auto compare = [&](const String& text, bool& matched) -> bool
      {
         const uint64 textTouch = Touch(text);
         if ((!spend(textTouch)) || (!Pay(textTouch * matcher.GetMatchWork(), budget.matchWork, name,
                                          "units of matching work", MAX_ALIAS_MATCH_WORK)))
            return false;
         matched = matcher.Match(text.Cstr(), _numMatchSteps);
         return true;
      };
      if (!kept->aliasesCompared)
      {
         kept->matchedAliasIds.Clear();
         for (auto it = _aliases.GetIterator(); it.HasCurrent(); it++)
         {
            bool matched = false;
            if (!compare(it.CurrentValue()()->GetName(), matched)) return B_ALIAS_RESOLUTION_LIMIT;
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
         if (!compare(it.CurrentKey(), matched)) return B_ALIAS_RESOLUTION_LIMIT;
         if (!matched) continue;
         found = true;
         const status_t ret = addExtra(it.CurrentKey());
         if (ret.IsError()) return ret;
      }
   }

   // Its removal from the pending names and, when it matched nothing, its entry among the results.
   if (!spend(found ? touch : 2 * touch)) return B_ALIAS_RESOLUTION_LIMIT;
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
   AliasResolutionBudget budget;
   return ResolveAddressesFromString(extraNames, name, results, budget);
}

status_t AliasResolver::ResolveAddressesFromString(const Hashtable<String, Void>& extraNames, const String& name,
                                                   Hashtable<String, Void>& results, AliasResolutionBudget& budget,
                                                   AliasPatternCache* optPatternCache) const
{
   // The name is entered among the pending names, and each pending name is copied out for its step: paid for as
   // the steps are.
   status_t ret = PaySteps(Touch(name), budget, name) ? B_NO_ERROR : B_ALIAS_RESOLUTION_LIMIT;
   if (ret.IsOK()) ret = _pendingNames.Put(name, Void()).IsOK() ? B_NO_ERROR : B_OUT_OF_MEMORY;
   if (ret.IsOK()) ret = ExpandAliasAux(name, results, extraNames, budget, optPatternCache);
   while ((ret.IsOK()) && (_pendingNames.HasItems()))
   {
      for (auto it = _pendingNames.GetIterator(); (ret.IsOK()) && (it.HasCurrent()); it++)
      {
         if (!PaySteps(Touch(it.CurrentKey()), budget, it.CurrentKey()))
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
   AliasResolutionBudget budget;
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
      if (!PaySteps(3 * (static_cast<uint64>(end - static_cast<uint32>(start)) + 1), budget, text))
         return B_ALIAS_RESOLUTION_LIMIT;
      const String piece = text.Substring(static_cast<uint32>(start), end).Trim();
      start = (semi >= 0) ? semi + 1 : -1;
      if (piece.IsEmpty()) continue;
      const status_t ret = ResolveAddressesFromString(extraNames, piece, results, budget);
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

String AliasResolver::ExpandAliasesInString(const String& text) const
{
   return ExpandAliasesInString(_emptyTable, text);
}

String AliasResolver::ExpandAliasesInString(const Hashtable<String, Void>& extraNames, const String& text) const
{
   if ((_aliases.IsEmpty()) || (text.IsEmpty()) || (text.IndexOf('$') < 0)) return text;

   // One budget and one pattern cache for the whole text: reading the table and the text, resolving the names found
   // and writing the result all pay from it, and a text whose work would go beyond it comes back as it was.
   AliasResolutionBudget budget;
   AliasPatternCache patternCache;

   // The distinct names in table order (the order they are resolved in), each read for a '$' or a NUL, copied and
   // entered among them, and the lengths they come in. A name holding a '$' (or a NUL) lets tokens that start at
   // different places overlap; such a table takes the replacement-table path below, which settles every overlap.
   Queue<const String*> names;            // the aliases' own names: the table does not change during the call
   Hashtable<String, uint32> nameIndices; // each name's place in names
   Hashtable<uint32, Void> lengths;
   for (auto it = _aliases.GetIterator(); it.HasCurrent(); it++)
   {
      const String& name = it.CurrentValue()()->GetName();
      if (!PaySteps(3 * Touch(name), budget, text)) return text;
      if (strcspn(name.Cstr(), "$") != name.Length())
         return ExpandAliasesByReplacementTable(extraNames, text, budget, patternCache);
      const uint32 next = names.GetNumItems();
      const uint32* index = nameIndices.GetOrPut(name, next);
      if ((index == nullptr) ||
          ((*index == next) && ((names.AddTail(&name).IsError()) || (lengths.Put(name.Length(), Void()).IsError()))))
         return text;
   }

   // One pass over the text: at each '$', every piece that follows it up to the next '$' and is as long as some name
   // is copied into a key and looked up (no name holds a '$', so tokens starting at different places never overlap).
   // A NUL ends what tokens are looked for in.
   const char* const buf = text.Cstr();
   const uint32 length = static_cast<uint32>(strlen(buf));
   if (!PaySteps(static_cast<uint64>(length) + 1, budget, text)) return text;
   Queue<uint32> matchStarts, matchNames; // where each token found starts, and its name's place
   Queue<bool> nameFound;
   if (nameFound.EnsureSize(names.GetNumItems(), true).IsError()) return text;
   for (bool& f : nameFound) f = false;
   String key;
   for (const char* at = static_cast<const char*>(memchr(buf, '$', length)); at != nullptr;)
   {
      const uint32 pos = static_cast<uint32>(at - buf);
      const char* const next = static_cast<const char*>(memchr(at + 1, '$', length - pos - 1));
      const uint32 room = static_cast<uint32>((next ? next : buf + length) - at) - 1;
      if (!PaySteps(1 + static_cast<uint64>(lengths.GetNumItems()), budget, text)) return text;
      for (auto it = lengths.GetIterator(); it.HasCurrent(); it++)
      {
         const uint32 n = it.CurrentKey();
         if (n > room) continue;
         if ((!PaySteps(2 * (static_cast<uint64>(n) + 1), budget, text)) || (key.SetCstr(at + 1, n).IsError()))
            return text;
         const uint32* index = nameIndices.Get(key);
         if (index == nullptr) continue;
         if ((matchStarts.AddTail(pos).IsError()) || (matchNames.AddTail(*index).IsError())) return text;
         nameFound[*index] = true;
      }
      at = next;
   }
   if (matchStarts.IsEmpty()) return text;

   // The names found, resolved in table order.
   Queue<String> values;
   Queue<bool> resolved;
   if ((values.EnsureSize(names.GetNumItems(), true).IsError()) ||
       (resolved.EnsureSize(names.GetNumItems(), true).IsError()))
      return text;
   for (bool& r : resolved) r = false;
   Hashtable<String, Void> results;
   for (uint32 i = 0; i < names.GetNumItems(); i++)
      if (nameFound[i]) resolved[i] = ResolveJoined(extraNames, *names[i], results, budget, patternCache, values[i]);

   // At each place, the longest token whose name resolved; a value that itself holds a '$' reference is left as it
   // came back. The places taken are gathered first, so that the result is reserved once.
   Queue<uint32> takenStarts, takenNames;
   uint64 newLength = text.Length();
   uint32 after = 0; // where the last token taken ends
   for (uint32 m = 0; m < matchStarts.GetNumItems();)
   {
      const uint32 pos = matchStarts[m];
      const uint32* best = nullptr;
      for (; (m < matchStarts.GetNumItems()) && (matchStarts[m] == pos); m++)
         if ((resolved[matchNames[m]]) &&
             ((best == nullptr) || (names[matchNames[m]]->Length() > names[*best]->Length())))
            best = &matchNames[m];
      if ((best == nullptr) || (pos < after)) continue;
      if ((takenStarts.AddTail(pos).IsError()) || (takenNames.AddTail(*best).IsError())) return text;
      after = pos + 1 + names[*best]->Length();
      newLength += values[*best].Length();
      newLength -= 1 + names[*best]->Length();
   }
   if (takenStarts.IsEmpty()) return text;

   // Every value is copied where its token stood: the text written is paid for too.
   String ret;
   if ((newLength >= UINT32_MAX) || (!PaySteps(newLength + 1, budget, text)) ||
       (ret.EnsureBufferSize(static_cast<uint32>(newLength) + 1).IsError()))
      return text;
   uint32 copied = 0;
   for (uint32 t = 0; t < takenStarts.GetNumItems(); t++)
   {
      ret += text.Substring(copied, takenStarts[t]);
      ret += values[takenNames[t]];
      copied = takenStarts[t] + 1 + names[takenNames[t]]->Length();
   }
   ret += text.Substring(copied);
   return ret;
}

String AliasResolver::ExpandAliasesByReplacementTable(const Hashtable<String, Void>& extraNames, const String& text,
                                                      AliasResolutionBudget& budget,
                                                      AliasPatternCache& patternCache) const
{
   // Each alias's token is made and the text searched for every place it occurs; a token found is resolved, and the
   // text searched for it again as it is written. The text written, at most: every place where a token occurs holds
   // its value (a place claimed by a longer token holds less). All of it paid for before it is done.
   Hashtable<String, String> replacements;
   Hashtable<String, Void> results;
   uint64 written = Touch(text);
   for (auto it = _aliases.GetIterator(); it.HasCurrent(); it++)
   {
      const String& name = it.CurrentValue()()->GetName();
      if (!PaySteps(Touch(name) + 1 + Touch(text), budget, text)) return text;
      const String token = String("$") + name;
      uint64 places = 0;
      for (int32 at = text.IndexOf(token); at >= 0; at = text.IndexOf(token, static_cast<uint32>(at) + token.Length()))
         places++;
      String value;
      if ((places == 0) || (!ResolveJoined(extraNames, name, results, budget, patternCache, value))) continue;
      written += places * value.Length() + Touch(text);
      (void)replacements.Put(token, std::move(value));
   }
   if (!PaySteps(written, budget, text)) return text;
   // One pass, longest token first where several start at one place: a value that itself holds a '$' reference is
   // left as it came back.
   replacements.SortEntriesByKey(LongestKeysFirstCompareFunctor());
   return text.WithReplacements(replacements);
}

bool AliasResolver::ResolveJoined(const Hashtable<String, Void>& extraNames, const String& name,
                                  Hashtable<String, Void>& results, AliasResolutionBudget& budget,
                                  AliasPatternCache& patternCache, String& value) const
{
   results.Clear();
   if ((ResolveAddressesFromString(extraNames, name, results, budget, &patternCache).IsError()) ||
       (!PaySteps(JoinedTouch(results), budget, name)))
      return false;
   value = JoinKeys(results);
   return true;
}

status_t AliasResolver::GetEnvironmentVariablesForPythonScript(Hashtable<String, String>& variables) const
{
   return GetEnvironmentVariablesForPythonScript(
       variables, AliasResolutionBudget{MAX_SCRIPT_VARIABLES_RESOLUTION_STEPS, MAX_SCRIPT_VARIABLES_MATCH_WORK});
}

status_t AliasResolver::GetEnvironmentVariablesForPythonScript(Hashtable<String, String>& variables,
                                                               const AliasResolutionBudget& total) const
{
   // Every variable has a budget of its own, so that many aliases that each cost a little all give their variables,
   // and all of them share a larger one, so that a table made to be costly still costs a bounded time. A variable
   // that cannot be made fails the call: a script must not run with some of its variables silently missing. The
   // variables are gathered apart and handed over only once all of them are made.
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
      const AliasResolutionBudget own{std::min(left.steps, MAX_ALIAS_RESOLUTION_STEPS),
                                      std::min(left.matchWork, MAX_ALIAS_MATCH_WORK)};
      AliasResolutionBudget budget = own;
      // The name comes from the system's database; an '=' in it would make the script's environment entry name some
      // other variable. It is read for one (paid for); such names give no variable and are logged once, together.
      ret = PaySteps(Touch(name), budget, name) ? B_NO_ERROR : B_ALIAS_RESOLUTION_LIMIT;
      if ((ret.IsOK()) && (name.IndexOf('=') >= 0))
      {
         if (numHoldingEquals++ == 0) firstHoldingEquals = &name;
      }
      else if (ret.IsOK())
         ret = ResolveListWithBudget(_emptyTable, name, results, budget);
      // The variable is made: its name and its values joined.
      if ((ret.IsOK()) && (results.HasItems()) && (!PaySteps(Touch(name) + 6 + JoinedTouch(results), budget, name)))
         ret = B_ALIAS_RESOLUTION_LIMIT;
      left.steps -= own.steps - budget.steps;
      left.matchWork -= own.matchWork - budget.matchWork;
      if (ret.IsError())
      {
         // Which budget ran out: the variable's own, or what was left of all the variables' (spent ones are 0).
         const bool pastTotalSteps = (budget.steps == 0) && (own.steps < MAX_ALIAS_RESOLUTION_STEPS);
         const bool pastTotalWork = (budget.matchWork == 0) && (own.matchWork < MAX_ALIAS_MATCH_WORK);
         if ((ret == B_ALIAS_RESOLUTION_LIMIT) && ((pastTotalSteps) || (pastTotalWork)))
            LogTime(LOG_LEVEL_ERRORS,
                    "AliasResolver:  The script variable alias_%s is past the %llu %s that all the variables may "
                    "take; no variables given\n",
                    LoggedName(name).Cstr(),
                    static_cast<unsigned long long>(pastTotalSteps ? total.steps : total.matchWork),
                    pastTotalSteps ? "steps" : "units of matching work");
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
