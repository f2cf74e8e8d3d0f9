// The replicated-database multicast groups of a system: groups and a UDP port derived from the system name, a
// per-system port and the port key, and the UDP data I/O that listens on them and sends to them.
#ifndef QORVCOMMON_GLUE_REPDBMULTICAST_H
#define QORVCOMMON_GLUE_REPDBMULTICAST_H

#include "corvid/dataio/UDPSocketDataIO.h"
#include "corvid/util/IPAddress.h"
#include "corvid/util/Queue.h"
#include "corvid/util/Socket.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

using namespace corvid;

/** The replicated-database port: (port delta + bank offset + per-system port) modulo 65536; the bank offset is
 *  25500 for a port key with bits 0-7 set, else 100 times bits 24-31. */
uint16 GetRepDBMulticastPort(uint16 perSystemPort, uint32 portKey);

/** Appends the system's group on every multicast interface (Wi-Fi not admitted), each with the replicated-database
 *  port. */
status_t GetRepDBMulticastAddressesForSystem(uint16 perSystemPort, const String& systemName, uint32 portKey,
                                             Queue<IPAddressAndPort>& appendTo);

/** A non-blocking data I/O on the caller's unbound UDP socket for the system's groups. With listen, the socket is
 *  bound to the groups' port and joins every group; else it is bound to a port of the system's choice. A real
 *  system (type 1) sends to every group; any other, which runs on this host, to one loopback-scoped group, with a
 *  hop limit of 0. sendPort 0 means perSystemPort. optDescription names the socket in log lines. Null on failure. */
Ref<UDPSocketDataIO> CreateRepDBMulticastUDPDataIO(uint32 systemType, const String& systemName, uint32 portKey,
                                                   const char* optDescription, const ConstSocketRef& socket,
                                                   uint16 perSystemPort, bool listen, uint16 sendPort);

} // namespace qorvcommon

#endif
