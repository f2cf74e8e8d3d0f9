// A socket provider for the metering harnesses: every stream "opens" without a socket, so receivers and gateways
// run on packets the harness hands them.
#ifndef FUZZ_QORVCOMMON_NULLSOCKETPROVIDER_H
#define FUZZ_QORVCOMMON_NULLSOCKETPROVIDER_H

#include <new>

#include "qorvcommon/mcast/UDPPacketReceiver.h"

namespace corvid_fuzz
{

class NullSocketProvider : public qorvcommon::IMulticastUDPSocketProvider
{
public:
   corvid::Ref<qorvcommon::IMulticastUDPSocketObject>
   CreateUDPSocketObject(qorvcommon::IUDPPacketReceiver*, const qorvcommon::MeterGeometry&, corvid::uint8) override
   {
      return corvid::Ref<qorvcommon::IMulticastUDPSocketObject>(new (std::nothrow) NullHandle);
   }

private:
   class NullHandle : public qorvcommon::IMulticastUDPSocketObject
   {
   };
};

} // namespace corvid_fuzz

#endif
