// The hub that local control-point subscribers register with: one record per subscribed address, subscriptions
// counted and merged before they go upstream, values stored and delivered in batches, local writes echoed, value
// requests routed back to the subscriber that asked, events, the system clock and the metering route.
#ifndef QORVCOMMON_GATEWAYS_BASICCONTROLPOINTVALUEUPDATEGATEWAY_H
#define QORVCOMMON_GATEWAYS_BASICCONTROLPOINTVALUEUPDATEGATEWAY_H

#include "corvid/regex/StringMatcher.h"
#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/NestCount.h"
#include "corvid/util/Queue.h"
#include "qorvcommon/gateways/CallbackRecord.h"
#include "qorvcommon/gateways/IAutomationUpdateGateway.h"
#include "qorvcommon/gateways/ProxyControlPointValueUpdateGateway.h"
#include "qorvcommon/gateways/SharedWatcher.h"
#include "qorvcommon/sets/HeldAddressWalk.h"
#include "qorvcommon/sets/ListAddressSet.h"

namespace qorvcommon
{

class DummyClockWatcher;
class IMulticastMeteringGateway;
class IMulticastUDPSocketProvider;
class MeterGeometry;

/** The request tag of the hub's own clock query. */
extern const char* const FAKE_TIME_QUERY_TAG;

/** Told when the hub may have started or stopped needing its local pulse. */
class ILocalPulseDemandWatcher
{
public:
   virtual ~ILocalPulseDemandWatcher() = default;
   virtual void LocalPulseDemandMayHaveChanged() = 0;
};

class BasicControlPointValueUpdateGateway : public ProxyControlPointValueUpdateGateway,
                                            public IControlPointValueSubscriber,
                                            public IAutomationSubscriber
{
public:
   using CallbackTable = corvid::Hashtable<ControlPointAddress, CallbackRecordRef>;

   /** One subscriber's subscription counts per address. */
   class SubscribedCPsTable : public corvid::RefCountable
   {
   public:
      /** B_DATA_NOT_FOUND when the address is not held; otherwise one count less (the entry goes at 0). */
      corvid::status_t RemoveSubscription(const ControlPointAddress& address);
      corvid::Hashtable<ControlPointAddress, corvid::uint32> counts;
   };

   /** A pending request: how many answers it still waits for (two when it was split between the metering
    *  gateway and the proxy), what the answers so far held, and the metering gateway whose answer is still due
    *  (null when none is). */
   struct PendingRequest
   {
      corvid::uint32 answersOutstanding = 1;
      corvid::Ref<IControlPointAddressSet> addresses;
      corvid::Ref<IControlPointValueSet> values;
      const IControlPointValueUpdateGateway* meteringGateway = nullptr;
   };

   /** One subscriber's pending requests by tag, in the order asked. */
   class RequestsTable : public corvid::RefCountable
   {
   public:
      corvid::Hashtable<corvid::String, PendingRequest> tags;
   };

   /** One subscriber's event names with their counts. */
   class SubscribedEventsTable : public corvid::RefCountable
   {
   public:
      /** B_DATA_NOT_FOUND when the name is not held; otherwise one count less (the name goes at 0). */
      corvid::status_t RemoveEventSubscription(const corvid::String& eventName);
      corvid::Hashtable<corvid::String, corvid::uint32> counts;
   };

   /** What the registry keeps per subscriber; each table is made when first needed. */
   struct SubscriberInfo
   {
      corvid::Ref<RequestsTable> requests;
      corvid::Ref<SubscribedCPsTable> subscriptions;
      corvid::Ref<SubscribedEventsTable> events;
   };

   BasicControlPointValueUpdateGateway(const IAccessPolicyProvider* policyProvider,
                                       const corvid::Ref<IControlPointValueUpdateGateway>& proxy,
                                       IAutomationUpdateGateway* automationGateway);
   ~BasicControlPointValueUpdateGateway() override;

   // ---- registry, lifecycle and connection state ----
   void SetProxy(const corvid::Ref<IControlPointValueUpdateGateway>& proxy) override;
   void RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsBatchCompletions) override;
   void UnregisterSubscriber(IControlPointValueSubscriber* subscriber) override;
   bool IsRegisteredSubscriber(const IControlPointValueSubscriber* subscriber) const override;
   bool SubscriberHasControlPointSubscriptions(IControlPointValueSubscriber* subscriber) const;
   bool IsAccessAllowed(corvid::int32 accessKind, const ControlPointAddress* address) const override;
   void CallAccessPoliciesChangedOnAllSubscribers();
   void SetEnabled(bool enabled);
   void GatewayConnected() override;
   void GatewayDisconnected() override;
   bool IsConnected() const override { return _connected; }
   void UpdateConnected();
   void TellSubscribersMixerGatewayConnectionStateChanged();
   void SetControlsToBlank(bool onlyMulticastServed);
   void GatewayShutdown() override;
   void MaybeCheckForAbandonedWatchers();

