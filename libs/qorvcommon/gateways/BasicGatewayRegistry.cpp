// The hub as a whole: construction and destruction, the subscriber registry, the connection state and what
// subscribers see when it changes, shutdown, and the sweep of shared watchers.
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/gateways/IMulticastMeteringGateway.h"
#include "qorvcommon/sets/TableSets.h"

using namespace corvid;

namespace qorvcommon
{

// The hub's life cycle turns on one derived state: _connected follows from the hub being enabled
// and its proxy being connected. SetEnabled, SetProxy, GatewayConnected and GatewayDisconnected
// change one of these inputs and call UpdateConnected, which on a change tells the subscribers and
// sends or withdraws their subscriptions upstream. The _subscribers table holds, per subscriber,
// the tables for points, events and requests that other methods reach through GetSubscriberInfo,
// so registration comes first and the entry is removed last. The helpers at the end decide whether
// the metering gateway or the proxy serves an address.
BasicControlPointValueUpdateGateway::BasicControlPointValueUpdateGateway(
    const IAccessPolicyProvider* policyProvider, const Ref<IControlPointValueUpdateGateway>& proxy,
    IAutomationUpdateGateway* automationGateway)
    : ProxyControlPointValueUpdateGateway(proxy, B_UNIMPLEMENTED), IControlPointValueSubscriber(),
      IAutomationSubscriber(automationGateway), _proxyConnected(proxy() ? proxy()->IsConnected() : false),
      _accessPolicyProvider(policyProvider), _fakeSystemTime(INT64_MAX), _fakeSystemTimeRunTime(~0ull)
{
}

BasicControlPointValueUpdateGateway::~BasicControlPointValueUpdateGateway()
{
   // Pending requests are dropped without a callback, so no subscriber is called with results from
   // a hub that is being destroyed.
   ClearPendingControlPointValuesRequests(false);
   if (IControlPointValueUpdateGateway* meter = GetMixerGatewayPointer())
   {
      meter->UnregisterSubscriber(this);
      ClearMixerGatewayPointer();
   }
   FlushUnusedMeteringGateways(); // drops the shared metering gateway once nobody uses it
   delete _dummyClockWatcher;     // its destructor unregisters it from us, while our tables still exist
   _dummyClockWatcher = nullptr;

   // Records still held are reset here, so that none of them keeps pointers to subscribers or to us.
   ClearCallbacksTable(_removedCallbacks);
   // Clearing a table also unlinks its records from the dirty list, so the list head must stay
   // valid until both tables are empty.
   ClearCallbacksTable(_callbacks);
   _dirtyCallbacks = nullptr;
}

uint64 BasicControlPointValueUpdateGateway::GetLocalRunTime() const
{
   return GetRunTime64();
}

void BasicControlPointValueUpdateGateway::SetProxy(const Ref<IControlPointValueUpdateGateway>& proxy)
{
   ProxyControlPointValueUpdateGateway::SetProxy(proxy);
   // A missing proxy counts as disconnected.
   _proxyConnected = proxy() ? proxy()->IsConnected() : false;
   UpdateConnected();
}

// Returns a pointer into the registry table, or null for an unknown subscriber. The entry may move
// or vanish when the registry changes, so callers that go on to run callbacks hold a Ref to the
// inner table instead. The cast serves the key type; the subscriber is not modified.
BasicControlPointValueUpdateGateway::SubscriberInfo*
BasicControlPointValueUpdateGateway::GetSubscriberInfo(const IControlPointValueSubscriber* subscriber)
{
   return _subscribers.Get(const_cast<IControlPointValueSubscriber*>(subscriber));
}

void BasicControlPointValueUpdateGateway::RegisterSubscriber(IControlPointValueSubscriber* subscriber,
                                                             bool wantsBatchCompletions)
{
   if (subscriber == nullptr) return;
   // Registering again keeps the existing entry and its counts, and changes just the wish for
   // batch completions below. A plain Put would replace the entry with an empty one.
   if (!_subscribers.ContainsKey(subscriber))
   {
      if (_subscribers.Put(subscriber, SubscriberInfo()).IsError())
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return;
      }
   }
   if (wantsBatchCompletions)
      (void)_batchUpdateSubscribers.Put(subscriber, Void());
   else
   {
      (void)_batchUpdateSubscribers.Remove(subscriber);
      (void)_batchSubscribersToNotify.Remove(subscriber);
   }
}

void BasicControlPointValueUpdateGateway::UnregisterSubscriber(IControlPointValueSubscriber* subscriber)
{
   // This also stops a null pointer, which is never registered; passed on, it would make the two
   // calls below remove the subscriptions of all subscribers.
   if (!_subscribers.ContainsKey(subscriber)) return;
   (void)RemoveAllMixerSubscriptions(subscriber);
   (void)RemoveAllEventSubscriptions(subscriber);
   (void)_batchUpdateSubscribers.Remove(subscriber);
   (void)_batchSubscribersToNotify.Remove(subscriber);
   (void)_subscribers.Remove(subscriber);
}

