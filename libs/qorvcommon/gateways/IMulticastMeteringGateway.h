// What the hub needs of the shared multicast metering gateway beyond the control-point gateway interface: its
// clock, its panic state, whether it has a meter stream target, and the fast clock stream switch.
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

} // namespace qorvcommon

#endif