   SharedWatcherTable& GetTrajectoryWatchers() { return _trajectoryWatchers; }
   SharedWatcherTable& GetTesseraWatchers() { return _tesseraWatchers; }
   SharedWatcherTable& GetReelbankDeckWatchers() { return _reelbankDeckWatchers; }
   /** The automation gateway given at construction, or the dummy one. */
   IAutomationUpdateGateway* GetHubAutomationGateway() const { return GetAutomationGateway(); }

   // ---- mixer subscriptions ----
   corvid::status_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                         IControlPointValueSubscriber* subscriber) override;
   corvid::status_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                            IControlPointValueSubscriber* subscriber) override;
   corvid::status_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) override;
   void BeginGatewayOperationBatch(const char* batchName) override;
   void EndGatewayOperationBatch(const char* batchName) override;
   corvid::status_t ScheduleAddMixerSubscription(const IControlPointAddressSet& addresses);
   corvid::status_t ScheduleRemoveMixerSubscription(const IControlPointAddressSet& addresses);
   corvid::status_t NoteChanges(const IControlPointAddressSet& addresses, corvid::int32 delta);
   void FlushScheduledSubscriptions();
   void SendScheduledSubscriptionCommand(const ListAddressSet& addresses, bool add);
   corvid::status_t SendAddRemovePoints(IControlPointValueUpdateGateway* gateway, bool add, bool metered);
   void ClearCallbacksTable(CallbackTable& table);
   void ClearSubscriptionsTable();

   // ---- value updates and value sets ----
   corvid::status_t SetControlPointValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                          IControlPointValueSubscriber* subscriber, MixerFlags flags) override;
   corvid::status_t AddControlPointValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& deltas,
                                          const IControlPointValueSet* minimums, const IControlPointValueSet* maximums,
                                          IControlPointValueSubscriber* subscriber) override;
   corvid::status_t CopyControlPointValues(const corvid::Ref<IControlPointAddressSet>& sources,
                                           const corvid::Ref<IControlPointAddressSet>& destinations) override;
   /** Takes a values-updated message's sets: each value of an address the hub holds goes into its record. Sets whose
    *  walk would pass the message's budget (HeldAddressWalk.h), or the hub's ceiling of processor time for it, are
    *  refused whole with one line: no record changes. */
   void ControlPointsUpdated(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) override;
   void ControlPointUpdated(const ControlPointAddress& address, const ControlPointValue& value);
   /** The ceiling of processor time that walking one received message's sets may take (DEFAULT_CPU_CEILING_NANOS
    *  unless the owner says otherwise: on a host's message thread, MESSAGE_THREAD_CPU_CEILING_NANOS); handed on to
    *  the metering gateway the hub uses. */
   void SetReceivedSetCpuCeiling(corvid::uint64 nanos);
   corvid::uint64 GetReceivedSetCpuCeiling() const { return _receivedSetCpuCeiling; }
   void BeginGatewayMessageReceivedBatch() override;
   void EndGatewayMessageReceivedBatch() override;
   void UpdateSubscribers(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                          IControlPointValueSubscriber* originator);
   void UpdateSubscribers(const ControlPointAddress& address, const ControlPointValue& value,
                          IControlPointValueSubscriber* originator);
   void UpdateSubscribersRelative(const IControlPointAddressSet& addresses, const IControlPointValueSet& deltas,
                                  const IControlPointValueSet* minimums, const IControlPointValueSet* maximums,
                                  IControlPointValueSubscriber* originator);
   void PutCallbackRecordIntoDirtyList(CallbackRecord& record);
   /** Owes the subscriber a ControlPointValueUpdateBatchCompleted in the current (or next) flush, when it
    *  registered for batch completions. */
   void AddToBatchSubscribersToNotify(IControlPointValueSubscriber* subscriber);
   void FullyFlushBatchUpdateSubscribersAndControlPointUpdates();
   void ClearChangedAddressesList(bool notify, const SubscriberSet* batchUpdateSubscribers,
                                  SubscriberSet* subscribersToNotify);
   void FlushBatchUpdateSubscribers();
   void FlushControlPointUpdates();
   void ClearCachedValues(const IControlPointAddressSet& addresses);
   const ControlPointValue* GetSubscribedLocalValue(const ControlPointAddress& address) const override;
   bool IsSubscribedLocalValueTimeDependentAtTime(const ControlPointAddress& address,
                                                  corvid::int64 time) const override;
   bool IsUpdateFromLocal() const override { return _localUpdateNestCount.GetCount() != 0; }

   // the hub as a subscriber of the metering gateway
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
   void ControlPointValueUpdateBatchCompleted() override;

   // ---- value requests ----
   corvid::status_t RequestControlPointValues(const corvid::String& requestTag,
                                              const corvid::Ref<IControlPointAddressSet>& addresses, MixerFlags flags,
                                              IControlPointValueSubscriber* subscriber) override;
   corvid::status_t CancelControlPointValuesRequest(const corvid::String& requestTag,
                                                    IControlPointValueSubscriber* subscriber) override;
   void ControlPointValuesRequestReturned(const corvid::String& requestTag,
                                          const corvid::Ref<IControlPointAddressSet>& addresses,
                                          const corvid::Ref<IControlPointValueSet>& values) override;
   void ClearPendingControlPointValuesRequests(bool notify);

   /** Ends, as failed halves, the metered halves of requests whose metering gateway the hub no longer uses (or
    *  no longer routes to): that gateway cancels them without an answer, so they would otherwise never end. */
   void FailAbandonedMeteredRequests();

   // ---- event subscriptions ----
   corvid::status_t AddEventSubscription(const corvid::String& eventName,
                                         IControlPointValueSubscriber* subscriber) override;
   corvid::status_t RemoveEventSubscription(const corvid::String& eventName,
                                            IControlPointValueSubscriber* subscriber) override;
   corvid::status_t RemoveAllEventSubscriptions(IControlPointValueSubscriber* subscriber) override;
   void EventsOccurred(const corvid::MessageRef& events) override;

   // ---- system time, local pulse, clock watcher and metering ----
   corvid::int64 GetSystemTime() const override;
   /** The hub's local clock in microseconds (what its clock readings are timed with). */
   corvid::uint64 GetLocalClockMicros() const { return GetLocalRunTime(); }
   void DoFakeTimeQuery();
   void ResetFakeTime();
   void LocalPulse();
   /** Whether anything consumes the local pulse: a record of [System, Pulse], or a time-based record (whose time
    *  base record refreshes the system time on each pulse). Without one a pulse changes only the counter. */
   bool IsLocalPulseNeeded() const;
   /** Who hears when the answer of IsLocalPulseNeeded() may have changed (null: nobody); not owned. */
   void SetLocalPulseDemandWatcher(ILocalPulseDemandWatcher* watcher) { _localPulseDemandWatcher = watcher; }
   void SetAlwaysWatchTheClock(bool always);
   void AdjustNumberOfTimeBasedCallbackRecords(corvid::int32 delta);
   void UpdateFastSystemClockRequired();
   corvid::status_t GetLastUDPPacketReceiveTime(corvid::uint64& receiveTime, bool* hasMeteredAddresses) const;
   bool IsUDPPanicked() const;

   /** Chooses where metered addresses are served: the process's shared metering gateway for the geometry's
    *  target, or (with no valid target, or with disableMulticast) the proxy. With disableMulticast and a valid
    *  target the hub stays registered with the metering gateway for the clock and the panic flag. These two are
    *  defined with the multicast metering (mcast/BasicGatewayMeteringSource.cpp), whose types they use. */
   void SetUDPMulticastMeteringSource(const MeterGeometry& geometry, bool disableMulticast,
                                      IMulticastUDPSocketProvider& socketProvider);
   /** The geometry of the metering gateway the hub is registered with, or the default geometry. */
   const MeterGeometry& GetMeterGeometry() const;

   // ---- inspection ----
   /** The record of a subscribed address, or null. */
   CallbackRecord* GetCallbackRecord(const ControlPointAddress& address) const;
   corvid::uint32 GetNumCallbackRecords() const { return _callbacks.GetNumItems(); }
   corvid::int32 GetUDPAddressCount() const { return _udpAddressCount; }
   corvid::int32 GetNumTimeBasedCallbackRecords() const { return _numTimeBasedCallbackRecords; }
   bool IsOperationBatchOpen() const { return _operationBatchNestCount.IsInBatch(); }
   bool IsUDPMulticastDisabled() const { return _udpMulticastDisabled; }
   corvid::int32 GetLocalPulseCount() const { return _localPulseCount; }
   bool IsWatchingTheClock() const { return _dummyClockWatcher != nullptr; }

