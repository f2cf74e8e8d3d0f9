// Whether a link to a system runs over a Wi-Fi interface, from the machine's list of interface addresses.
#ifndef QORVCOMMON_GLUE_WIFILINKDETECTION_H
#define QORVCOMMON_GLUE_WIFILINKDETECTION_H

#include "corvid/util/NetworkInterfaceInfo.h"

namespace qorvcommon
{

using namespace corvid;

/** Lists the interface addresses that the flags admit (GetNetworkInterfaceInfos() unless a test stands in). */
using NetworkInterfaceLister = status_t (*)(Queue<NetworkInterfaceInfo>& results, GNIIFlags flags);

/** The record of the interface through which linkAddress is reached, or null. An address with an interface index
 *  picks the first record with that index; one without (IPv4, global IPv6) picks the first record whose own
 *  address equals it or whose subnet (address and netmask) holds it. */
const NetworkInterfaceInfo* FindInterfaceOfLinkAddress(const IPAddress& linkAddress,
                                                       const Queue<NetworkInterfaceInfo>& interfaces);

/** True when linkAddress is valid and its interface's hardware type is Wi-Fi. */
bool IsLinkAddressOnWiFi(const IPAddress& linkAddress, const Queue<NetworkInterfaceInfo>& interfaces);

} // namespace qorvcommon

#endif
