/*
 * Keeps a live table of aliases from the automation gateway and resolves names against it. An
 * update takes its alias out of the table and puts the new state back, with the name and wildcard
 * indexes changed in step, and the target is told once, when the batch ends. Resolving calls make
 * a budget, or take their caller's, and hand it to _walk, which does the search. Enabled aliases
 * alone are indexed; when memory runs out while indexing, the indexes are emptied and _indexFailed
 * stays set until an update rebuilds them or the connection changes.
 */
#include "qorvcommon/osc/AliasResolver.h"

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

bool IsEnabled(const CoreAlias& alias)
{
   return alias.GetPermissionBits().IsBitSet(DB_PERMISSION_BIT_ENABLED);
}
} // namespace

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

// An error may leave the alias in the first index and not in the second, so callers answer it with
// SetIndexFailed(), which empties both.
status_t AliasResolver::IndexAlias(int32 id, const CoreAlias& alias)
{
   const String& name = alias.GetName();
   if (_names.Add(id, name).IsError()) return B_OUT_OF_MEMORY;
   return _wildcards.Add(id, FoldedAliasName(name));
}

void AliasResolver::UnindexAlias(int32 id, const CoreAlias& alias)
{
   // Only aliases that were indexed leave the indexes (the table and the indexes change together).
   const String& name = alias.GetName();
   _names.Remove(id, name);
   _wildcards.Remove(id, FoldedAliasName(name));
}

void AliasResolver::SetIndexFailed()
{
   CORVID_WARN_OUT_OF_MEMORY;
   ClearIndex();
   // Set last, because ClearIndex() lowers the flag.
   _indexFailed = true;
}

void AliasResolver::RebuildIndex()
{
   ClearIndex();
   // Aliases are entered in table order, which the wildcard index takes over as its own.
   for (auto it = _aliases.GetIterator(); it.HasCurrent(); it++)
      if (IndexAlias(it.CurrentKey(), *it.CurrentValue()()).IsError())
      {
         SetIndexFailed();
         return;
      }
}

void AliasResolver::ClearIndex()
{
   _names.Clear();
   _wildcards.Clear();
   _indexFailed = false;
}

status_t AliasResolver::Start()
{
   IAutomationUpdateGateway* gw = GetAutomationGateway();
   const status_t ret = gw->AddAutomationSubscription(_subscriptionPath + "*", ConstRef<QueryFilter>(), this, false);
   if (ret.IsError()) return ret;
   _startRequested = true;
   // Without a connection no ping is sent here; AutomationGatewayConnectionStateChanged() sends it
   // once there is one.
   return gw->IsConnected() ? gw->PingServer(ALIAS_RESOLVER_STARTUP_TAG, false, this) : B_NO_ERROR;
}

