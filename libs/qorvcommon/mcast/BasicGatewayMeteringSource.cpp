// The hub's metering source: which shared metering gateway it is registered with, and whether its metered
// addresses go there or through the proxy. Part of the hub, defined here beside the registry and the receiver it
// reaches.
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/gateways/HubAddresses.h"
#include "qorvcommon/mcast/UDPMulticastGatewayRegistry.h"
#include "qorvcommon/mcast/UDPMulticastUpdateGateway.h"
#include "qorvcommon/mcast/UDPPacketReceiver.h"
#include "qorvcommon/sets/SingleAddressSet.h"

namespace qorvcommon
{

namespace
{
bool HasValidTarget(const MeterGeometry& geometry)
{
   const IPAddressAndPort& t = geometry.GetMulticastTarget();
   return (t.GetIPAddress().IsValid()) && (t.GetPort() != 0);
}
} // namespace

void BasicControlPointValueUpdateGateway::HandOnReceivedSetCpuCeiling()
{
   if (UDPMulticastUpdateGateway* meter = dynamic_cast<UDPMulticastUpdateGateway*>(GetMixerGatewayPointer()))
      meter->LimitReceivedSetCpuCeiling(_receivedSetCpuCeiling);
}

const MeterGeometry& BasicControlPointValueUpdateGateway::GetMeterGeometry() const
{
   static const MeterGeometry defaultGeometry;
   const UDPPacketReceiver* receiver = dynamic_cast<const UDPPacketReceiver*>(GetMixerGatewayPointer());
   return receiver ? receiver->GetMeterGeometry() : defaultGeometry;
}

void BasicControlPointValueUpdateGateway::SetUDPMulticastMeteringSource(const MeterGeometry& geometry,
                                                                        bool disableMulticast,
                                                                        IMulticastUDPSocketProvider& socketProvider)
{
   if ((geometry == GetMeterGeometry()) && (disableMulticast == _udpMulticastDisabled)) return;

   // Withdraw the metered addresses from the old route, blanking their values first.
   const bool oldValid = (!_udpMulticastDisabled) && (HasValidTarget(GetMeterGeometry()));
   if (oldValid)
   {
      SetControlsToBlank(true);
      (void)SendAddRemovePoints(GetMixerGateway(), false, true);
   }
   else
   {
      const Ref<IControlPointValueUpdateGateway> proxy = GetProxy();
      (void)SendAddRemovePoints(proxy(), false, true);
   }

   bool queryFakeTime = false;
   if (HasValidTarget(geometry))
   {
      const Ref<IControlPointValueUpdateGateway> meter =
          GetUDPMulticastMeteringReceptionGateway(geometry, socketProvider);
      if (meter() != GetMixerGatewayPointer()) SetMixerGateway(meter(), true);
      HandOnReceivedSetCpuCeiling();
      if (meter() != nullptr) (void)meter()->AddMixerSubscription(SingleAddressSet(SYSTEM_METER_FAULT_ADDRESS), this);
      UpdateFastSystemClockRequired();
      ResetFakeTime();
   }
   else
   {
      if (GetMixerGatewayPointer() != nullptr) SetMixerGateway(nullptr, false);
      FlushUnusedUDPMulticastMeteringReceptionGateways();
      queryFakeTime = true;
   }
   _udpMulticastDisabled = disableMulticast;

   // Send the metered addresses along the new route.
   const bool currentValid = (!disableMulticast) && (HasValidTarget(GetMeterGeometry()));
   if (currentValid)
   {
      SetControlsToBlank(true);
      (void)SendAddRemovePoints(GetMixerGateway(), true, true);
   }
   else
   {
      const Ref<IControlPointValueUpdateGateway> proxy = GetProxy();
      (void)SendAddRemovePoints(proxy(), true, true);
   }
   FlushUnusedUDPMulticastMeteringReceptionGateways();
   if (queryFakeTime) DoFakeTimeQuery();

   // Value requests whose metered half went along the old route end now.
   FailAbandonedMeteredRequests();
}

} // namespace qorvcommon
