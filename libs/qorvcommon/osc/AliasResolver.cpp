#include "qorvcommon/osc/AliasResolver.h"

#include <cstdio>

#include "corvid/regex/RegexTokens.h"
#include "corvid/regex/StringMatcher.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/norm/NumberConversions.h"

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

status_t AliasResolver::ExpandAlias(const String& name, Hashtable<String, Void>& results,
                                    const Hashtable<String, Void>& extraNames) const
{
   if (_visitedNames.ContainsKey(name))
   {
      (void)_pendingNames.Remove(name);
      return B_NO_ERROR;
   }
   if (_visitedNames.Put(name, Void()).IsError()) return B_OUT_OF_MEMORY;

   String pattern(name);
   (void)MakeRegexCaseInsensitive(pattern);
   const StringMatcher matcher(pattern, true);

   bool found = false;
   for (auto it = _aliases.GetIterator(); it.HasCurrent(); it++)
   {
      const CoreAlias& alias = *it.CurrentValue()();
      if (!matcher.Match(alias.GetName())) continue;
      found = true;
      for (const String& v : alias.GetValues())
         if (_pendingNames.Put(v, Void()).IsError()) return B_OUT_OF_MEMORY;
   }
   for (auto it = extraNames.GetIterator(); it.HasCurrent(); it++)
   {
      if (!matcher.Match(it.CurrentKey())) continue;
      found = true;
      if (results.Put(it.CurrentKey(), Void()).IsError()) return B_OUT_OF_MEMORY;
   }

   if (found) return _pendingNames.Remove(name);
   (void)_pendingNames.Remove(name);
   return results.Put(name, Void()).IsOK() ? B_NO_ERROR : B_OUT_OF_MEMORY;
}

void AliasResolver::CleanupTemporaryState() const
{
   _visitedNames.Clear();
   _pendingNames.Clear();
}

status_t AliasResolver::ResolveAddressesFromString(const String& name, Hashtable<String, Void>& results) const
{
   return ResolveAddressesFromString(_emptyTable, name, results);
}

status_t AliasResolver::ResolveAddressesFromString(const Hashtable<String, Void>& extraNames, const String& name,
                                                   Hashtable<String, Void>& results) const
{
   status_t ret = _pendingNames.Put(name, Void()).IsOK() ? B_NO_ERROR : B_OUT_OF_MEMORY;
   if (ret.IsOK()) ret = ExpandAlias(name, results, extraNames);
   while ((ret.IsOK()) && (_pendingNames.HasItems()))
   {
      for (auto it = _pendingNames.GetIterator(); (ret.IsOK()) && (it.HasCurrent()); it++)
      {
         const String next = it.CurrentKey(); // the step removes it from the table
         ret = ExpandAlias(next, results, extraNames);
      }
   }
   CleanupTemporaryState();
   return ret;
}

status_t AliasResolver::ResolveAddressesFromStringList(const Hashtable<String, Void>& extraNames, const String& text,
                                                       Hashtable<String, Void>& results) const
{
   int32 start = 0;
   while (start >= 0)
   {
      const int32 semi = text.IndexOf(';', static_cast<uint32>(start));
      const String piece =
          text.Substring(static_cast<uint32>(start), (semi >= 0) ? static_cast<uint32>(semi) : UINT32_MAX).Trim();
      start = (semi >= 0) ? semi + 1 : -1;
      if (piece.IsEmpty()) continue;
      const status_t ret = ResolveAddressesFromString(extraNames, piece, results);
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

   Hashtable<String, String> replacements;
   Hashtable<String, Void> results;
   for (auto it = _aliases.GetIterator(); it.HasCurrent(); it++)
   {
      const String& name = it.CurrentValue()()->GetName();
      const String token = String("$") + name;
      if (text.IndexOf(token) < 0) continue;
      results.Clear();
      if (ResolveAddressesFromString(extraNames, name, results).IsOK())
         (void)replacements.Put(token, JoinKeys(results));
   }
   // One pass, longest token first where several start at one place: a value that itself holds a '$' reference is
   // left as it came back.
   replacements.SortEntriesByKey(LongestKeysFirstCompareFunctor());
   return text.WithReplacements(replacements);
}

status_t AliasResolver::GetEnvironmentVariablesForPythonScript(Hashtable<String, String>& variables) const
{
   const status_t ensured = variables.EnsureSize(variables.GetNumItems() + _aliases.GetNumItems());
   if (ensured.IsError()) return ensured;
   Hashtable<String, Void> results;
   for (auto it = _aliases.GetIterator(); it.HasCurrent(); it++)
   {
      const String& name = it.CurrentValue()()->GetName();
      // The name comes from the system's database; an '=' in it would make the script's environment entry
      // name some other variable.
      if (name.IndexOf('=') >= 0)
      {
         LogTime(LOG_LEVEL_WARNINGS, "AliasResolver:  Alias [%s] gives no script variable: its name holds '='\n",
                 name.Cstr());
         continue;
      }
      results.Clear();
      if ((ResolveAddressesFromStringList(_emptyTable, name, results).IsOK()) && (results.HasItems()))
         (void)variables.Put(String("alias_") + name, JoinKeys(results));
   }
   return B_NO_ERROR;
}

bool AliasResolver::IsDisabledAliasName(const String& name) const
{
   for (auto it = _disabledAliases.GetIterator(); it.HasCurrent(); it++)
      if (it.CurrentValue()()->GetName() == name) return true;
   return false;
}

} // namespace qorvcommon