void AliasResolver::AutomationEntryUpdated(const String& path, const MessageRef& optArchive)
{
   if (!path.StartsWith(_subscriptionPath)) return;

   // The prefix just checked ends in a slash, so one is always found:
   // "default/msetup/venues/10000/ipaliases/12" gives id 12.
   const int32 slash = path.LastIndexOf('/');
   const int32 id = ParseLeadingInt32(path.Cstr() + slash + 1);

   (void)_disabledAliases.Remove(id);
   Ref<CoreAlias> alias;
   // A change is handled as a removal and a new entry. A null archive stops after the removal, and
   // an alias that comes back disabled goes into the other table, unindexed.
   if (_aliases.Remove(id, alias).IsOK())
   {
      _aliasesChanged = true;
      // Must happen before SetFromArchive() refills this same object: the indexes find what to
      // drop by the old name.
      if ((!_indexFailed) && (alias() != nullptr)) UnindexAlias(id, *alias());
   }
   // The updated alias is out of the table at this point, so the rebuild skips it and IndexAlias()
   // below enters it just once.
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
   // An unreadable archive leaves the id in neither table, as its former entry is already gone.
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
      // Appended to the table: the wildcard index keeps the table's order by the order in which aliases enter it.
      if (_aliases.Put(id, alias).IsOK())
      {
         _aliasesChanged = true;
         // On failure the alias stays in the table though no index holds it; the next update's
         // rebuild picks it up from there.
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
   // Lowered before the call, so that a change made while the target reacts raises it again and is
   // not lost.
   _aliasesChanged = false;
   if (_target) _target->AliasesChanged();
}

void AliasResolver::AutomationGatewayConnectionStateChanged()
{
   _disabledAliases.Clear();
   // Also lowers _indexFailed: the table is emptied too, and empty indexes match it.
   ClearIndex();
   if (_aliases.HasItems())
   {
      // The target still holds expansions of the dropped aliases: it must hear of their loss.
      _aliases.Clear();
      _aliasesChanged = true;
      FlushTargetNotification();
   }
   // Stays false until the tag sent below comes back through ServerPonged().
   _startupPongReceived = false;
   IAutomationUpdateGateway* gw = GetAutomationGateway();
   if (gw->IsConnected()) (void)gw->PingServer(ALIAS_RESOLVER_STARTUP_TAG, false, this);
}

void AliasResolver::ServerPonged(const String& tag)
{
   if (tag == ALIAS_RESOLVER_STARTUP_TAG) _startupPongReceived = true;
}

status_t AliasResolver::ExpandAlias(const String& name, Hashtable<String, Void>& results,
                                    const Hashtable<String, Void>& extraNames) const
{
   // A step on its own: the extra names are indexed afresh, as the caller may have changed them since the last.
   _walk.ForgetExtraNames();
   AliasResolutionBudget budget = NewCallBudget();
   return _walk.Step(name, results, extraNames, budget, nullptr);
}

void AliasResolver::CleanupTemporaryState() const
{
   _walk.Cleanup();
}

status_t AliasResolver::ResolveAddressesFromString(const String& name, Hashtable<String, Void>& results) const
{
   return ResolveAddressesFromString(_emptyTable, name, results);
}

status_t AliasResolver::ResolveAddressesFromString(const Hashtable<String, Void>& extraNames, const String& name,
                                                   Hashtable<String, Void>& results) const
{
   // The budget covers this name alone; a caller resolving several names together passes its own
   // to the overload below, so that they share it.
   AliasResolutionBudget budget = NewCallBudget();
   return ResolveAddressesFromString(extraNames, name, results, budget);
}

status_t AliasResolver::ResolveAddressesFromString(const Hashtable<String, Void>& extraNames, const String& name,
                                                   Hashtable<String, Void>& results, AliasResolutionBudget& budget,
                                                   AliasPatternCache* optPatternCache) const
{
   return _walk.Resolve(extraNames, name, results, budget, optPatternCache);
}

status_t AliasResolver::ResolveAddressesFromStringList(const Hashtable<String, Void>& extraNames, const String& text,
                                                       Hashtable<String, Void>& results) const
{
   // One budget for the whole list: a costly piece leaves less for those after it.
   AliasResolutionBudget budget = NewCallBudget();
   return ResolveListWithBudget(extraNames, text, results, budget, nullptr);
}

status_t AliasResolver::ResolveListWithBudget(const Hashtable<String, Void>& extraNames, const String& text,
                                              Hashtable<String, Void>& results, AliasResolutionBudget& budget,
                                              AliasPatternCache* optPatternCache) const
{
   // Walks the pieces between semicolons until start turns -1. For "a; b;" it resolves "a", then
   // "b", then skips the empty piece after the last ';'. The first error ends the walk, and
   // nothing is cleared from results here.
   int32 start = 0;
   while (start >= 0)
   {
      const int32 semi = text.IndexOf(';', static_cast<uint32>(start));
      const uint32 end = (semi >= 0) ? static_cast<uint32>(semi) : text.Length();
      // The piece is read up to its ';', copied out and trimmed.
      if (!_meter.Pay(3 * AliasBytesCost(end - static_cast<uint32>(start)) + ALIAS_STEPS_PER_ENTRY, budget, text))
         return B_ALIAS_RESOLUTION_LIMIT;
      const String piece = text.Substring(static_cast<uint32>(start), end).Trim();
      start = (semi >= 0) ? semi + 1 : -1;
      if (piece.IsEmpty()) continue;
      const status_t ret = ResolveAddressesFromString(extraNames, piece, results, budget, optPatternCache);
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

status_t AliasResolver::ResolveJoined(const Hashtable<String, Void>& extraNames, const String& name,
                                      Hashtable<String, Void>& results, AliasResolutionBudget& budget,
                                      AliasPatternCache& patternCache, String& value) const
{
   // The table is the caller's to reuse, and values left from an earlier name would be joined into
   // this one's.
   results.Clear();
   const status_t ret = ResolveAddressesFromString(extraNames, name, results, budget, &patternCache);
   if (ret.IsError()) return ret;
   return JoinValues(results, budget, name, value) ? B_NO_ERROR : B_ALIAS_RESOLUTION_LIMIT;
}

bool AliasResolver::JoinValues(const Hashtable<String, Void>& results, AliasResolutionBudget& budget,
                               const String& name, String& value) const
{
   // The values' bytes read, and the text made: no more than a call may write, refused before it is made.
   uint64 cost = ALIAS_STEPS_PER_ENTRY, bytes = 0;
   for (auto it = results.GetIterator(); it.HasCurrent(); it++)
   {
      cost += AliasReadCost(it.CurrentKey());
      // One byte more than the value, for its comma. Two values of 8 bytes count 18 for a text of
      // 17, and cost 64 + 9 + 9 = 82 steps.
      bytes += it.CurrentKey().Length() + 1;
   }
   if (!_meter.Pay(cost, budget, name)) return false;
   // The steps alone would not hold the text to this size: a full budget of 9 * 2^28 pays for
   // reading 2.25 times the 2^30 bytes allowed.
   if (bytes > MAX_ALIAS_WRITTEN_BYTES)
   {
      LogTime(LOG_LEVEL_ERRORS, "AliasResolver:  the values of [%s] would take %llu bytes, more than %llu; refused\n",
              LoggedAliasName(name).Cstr(), static_cast<unsigned long long>(bytes),
              static_cast<unsigned long long>(MAX_ALIAS_WRITTEN_BYTES));
      return false;
   }
   // Untouched until both checks have passed, so a refusal leaves the caller's value as it was.
   value.Clear();
   for (auto it = results.GetIterator(); it.HasCurrent(); it++)
   {
      if (value.HasChars()) value += ',';
      value += it.CurrentKey();
   }
   return true;
}

String AliasResolver::ExpandAliasesInString(const String& text, status_t* optRetStatus) const
{
   return ExpandAliasesInString(_emptyTable, text, optRetStatus);
}

// Scans the whole table, since disabled aliases are in no index, and takes nothing from a budget.
// The name is compared as it stands, without the folding that look-ups of enabled aliases use.
bool AliasResolver::IsDisabledAliasName(const String& name) const
{
   for (auto it = _disabledAliases.GetIterator(); it.HasCurrent(); it++)
      if (it.CurrentValue()()->GetName() == name) return true;
   return false;
}

} // namespace qorvcommon