// A lookup by pointer value that does not follow the pointer, so it can be asked about a
// subscriber that may already be gone.
bool BasicControlPointValueUpdateGateway::IsRegisteredSubscriber(const IControlPointValueSubscriber* subscriber) const
{
   return _subscribers.ContainsKey(const_cast<IControlPointValueSubscriber*>(subscriber));
}

bool BasicControlPointValueUpdateGateway::SubscriberHasControlPointSubscriptions(
    IControlPointValueSubscriber* subscriber) const
{
   const SubscriberInfo* info = _subscribers.Get(subscriber);
   // Entries are removed when their count reaches 0, so a table with items means a live
   // subscription.
   return (info) && (info->subscriptions()) && (info->subscriptions()->counts.HasItems());
}

bool BasicControlPointValueUpdateGateway::IsAccessAllowed(int32 accessKind, const ControlPointAddress* address) const
{
   // Without a policy provider every access is allowed.
   return _accessPolicyProvider ? _accessPolicyProvider->IsAccessAllowed(accessKind, address) : true;
}

void BasicControlPointValueUpdateGateway::CallAccessPoliciesChangedOnAllSubscribers()
{
   for (auto it = _subscribers.GetIterator(); it.HasCurrent(); it++)
      static_cast<IControlPointValueSubscriber*>(it.CurrentKey())->AccessPoliciesChanged();
}

void BasicControlPointValueUpdateGateway::SetEnabled(bool enabled)
{
   _enabled = enabled;
   UpdateConnected();
}

void BasicControlPointValueUpdateGateway::GatewayConnected()
{
   _proxyConnected = true;
   UpdateConnected();
}

void BasicControlPointValueUpdateGateway::GatewayDisconnected()
{
   _proxyConnected = false;
   UpdateConnected();
}

// Acts on a change of the combined state. If the hub is disabled while its proxy is connected, the
// disconnect branch runs once; a later GatewayDisconnected finds the state unchanged and returns.
void BasicControlPointValueUpdateGateway::UpdateConnected()
{
   const bool wanted = _enabled && _proxyConnected;
   if (wanted == _connected) return;

   bool runFakeTimeQuery = false;
   BeginGatewayOperationBatch(nullptr);
   if (wanted)
   {
      // Set before the subscribers are told, so that subscriptions they make from the callback are
      // passed on instead of stopping at the check for a connection.
      _connected = true;
      TellSubscribersMixerGatewayConnectionStateChanged();

      if (!HasValidMeterTarget())
      {
         // An address first subscribed to from the callback above has already been noted once and
         // now reaches +2. FlushScheduledSubscriptions looks at the sign alone, so it is still
         // sent once.
         TableAddressSet<CallbackRecordRef> all(_callbacks);
         (void)NoteChanges(all, +1);
      }
      else
      {
         (void)SendAddRemovePoints(GetMixerGateway(), true, true);
         Ref<IControlPointValueUpdateGateway> proxy = GetProxy();
         (void)SendAddRemovePoints(proxy(), true, false);
      }
      runFakeTimeQuery = !HasMeteringGateway();

      // Names added while disconnected were stored without being sent; this subscribes to each
      // stored name once, however many holders it has.
      for (auto it = _eventSubscribers.GetIterator(); it.HasCurrent(); it++)
         (void)ProxyControlPointValueUpdateGateway::AddEventSubscription(it.CurrentKey(), nullptr);
   }
   else
   {
      (void)GetMixerGateway()->RemoveAllMixerSubscriptions(this);
      (void)ProxyControlPointValueUpdateGateway::RemoveAllMixerSubscriptions(nullptr);
      // Subscribers see unset values first, then empty results for their pending requests, and
      // last the change of state.
      SetControlsToBlank(false);
      ClearPendingControlPointValuesRequests(true);
      _connected = false;
      TellSubscribersMixerGatewayConnectionStateChanged();
   }
   EndGatewayOperationBatch(nullptr);

   // Asked after the batch has ended, so that, unless an outer batch is open, the subscriptions
   // noted above have gone out first.
   if (runFakeTimeQuery) DoFakeTimeQuery();
}

void BasicControlPointValueUpdateGateway::TellSubscribersMixerGatewayConnectionStateChanged()
{
   // The batch merges what subscribers add or remove from their callbacks into one set of upstream
   // changes.
   BeginGatewayOperationBatch(nullptr);
   for (auto it = _subscribers.GetIterator(); it.HasCurrent(); it++)
      it.CurrentKey()->MixerGatewayConnectionStateChanged();
   EndGatewayOperationBatch(nullptr);
   MaybeCheckForAbandonedWatchers();
}

