// Which network interfaces multicast traffic uses, and the per-interface group addresses built from a base
// address. Every selection asks the system for the current interfaces afresh.
#ifndef QORVCOMMON_UTIL_CORENETWORKUTILITYFUNCTIONS_H
#define QORVCOMMON_UTIL_CORENETWORKUTILITYFUNCTIONS_H

#include "corvid/regex/StringMatcher.h"
#include "corvid/util/IPAddress.h"
#include "corvid/util/Queue.h"

namespace qorvcommon
{

using namespace corvid;

/** The base UDP port of discovery; the port delta is added to it. */
inline constexpr uint16 DISCOVERY_BASE_PORT = 36000;

/** Interfaces whose names match any of these patterns are never selected. Fill before any selection runs. */
Queue<StringMatcher>& GetExcludeInterfacePatterns();

/** When not empty, only interfaces whose names match one of these patterns are selected. Fill before any
 *  selection runs. */
Queue<StringMatcher>& GetIncludeInterfacePatterns();

/** The indices of the interfaces fit for multicast, distinct, in listing order. loopbackOnly lists loopback
 *  addresses only; allowWiFi admits Wi-Fi interfaces. Tunnels, interfaces without a link or without multicast
 *  support, excluded names and interfaces that refuse to join a probe group are left out. */
Queue<uint32> GetAppropriateInterfaceIndicesAux(bool loopbackOnly, bool allowWiFi);

/** The selection above, falling back to the loopback-only selection when it yields nothing; ascending. */
Queue<uint32> GetAppropriateMulticastInterfaceIndices(bool allowWiFi);

/** The indices of the loopback interfaces, ascending. */
Queue<uint32> GetLoopbackInterfaceIndices();

/** Appends the base address scoped to each interface (prefix ff12, or ff11 while multicast is forced node-local),
 *  skipping addresses already in the list. With no index, appends the ff11 group without an interface. */
status_t MakeIPv6MulticastAddresses(const IPAddress& base, const Queue<uint32>& interfaceIndices,
                                    Queue<IPAddress>& appendTo);

/** Appends the discovery group of every suitable interface with the discovery port (36000 + port delta). */
status_t GetDiscoveryMulticastAddresses(Queue<IPAddressAndPort>& appendTo);

/** The classful net mask of an IPv4 address (255.0.0.0, 255.255.0.0 or 255.255.255.0); invalidIP for
 *  invalidIP. */
IPAddress GetAppropriateNetMaskForIPAddress(const IPAddress& address);

/** The discovery group base ::bead:cede:deed:feed, without a scope prefix. */
IPAddress GetDiscoveryMulticastBaseAddress();

} // namespace qorvcommon

#endif
