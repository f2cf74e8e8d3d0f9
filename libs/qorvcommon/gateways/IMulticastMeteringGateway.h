// What the hub needs of the shared multicast metering gateway beyond the control-point gateway interface: its
// clock, its panic state, whether it has a meter stream target, and the fast clock stream switch; and of the
// registry that shares those gateways, their release once nobody uses them.
#ifndef QORVCOMMON_GATEWAYS_IMULTICASTMETERINGGATEWAY_H
#define QORVCOMMON_GATEWAYS_IMULTICASTMETERINGGATEWAY_H

#include "qorvcommon/gateways/IControlPointValueUpdateGateway.h"

namespace qorvcommon
{

/** A metering gateway is an IControlPointValueUpdateGateway that is also this; the hub finds it with a run-time
 *  type test on the gateway it is registered with. Its GetSystemTime() is INT64_MAX until the first clock packet. */
class IMulticastMeteringGateway
{
public:
   IMulticastMeteringGateway() = default;
   virtual ~IMulticastMeteringGateway() = default;

   /** True when the gateway's meter geometry names a usable multicast target (port not 0, a valid address). */
   virtual bool HasValidMeterTarget() const = 0;

   /** The local GetRunTime64() time at which the last clock packet arrived. */
   virtual corvid::uint64 GetLastClockPacketReceiveTime() const = 0;

   /** True while every meter stream is panicked. */
   virtual bool IsPanicked() const = 0;

   /** Adds (wants) or removes (not wants) the subscriber from those that want the fast clock stream. */
   virtual void SetSubscriberWantsFastSystemClockUpdates(IControlPointValueSubscriber* subscriber, bool wants) = 0;
};

/** Drops the shared metering gateways that no subscriber uses any more. */
using UnusedMeteringGatewaysFlusher = void (*)();

/** Installed by the registry of shared metering gateways before it hands out its first one. */
void SetUnusedMeteringGatewaysFlusher(UnusedMeteringGatewaysFlusher flusher);

/** Calls the installed flusher; does nothing when none is installed, as then no shared gateway exists. */
void FlushUnusedMeteringGateways();

} // namespace qorvcommon

#endif