void BasicControlPointValueUpdateGateway::SetControlsToBlank(bool onlyMulticastServed)
{
   const ControlPointValue unset;
   const bool meteringServes = (HasMeteringGateway()) && (!_udpMulticastDisabled);
   for (auto it = _callbacks.GetIterator(); it.HasCurrent(); it++)
   {
      CallbackRecordRef record = it.CurrentValue(); // held: subscribers may unsubscribe from their callbacks
      if (record() == nullptr) continue;
      // With onlyMulticastServed set, a record is blanked if its address is metered and the
      // metering gateway is in use; when metering is absent or disabled, none is.
      if ((onlyMulticastServed) && ((!meteringServes) || (!IsMeteredAddress(record()->GetAddress())))) continue;
      record()->SetValue(unset);
      record()->CallbackRecordControlPointValueUpdated(nullptr, &_batchUpdateSubscribers, &_batchSubscribersToNotify);
   }
   FullyFlushBatchUpdateSubscribersAndControlPointUpdates();
}

void BasicControlPointValueUpdateGateway::GatewayShutdown()
{
   // Kept in a local variable so that the end of the batch reaches the same gateway as its
   // beginning, even if the hub's pointer changes in between.
   IControlPointValueUpdateGateway* meter = GetMixerGateway();
   meter->BeginGatewayOperationBatch(nullptr);
   ClearSubscriptionsTable();
   for (auto it = _subscribers.GetIterator(); it.HasCurrent(); it++)
   {
      IControlPointValueSubscriber* s = it.CurrentKey();
      if (IControlPointValueUpdateGateway* gw = s->GetMixerGatewayPointer())
      {
         gw->UnregisterSubscriber(s);
         s->ClearMixerGatewayPointer();
      }
   }
   meter->EndGatewayOperationBatch(nullptr);
}

void BasicControlPointValueUpdateGateway::SweepWatchers(SharedWatcherTable& table, uint64 threshold)
{
   for (auto it = table.GetIterator(); it.HasCurrent(); it++)
   {
      const SharedWatcher* w = it.CurrentValue()();
      // The comparison is strict and unsigned, so a threshold of 0 removes nothing.
      if ((w) && (w->GetAbandonedSinceTime() < threshold)) (void)table.Remove(it.CurrentKey());
   }
}

void BasicControlPointValueUpdateGateway::MaybeCheckForAbandonedWatchers()
{
   const uint64 now = GetLocalRunTime();
   // Limits how often the tables are swept. After a check at 5000000 the next can run at 6000000;
   // its threshold is then about 4000000, so a watcher abandoned at 3900000 is dropped and one
   // abandoned at 4500000 stays.
   if (now < _lastAbandonedWatcherCheckTime + 1000000) return;
   _lastAbandonedWatcherCheckTime = now;
   const uint64 later = GetLocalRunTime();
   // Early on, the unsigned subtraction would wrap: 1500000 - 2000000 would give a huge threshold
   // and sweep out watchers abandoned just now.
   const uint64 threshold = (later > 2000000) ? (later - 2000000) : 0;
   SweepWatchers(_tesseraWatchers, threshold);
   SweepWatchers(_trajectoryWatchers, threshold);
}

// ---- helpers shared by the hub's sources ----

bool BasicControlPointValueUpdateGateway::IsMeteredAddress(const ControlPointAddress& address) const
{
   return GetAddressInfo(address).GetFlags().IsBitSet(CP_FLAG_UDP_METER);
}

bool BasicControlPointValueUpdateGateway::HasMeteringGateway() const
{
   // GetMixerGateway gives the dummy when no real gateway is attached, so the test compares with
   // the dummy and not with null.
   return GetMixerGateway() != GetDummyMixerGateway();
}

bool BasicControlPointValueUpdateGateway::IsRoutedToMetering(const ControlPointAddress& address) const
{
   // Adding, removing and requesting all use this one test to choose between the metering gateway
   // and the proxy.
   return (HasMeteringGateway()) && (!_udpMulticastDisabled) && (IsMeteredAddress(address));
}

IMulticastMeteringGateway* BasicControlPointValueUpdateGateway::GetMulticastMeteringGateway() const
{
   IControlPointValueUpdateGateway* gw = GetMixerGatewayPointer();
   return gw ? dynamic_cast<IMulticastMeteringGateway*>(gw) : nullptr;
}

bool BasicControlPointValueUpdateGateway::HasValidMeterTarget() const
{
   const IMulticastMeteringGateway* m = GetMulticastMeteringGateway();
   return (m) && (m->HasValidMeterTarget());
}

IAutomationUpdateGateway* BasicControlPointValueUpdateGateway::GetAutomationGatewayForRecords() const
{
   return GetAutomationGateway(); // the dummy one when the hub has none
}

// Returns null when the address has no record, which FlushScheduledSubscriptions expects for
// addresses just removed. The pointer does not own the record; the _callbacks entry keeps it
// alive.
CallbackRecord* BasicControlPointValueUpdateGateway::GetCallbackRecord(const ControlPointAddress& address) const
{
   const CallbackRecordRef* r = _callbacks.Get(address);
   return r ? const_cast<CallbackRecord*>((*r)()) : nullptr;
}

} // namespace qorvcommon