protected:
   /** The local clock in microseconds; GetRunTime64() unless a test stands in its own. */
   virtual corvid::uint64 GetLocalRunTime() const;

   /** Lets the metering route be chosen: sets whether metered addresses bypass the metering gateway. */
   void SetUDPMulticastDisabled(bool disabled) { _udpMulticastDisabled = disabled; }

private:
   bool IsMeteredAddress(const ControlPointAddress& address) const;
   bool IsRoutedToMetering(const ControlPointAddress& address) const;
   bool HasMeteringGateway() const;
   bool HasValidMeterTarget() const;
   IMulticastMeteringGateway* GetMulticastMeteringGateway() const;
   IAutomationUpdateGateway* GetAutomationGatewayForRecords() const;
   SubscriberInfo* GetSubscriberInfo(const IControlPointValueSubscriber* subscriber);
   void RemoveFromDirtyList(CallbackRecord& record);
   CallbackRecord* PopDirtyHead();
   void FlushAtOnceUnlessDelivering();
   void ReleaseRecord(const CallbackRecordRef& record, bool deferToBatchEnd);
   /** The subscriber's pointer text, then ':' (the proxy's half) or ';' (the metering gateway's half), then tag. */
   corvid::String MakeUpstreamTag(const IControlPointValueSubscriber* subscriber, const corvid::String& tag,
                                  bool metered = false) const;
   /** One answer (or failed half) of a pending request; the subscriber hears once every half is in. */
   void TakeRequestAnswer(IControlPointValueSubscriber* subscriber, const corvid::String& tag, bool metered,
                          const corvid::Ref<IControlPointAddressSet>& addresses,
                          const corvid::Ref<IControlPointValueSet>& values);
   void TakeFakeTimeAnswer(const corvid::Ref<IControlPointAddressSet>& addresses,
                           const corvid::Ref<IControlPointValueSet>& values);
   void SweepWatchers(SharedWatcherTable& table, corvid::uint64 threshold);
   void StoreReceivedValue(CallbackRecord& record, const ControlPointValue& value);
   /** Gives the metering gateway the hub uses its ceiling (mcast/BasicGatewayMeteringSource.cpp). */
   void HandOnReceivedSetCpuCeiling();

   CallbackTable _callbacks;
   HeldAdditions _callbackAdditions; // every record put into _callbacks is noted
   corvid::uint64 _receivedSetCpuCeiling = corvid::DEFAULT_CPU_CEILING_NANOS;
   CallbackTable _removedCallbacks;
   corvid::int32 _udpAddressCount = 0;
   CallbackRecord* _dirtyCallbacks = nullptr;
   corvid::NestCount _deliveryBatchNestCount;
   corvid::Hashtable<IControlPointValueSubscriber*, SubscriberInfo> _subscribers;
   SubscriberSet _batchUpdateSubscribers;
   SubscriberSet _batchSubscribersToNotify;
   SharedWatcherTable _trajectoryWatchers;
   SharedWatcherTable _tesseraWatchers;
   SharedWatcherTable _reelbankDeckWatchers;
   corvid::Hashtable<corvid::String, corvid::Hashtable<IControlPointValueSubscriber*, corvid::uint32>>
       _eventSubscribers;
   corvid::Hashtable<corvid::String, corvid::Ref<corvid::StringMatcher>> _eventMatchers;
   corvid::NestCount _operationBatchNestCount;
   bool _enabled = true;
   bool _proxyConnected = false;
   bool _connected = false;
   corvid::NestCount _localUpdateNestCount;
   const IAccessPolicyProvider* _accessPolicyProvider;
   corvid::int32 _numTimeBasedCallbackRecords = 0;
   bool _udpMulticastDisabled = false;
   bool _syntheticCallbacksEnabled = true;
   corvid::int64 _fakeSystemTime;
   corvid::uint64 _fakeSystemTimeRunTime;
   corvid::uint64 _lastFakeTimeQueryTime = 0;
   corvid::Hashtable<ControlPointAddress, corvid::int32> _scheduledSubscriptionChanges;
   corvid::Ref<IControlPointAddressSet> _batchedCopySources;
   corvid::Ref<IControlPointAddressSet> _batchedCopyDestinations;
   IControlPointValueSubscriber* _timeTravelSubscriber = nullptr;
   corvid::uint64 _lastAbandonedWatcherCheckTime = 0;
   corvid::int32 _localPulseCount = 0;
   DummyClockWatcher* _dummyClockWatcher = nullptr;
   ILocalPulseDemandWatcher* _localPulseDemandWatcher = nullptr;
};

/** A subscriber that only holds the hub's subscription to the system time base. */
class DummyClockWatcher : public IControlPointValueSubscriber
{
public:
   explicit DummyClockWatcher(IControlPointValueUpdateGateway* gateway);
};

} // namespace qorvcommon

#endif
