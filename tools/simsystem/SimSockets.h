// The UDP sockets of the simulated system, and why a port could not be had.
#ifndef SIMSYSTEM_SIMSOCKETS_H
#define SIMSYSTEM_SIMSOCKETS_H

#include "corvid/util/IPAddress.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/Queue.h"
#include "simsystem/SimStartFailure.h"

namespace simsystem
{

using namespace corvid;

/** The interfaces to use: the one given, or every suitable one (Wi-Fi admitted) when it is 0. */
Queue<uint32> GetSimInterfaceIndices(uint32 interfaceIndex);

/** A non-blocking UDP socket bound, shared, to port on every address and joined to the base address's group on
 *  each of the interfaces; null (with a log line, and why in optRetFailure) when it cannot be bound or no group
 *  can be joined. */
ConstSocketRef CreateSimMulticastSocket(const IPAddress& base, uint16 port, uint32 interfaceIndex, const char* what,
                                        SimStartFailure* optRetFailure = nullptr);

/** A non-blocking UDP socket bound, shared, to port on every address; null (logged, and why in optRetFailure) on
 *  failure. */
ConstSocketRef CreateSimUDPSocket(uint16 port, const char* what, SimStartFailure* optRetFailure = nullptr);

/** Binds a TCP socket of its own to port on address (invalid: every address), as a listening socket is bound,
 *  and closes it again: 0 when that works, else the errno that bind gave (EADDRINUSE: the port is taken). */
int GetTCPBindError(uint16 port, const IPAddress& address);

} // namespace simsystem

#endif
