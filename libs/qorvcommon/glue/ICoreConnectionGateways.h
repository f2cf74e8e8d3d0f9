// The two gateway chains that a connection serves: the automation chain and the control-point (mixer) chain,
// made by a factory with the connection as their transmitter.
#ifndef QORVCOMMON_GLUE_ICORECONNECTIONGATEWAYS_H
#define QORVCOMMON_GLUE_ICORECONNECTIONGATEWAYS_H

#include "qorvcommon/gateways/IAutomationUpdateGateway.h"
#include "qorvcommon/gateways/IControlPointValueUpdateGateway.h"
#include "qorvcommon/gateways/INetworkInterfaces.h"
#include "qorvcommon/mcast/IUDPPacketReceiver.h"

namespace qorvcommon
{

/** The user data of the automation gateway's sends; the mixer gateway's is null. */
inline void* const CORE_AUTOMATION_LINK_COOKIE = reinterpret_cast<void*>(1);

class ICoreConnectionGateways
{
public:
   virtual ~ICoreConnectionGateways() = default;

   virtual IAutomationUpdateGateway* GetAutomationGateway() = 0;
   virtual INetworkReceiver* GetAutomationReceiver() = 0;

   virtual IControlPointValueUpdateGateway* GetMixerGateway() = 0;
   virtual INetworkReceiver* GetMixerReceiver() = 0;
   virtual INetworkDataGenerator* GetMixerDataGenerator() = 0;

   /** The owner thread's local pulse (every 50 ms while the connection runs). */
   virtual void LocalPulse() {}

   /** Where the mixer chain takes its meter values from: the shared metering gateway of the geometry, its streams
    *  opened through provider, or (disableMulticast, or an empty geometry) the control-point link. */
   virtual void SetUDPMulticastMeteringSource(const MeterGeometry& /*geometry*/, bool /*disableMulticast*/,
                                              IMulticastUDPSocketProvider& /*provider*/)
   {
   }

   /** Keeps the system clock subscribed even without a subscriber of it. */
   virtual void SetAlwaysWatchTheClock(bool /*always*/) {}

   /** Tries again the meter streams whose socket could not be opened, when their retry time has come. */
   virtual void RetryFailedMeterStreams() {}

   /** Lets go of every subscriber: the automation chain first, then the mixer chain. */
   virtual void GatewayShutdown() = 0;
};

/** Makes the gateway chains of a connection, sending through transmitter (automation with
 *  CORE_AUTOMATION_LINK_COOKIE, mixer with null). Null when they cannot be made. */
using CoreConnectionGatewaysFactory = ICoreConnectionGateways* (*)(INetworkTransmitter& transmitter);

} // namespace qorvcommon

#endif
