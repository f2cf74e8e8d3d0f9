/*
 * Builds both gateway chains of one connection as a single object and hands out interface pointers
 * into it, which stay valid until the owner deletes it. Both gateways share the transmitter, and
 * each is also the receiver for its own link. On a local pulse the owner calls LocalPulse() and
 * then RetryFailedMeterStreams(), and IsLocalPulseNeeded() tells it whether pulses are wanted.
 */
#include "qorvcommon/glue/CompleteCoreConnectionGateways.h"

#include "qorvcommon/automation/CompleteAutomationUpdateGateway.h"
#include "qorvcommon/gateways/CompleteControlPointValueUpdateGateway.h"
#include "qorvcommon/mcast/UDPPacketReceiver.h"

namespace qorvcommon
{

namespace
{

class CompleteCoreConnectionGateways : public ICoreConnectionGateways
{
public:
   explicit CompleteCoreConnectionGateways(INetworkTransmitter& transmitter)
       : _automation(nullptr, false, true, &transmitter, CORE_AUTOMATION_LINK_COOKIE),
         _mixer(nullptr, &_automation, &transmitter, nullptr, 200)
   {
   }

   IAutomationUpdateGateway* GetAutomationGateway() override { return &_automation; }
   INetworkReceiver* GetAutomationReceiver() override { return &_automation; }
   IControlPointValueUpdateGateway* GetMixerGateway() override { return &_mixer; }
   INetworkReceiver* GetMixerReceiver() override { return &_mixer; }
   INetworkDataGenerator* GetMixerDataGenerator() override { return &_mixer; }
   void LocalPulse() override { _mixer.LocalPulse(); }

   void SetUDPMulticastMeteringSource(const MeterGeometry& geometry, bool disableMulticast,
                                      IMulticastUDPSocketProvider& provider) override
   {
      _mixer.SetUDPMulticastMeteringSource(geometry, disableMulticast, provider);
   }

   void SetAlwaysWatchTheClock(bool always) override { _mixer.SetAlwaysWatchTheClock(always); }

   // Failed meter streams are retried on local pulses, so a pending retry must keep the pulse
   // going even when the mixer itself needs none.
   bool IsLocalPulseNeeded() override
   {
      if (_mixer.IsLocalPulseNeeded()) return true;
      const UDPPacketReceiver* r = dynamic_cast<const UDPPacketReceiver*>(_mixer.GetMixerGatewayPointer());
      // A null r means the upstream gateway is no UDP receiver, so there are no streams to retry.
      return (r != nullptr) && (r->GetNextStreamRetryTime() != CORVID_TIME_NEVER);
   }

   void SetLocalPulseDemandWatcher(ILocalPulseDemandWatcher* watcher) override
   {
      _mixer.SetLocalPulseDemandWatcher(watcher);
   }

   void RetryFailedMeterStreams() override
   {
      // The mixer's upstream gateway is the shared metering gateway while multicast metering is chosen.
      if (UDPPacketReceiver* r = dynamic_cast<UDPPacketReceiver*>(_mixer.GetMixerGatewayPointer()))
         r->RetryFailedStreams();
   }

   void GatewayShutdown() override
   {
      _automation.GatewayShutdown();
      _mixer.GatewayShutdown();
   }

private:
   // Must stay declared before _mixer, which is constructed with its address and is destroyed
   // first.
   CompleteAutomationUpdateGateway _automation;
   CompleteControlPointValueUpdateGateway _mixer;
};

} // namespace

ICoreConnectionGateways* MakeCompleteCoreConnectionGateways(INetworkTransmitter& transmitter)
{
   // The caller owns the result and must handle null, which newnothrow gives when memory runs out.
   ICoreConnectionGateways* ret = newnothrow CompleteCoreConnectionGateways(transmitter);
   if (ret == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return ret;
}

} // namespace qorvcommon
