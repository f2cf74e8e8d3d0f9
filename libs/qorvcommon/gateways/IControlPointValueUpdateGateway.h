// The control-point gateway family: the gateway interface and its subscriber interface.
#ifndef QORVCOMMON_GATEWAYS_ICONTROLPOINTVALUEUPDATEGATEWAY_H
#define QORVCOMMON_GATEWAYS_ICONTROLPOINTVALUEUPDATEGATEWAY_H

#include "corvid/util/String.h"
#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "qorvcommon/controlpoints/IControlPointValueSet.h"
#include "qorvcommon/gateways/IUpdateGateway.h"
#include "qorvcommon/sets/MixerFlags.h"

namespace qorvcommon
{

class IControlPointValueSubscriber;

/** A gateway through which subscribers subscribe to, set, add to, copy and request control-point values and
 *  named events; updates travel back through the downstream half of the interface. */
class IControlPointValueUpdateGateway : public IUpdateGateway
{
public:
   IControlPointValueUpdateGateway() = default;
   ~IControlPointValueUpdateGateway() override = default;

   virtual corvid::status_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                                 IControlPointValueSubscriber* subscriber) = 0;
   virtual corvid::status_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                                    IControlPointValueSubscriber* subscriber) = 0;
   virtual corvid::status_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) = 0;
   virtual corvid::status_t SetControlPointValues(const IControlPointAddressSet& addresses,
                                                  const IControlPointValueSet& values,
                                                  IControlPointValueSubscriber* subscriber, MixerFlags flags) = 0;
   virtual corvid::status_t AddControlPointValues(const IControlPointAddressSet& addresses,
                                                  const IControlPointValueSet& deltas,
                                                  const IControlPointValueSet* minimums,
                                                  const IControlPointValueSet* maximums,
                                                  IControlPointValueSubscriber* subscriber) = 0;
   virtual corvid::status_t RequestControlPointValues(const corvid::String& requestTag,
                                                      const corvid::Ref<IControlPointAddressSet>& addresses,
                                                      MixerFlags flags, IControlPointValueSubscriber* subscriber) = 0;
   virtual corvid::status_t CancelControlPointValuesRequest(const corvid::String& requestTag,
                                                            IControlPointValueSubscriber* subscriber) = 0;
   virtual corvid::status_t CopyControlPointValues(const corvid::Ref<IControlPointAddressSet>& sources,
                                                   const corvid::Ref<IControlPointAddressSet>& destinations) = 0;
   virtual corvid::status_t SendTriggerEvent(const corvid::String& eventName) = 0;
   virtual corvid::status_t AddEventSubscription(const corvid::String& eventName,
                                                 IControlPointValueSubscriber* subscriber) = 0;
   virtual corvid::status_t RemoveEventSubscription(const corvid::String& eventName,
                                                    IControlPointValueSubscriber* subscriber) = 0;
   virtual corvid::status_t RemoveAllEventSubscriptions(IControlPointValueSubscriber* subscriber) = 0;

   // Downstream: called by the network side (or an inner gateway) on the gateway serving local subscribers.
   virtual void ControlPointsUpdated(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) = 0;
   virtual void EventsOccurred(const corvid::MessageRef& events) = 0;
   virtual bool IsUpdateFromLocal() const = 0;
   virtual void ControlPointValuesRequestReturned(const corvid::String& requestTag,
                                                  const corvid::Ref<IControlPointAddressSet>& addresses,
                                                  const corvid::Ref<IControlPointValueSet>& values) = 0;

   /** The value held for a subscribed address, or null when none is held. */
   virtual const ControlPointValue* GetSubscribedLocalValue(const ControlPointAddress& address) const = 0;
   virtual bool IsSubscribedLocalValueTimeDependentAtTime(const ControlPointAddress& address, int64 time) const = 0;
   virtual bool IsRegisteredSubscriber(const IControlPointValueSubscriber* subscriber) const = 0;
   virtual void GatewayDisconnected() = 0;
   virtual void GatewayConnected() = 0;

   /** The connected system's clock, in nanoseconds. */
   virtual int64 GetSystemTime() const = 0;
   virtual void RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsBatchCompletions) = 0;
   virtual void UnregisterSubscriber(IControlPointValueSubscriber* subscriber) = 0;
};

/** The process-wide gateway that refuses everything; stands in wherever there is no gateway. Never hold it
 *  through a counting reference. */
IControlPointValueUpdateGateway* GetDummyMixerGateway();

/** Receives control-point updates, request results, events and connection changes from the gateway it is
 *  attached to. Every callback does nothing by default. */
class IControlPointValueSubscriber : public IUpdateGatewaySubscriber
{
public:
   IControlPointValueSubscriber() = default;

   /** Attaches to the gateway at once, as SetMixerGateway() does. */
   explicit IControlPointValueSubscriber(IControlPointValueUpdateGateway* gateway, bool wantsBatchCompletions = false)
   {
      SetMixerGateway(gateway, wantsBatchCompletions);
   }

   /** Detaches from the gateway it is attached to, if any. */
   ~IControlPointValueSubscriber() override;

   IControlPointValueSubscriber(const IControlPointValueSubscriber&) = delete;
   IControlPointValueSubscriber& operator=(const IControlPointValueSubscriber&) = delete;

   virtual void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value)
   {
      (void)address;
      (void)value;
   }
   virtual void ControlPointValueUpdateBatchCompleted() {}
   virtual void ControlPointValuesRequestResultsReturned(const corvid::String& requestTag,
                                                         const corvid::Ref<IControlPointAddressSet>& addresses,
                                                         const corvid::Ref<IControlPointValueSet>& values)
   {
      (void)requestTag;
      (void)addresses;
      (void)values;
   }
   virtual void MixerGatewayConnectionStateChanged() {}
   virtual void AccessPoliciesChanged() {}
   virtual void EventOccurred(const corvid::String& eventName) { (void)eventName; }

   /** Moves the subscriber to another gateway (or to none): unregisters from the old one, registers with the
    *  new one. The same gateway again does nothing. */
   void SetMixerGateway(IControlPointValueUpdateGateway* gateway, bool wantsBatchCompletions);

   /** The gateway attached to, or the dummy gateway when there is none, so callers never test for null. */
   IControlPointValueUpdateGateway* GetMixerGateway() const
   {
      return _mixerGateway ? _mixerGateway : GetDummyMixerGateway();
   }

   /** The attached gateway as stored, null when detached. */
   IControlPointValueUpdateGateway* GetMixerGatewayPointer() const { return _mixerGateway; }

   /** Forgets the gateway without unregistering; for a gateway that is shutting down and forgets its
    *  subscribers itself. */
   void ClearMixerGatewayPointer() { _mixerGateway = nullptr; }

private:
   IControlPointValueUpdateGateway* _mixerGateway = nullptr;
};

} // namespace qorvcommon

#endif
