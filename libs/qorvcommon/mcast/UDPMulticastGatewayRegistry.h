// The process-wide registry of multicast metering gateways: one per multicast target, port and system key, shared
// by every connection that meters that system. The table is locked, so the registry may be asked from any thread;
// the gateways it holds belong to the one thread that owns the control-point gateways.
#ifndef QORVCOMMON_MCAST_UDPMULTICASTGATEWAYREGISTRY_H
#define QORVCOMMON_MCAST_UDPMULTICASTGATEWAYREGISTRY_H

#include "corvid/util/HashParts.h"
#include "qorvcommon/gateways/IControlPointValueUpdateGateway.h"
#include "qorvcommon/mcast/IUDPPacketReceiver.h"
#include "qorvcommon/mcast/MeterGeometry.h"

namespace qorvcommon
{

/** The registry's key: a multicast target (address, interface index, port) and a system key. */
class IPAddressAndPortAndSystemKey
{
public:
   IPAddressAndPortAndSystemKey() = default;
   IPAddressAndPortAndSystemKey(const IPAddressAndPort& target, int32 systemKey)
       : _target(target), _systemKey(systemKey)
   {
   }

   bool operator==(const IPAddressAndPortAndSystemKey& rhs) const;
   bool operator!=(const IPAddressAndPortAndSystemKey& rhs) const { return !(*this == rhs); }

   /** The hashes of the interface index, the low half and the high half (little-endian bytes), the port and the
    *  system key, summed. */
   uint32 HashCode() const { return HashParts::PlainHashOf(*this); }
   void AddHashParts(HashParts& parts) const;

   /** The target with its port, IPv4 style, then " (sk=N)" with the key written as an unsigned number. */
   String ToString() const;

   const IPAddressAndPort& GetTarget() const { return _target; }
   int32 GetSystemKey() const { return _systemKey; }

private:
   IPAddressAndPort _target;
   int32 _systemKey = 0;
};

/** The registered gateway for the geometry's key when its geometry is equal; otherwise a new gateway replaces any
 *  registered one for the key (which is shut down). Null when a new one cannot be made or registered. */
Ref<IControlPointValueUpdateGateway> GetUDPMulticastMeteringReceptionGateway(const MeterGeometry& geometry,
                                                                             IMulticastUDPSocketProvider& provider);

/** Drops every registered gateway that has no registered subscriber. */
void FlushUnusedUDPMulticastMeteringReceptionGateways();

/** Makes every listening gateway leave and re-join its streams, on the interfaces present now. */
void RethinkUDPMulticastInterfaces();

/** One entry per gateway: its key, " (Active)" or " (Inactive)", a line break, its receiver text, a line break. */
String GetCurrentUDPMulticastInterfacesInfoText();

/** For a socket provider that is going away: every registered gateway that opens its streams through leaving
 *  takes replacement instead and, when listening, opens its streams again through it (streams opened through the
 *  leaving provider may depend on it). */
void HandOverUDPMulticastSocketProvider(IMulticastUDPSocketProvider& leaving, IMulticastUDPSocketProvider& replacement);

/** A provider that opens nothing, for gateways whose provider went and that no other can serve. */
IMulticastUDPSocketProvider& GetNullUDPMulticastSocketProvider();

/** The number of registered gateways. */
uint32 GetNumUDPMulticastMeteringReceptionGateways();

} // namespace qorvcommon

#endif
