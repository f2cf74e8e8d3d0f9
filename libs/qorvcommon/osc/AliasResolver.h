// Mirrors the aliases of the automation database (named lists of text values under the ipaliases node of venue
// 10000) through an automation gateway, keeps the enabled and the disabled ones apart, tells an optional target
// when the enabled set changes, and resolves alias names (wildcard patterns, recursively, cycles stopped) into their
// final values. Used by the text-command language for words beginning with '$', for '$' references inside texts,
// and for the "alias_" environment variables of the scripts the system runs.
//
// Not thread-safe: the callbacks and the resolution functions run on the thread that dispatches the gateway's
// callbacks, one at a time.
#ifndef QORVCOMMON_OSC_ALIASRESOLVER_H
#define QORVCOMMON_OSC_ALIASRESOLVER_H

#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"
#include "qorvcommon/db/CoreAlias.h"
#include "qorvcommon/gateways/IAutomationUpdateGateway.h"

namespace qorvcommon
{

/** Told when the enabled aliases have changed. */
class IAliasesChangedTarget
{
public:
   virtual ~IAliasesChangedTarget() = default;
   virtual void AliasesChanged() = 0;
};

/** The tag of the resolver's startup ping. */
extern const corvid::String ALIAS_RESOLVER_STARTUP_TAG;

class AliasResolver : public IAutomationSubscriber
{
public:
   AliasResolver(IAutomationUpdateGateway* optGateway, IAliasesChangedTarget* optTarget);
   ~AliasResolver() override;

   /** Subscribes to the aliases and, when connected, asks for the startup pong. */
   corvid::status_t Start();

   void AutomationEntryUpdated(const corvid::String& path, const corvid::MessageRef& optArchive) override;
   void AutomationUpdateBatchEnding() override;
   /** Drops every alias (the fresh subscription results rebuild them), tells the target when enabled aliases were
    *  dropped or a change was pending, and pings again when connected. */
   void AutomationGatewayConnectionStateChanged() override;
   void ServerPonged(const corvid::String& tag) override;

   /** Calls the target's AliasesChanged() when a change is pending. */
   void FlushTargetNotification();

   /** The final values of one name pattern; a name that matches no alias is its own value. */
   corvid::status_t ResolveAddressesFromString(const corvid::String& name,
                                               corvid::Hashtable<corvid::String, corvid::Void>& results) const;
   /** As above; names of extraNames that the pattern matches are final values too. */
   corvid::status_t ResolveAddressesFromString(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                               const corvid::String& name,
                                               corvid::Hashtable<corvid::String, corvid::Void>& results) const;
   /** Each ';'-separated name of the text, into the same results. */
   corvid::status_t ResolveAddressesFromStringList(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                                   const corvid::String& text,
                                                   corvid::Hashtable<corvid::String, corvid::Void>& results) const;
   /** One expansion step of a resolution. */
   corvid::status_t ExpandAlias(const corvid::String& name, corvid::Hashtable<corvid::String, corvid::Void>& results,
                                const corvid::Hashtable<corvid::String, corvid::Void>& extraNames) const;
   void CleanupTemporaryState() const;

   /** The text with every '$' + alias name replaced by the alias's values joined by ',' (longer names first). */
   corvid::String ExpandAliasesInString(const corvid::String& text) const;
   corvid::String ExpandAliasesInString(const corvid::Hashtable<corvid::String, corvid::Void>& extraNames,
                                        const corvid::String& text) const;

   /** "alias_" + name = the values joined by ',' for every enabled alias that resolves to something. */
   corvid::status_t
   GetEnvironmentVariablesForPythonScript(corvid::Hashtable<corvid::String, corvid::String>& variables) const;

   bool IsDisabledAliasName(const corvid::String& name) const;

   bool IsStartRequested() const { return _startRequested; }
   bool IsStartupPongReceived() const { return _startupPongReceived; }
   const corvid::Hashtable<corvid::int32, corvid::Ref<CoreAlias>>& GetAliases() const { return _aliases; }
   const corvid::Hashtable<corvid::int32, corvid::Ref<CoreAlias>>& GetDisabledAliases() const
   {
      return _disabledAliases;
   }
   const corvid::String& GetSubscriptionPath() const { return _subscriptionPath; }

private:
   bool _startRequested = false;
   bool _startupPongReceived = false;
   corvid::String _subscriptionPath;
   corvid::Hashtable<corvid::int32, corvid::Ref<CoreAlias>> _aliases;
   corvid::Hashtable<corvid::int32, corvid::Ref<CoreAlias>> _disabledAliases;
   IAliasesChangedTarget* _target;
   bool _aliasesChanged = false;
   mutable corvid::Hashtable<corvid::String, corvid::Void> _visitedNames;
   mutable corvid::Hashtable<corvid::String, corvid::Void> _pendingNames;
};

} // namespace qorvcommon

#endif
