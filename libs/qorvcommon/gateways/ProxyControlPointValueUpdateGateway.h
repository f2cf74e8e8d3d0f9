// A control-point gateway that forwards commands and queries to a proxy and update callbacks to a reverse proxy,
// answering a fixed status when it has nowhere to send a command.
#ifndef QORVCOMMON_GATEWAYS_PROXYCONTROLPOINTVALUEUPDATEGATEWAY_H
#define QORVCOMMON_GATEWAYS_PROXYCONTROLPOINTVALUEUPDATEGATEWAY_H

#include "qorvcommon/gateways/IControlPointValueUpdateGateway.h"

namespace qorvcommon
{

// The two directions are separate references, each of which may be null or be replaced after
// construction. The setters take no lock, so change them on the thread that uses the gateway. Two
// gateways that hold counting references to each other, one as proxy and the other as reverse
// proxy, keep each other alive until one of the references is cleared.
class ProxyControlPointValueUpdateGateway : public IControlPointValueUpdateGateway
{
public:
   // Both references start out null, so commands get fixedStatus until SetProxy() supplies a
   // target.
   explicit ProxyControlPointValueUpdateGateway(corvid::status_t fixedStatus) : _fixedStatus(fixedStatus) {}
   // Sets the forward direction alone: the reverse proxy stays null until SetReverseProxy() is
   // called. The reference goes straight into the member, so a derived class's override of
   // SetProxy() does not see this first proxy.
   ProxyControlPointValueUpdateGateway(const corvid::Ref<IControlPointValueUpdateGateway>& proxy,
                                       corvid::status_t fixedStatus)
       : _proxy(proxy), _fixedStatus(fixedStatus)
   {
   }
   // After the body has run, members go in reverse order of declaration: the reverse proxy's
   // reference is released before the proxy's.
   ~ProxyControlPointValueUpdateGateway() override;

   // Deleting the copy operations also leaves the class without implicit moves, so an existing
   // instance is shared by pointer or Ref.
   ProxyControlPointValueUpdateGateway(const ProxyControlPointValueUpdateGateway&) = delete;
   ProxyControlPointValueUpdateGateway& operator=(const ProxyControlPointValueUpdateGateway&) = delete;

   // Begin and End are separate calls, so replace the proxy outside a batch: otherwise the old one
   // is left with an open batch and the new one gets an End without its Begin.
   void BeginGatewayOperationBatch(const char* batchName) override;
   void EndGatewayOperationBatch(const char* batchName) override;
   corvid::status_t SendMessageToGateway(const corvid::MessageRef& msg, IUpdateGatewaySubscriber* subscriber) override;
   void BeginGatewayMessageReceivedBatch() override;
   void EndGatewayMessageReceivedBatch() override;
   void GatewayShutdown() override;
   // A bool cannot carry the fixed status, and neither can the pointer and time results of other
   // queries below.
   bool IsConnected() const override;

   corvid::status_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                         IControlPointValueSubscriber* subscriber) override;
   corvid::status_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                            IControlPointValueSubscriber* subscriber) override;
   corvid::status_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) override;
   corvid::status_t SetControlPointValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                          IControlPointValueSubscriber* subscriber, MixerFlags flags) override;
   corvid::status_t AddControlPointValues(const IControlPointAddressSet& addresses, const IControlPointValueSet& deltas,
                                          const IControlPointValueSet* minimums, const IControlPointValueSet* maximums,
                                          IControlPointValueSubscriber* subscriber) override;
   // The tag ties a request to its cancellation and to the answer, which comes back in the other
   // direction through ControlPointValuesRequestReturned().
   corvid::status_t RequestControlPointValues(const corvid::String& requestTag,
                                              const corvid::Ref<IControlPointAddressSet>& addresses, MixerFlags flags,
                                              IControlPointValueSubscriber* subscriber) override;
   corvid::status_t CancelControlPointValuesRequest(const corvid::String& requestTag,
                                                    IControlPointValueSubscriber* subscriber) override;
   corvid::status_t CopyControlPointValues(const corvid::Ref<IControlPointAddressSet>& sources,
                                           const corvid::Ref<IControlPointAddressSet>& destinations) override;
   corvid::status_t SendTriggerEvent(const corvid::String& eventName) override;
   corvid::status_t AddEventSubscription(const corvid::String& eventName,
                                         IControlPointValueSubscriber* subscriber) override;
   corvid::status_t RemoveEventSubscription(const corvid::String& eventName,
                                            IControlPointValueSubscriber* subscriber) override;
   corvid::status_t RemoveAllEventSubscriptions(IControlPointValueSubscriber* subscriber) override;
   void ControlPointsUpdated(const IControlPointAddressSet& addresses, const IControlPointValueSet& values) override;
   void EventsOccurred(const corvid::MessageRef& events) override;
   bool IsUpdateFromLocal() const override;
   void ControlPointValuesRequestReturned(const corvid::String& requestTag,
                                          const corvid::Ref<IControlPointAddressSet>& addresses,
                                          const corvid::Ref<IControlPointValueSet>& values) override;
   const ControlPointValue* GetSubscribedLocalValue(const ControlPointAddress& address) const override;
   bool IsSubscribedLocalValueTimeDependentAtTime(const ControlPointAddress& address, int64 time) const override;
   bool IsRegisteredSubscriber(const IControlPointValueSubscriber* subscriber) const override;
   void GatewayDisconnected() override;
   void GatewayConnected() override;
   int64 GetSystemTime() const override;
   void RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsBatchCompletions) override;
   void UnregisterSubscriber(IControlPointValueSubscriber* subscriber) override;

   /** Where commands and queries go; the reference's counting choice is kept. */
   virtual void SetProxy(const corvid::Ref<IControlPointValueUpdateGateway>& proxy) { _proxy = proxy; }

   /** Where update callbacks and received-batch brackets go; the reference's counting choice is kept. */
   virtual void SetReverseProxy(const corvid::Ref<IControlPointValueUpdateGateway>& reverseProxy)
   {
      // Like SetProxy(), this replaces the reference and nothing else: neither the old nor the new
      // gateway is told, and no subscriptions are moved.
      _reverseProxy = reverseProxy;
   }

   // Returns the member itself, so a caller that keeps this C++ reference sees the next
   // SetProxy(). Copy the Ref to hold on to the present proxy.
   const corvid::Ref<IControlPointValueUpdateGateway>& GetProxy() const { return _proxy; }
   const corvid::Ref<IControlPointValueUpdateGateway>& GetReverseProxy() const { return _reverseProxy; }
   corvid::status_t GetFixedStatus() const { return _fixedStatus; }

private:
   // Ref rather than ConstRef: commands on the proxy are non-const. Counting follows the reference given.
   corvid::Ref<IControlPointValueUpdateGateway> _proxy;
   corvid::Ref<IControlPointValueUpdateGateway> _reverseProxy;
   // Given by either constructor and without a setter; derived classes read it through
   // GetFixedStatus().
   corvid::status_t _fixedStatus;
};

} // namespace qorvcommon

#endif
