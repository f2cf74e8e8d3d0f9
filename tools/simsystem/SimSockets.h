// The UDP sockets of the simulated system.
#ifndef SIMSYSTEM_SIMSOCKETS_H
#define SIMSYSTEM_SIMSOCKETS_H

#include "corvid/util/IPAddress.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/Queue.h"

namespace simsystem
{

using namespace corvid;

/** The interfaces to use: the one given, or every suitable one (Wi-Fi admitted) when it is 0. */
Queue<uint32> GetSimInterfaceIndices(uint32 interfaceIndex);

/** A non-blocking UDP socket bound, shared, to port on every address and joined to the base address's group on
 *  each of the interfaces; null (with a log line) when it cannot be bound or no group can be joined. */
ConstSocketRef CreateSimMulticastSocket(const IPAddress& base, uint16 port, uint32 interfaceIndex, const char* what);

/** A non-blocking UDP socket bound, shared, to port on every address; null (logged) on failure. */
ConstSocketRef CreateSimUDPSocket(uint16 port, const char* what);

} // namespace simsystem

#endif
