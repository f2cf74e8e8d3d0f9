// The host's network interfaces and their addresses, with hardware types and states, filtered by flags.
#ifndef CORVID_UTIL_NETWORKINTERFACEINFO_H
#define CORVID_UTIL_NETWORKINTERFACEINFO_H

#include "corvid/support/CorvidSupport.h"
#include "corvid/util/HashParts.h"
#include "corvid/util/IPAddress.h"
#include "corvid/util/Queue.h"
#include "corvid/util/String.h"

namespace corvid
{

/** Kinds of interface hardware. */
enum
{
   NETWORK_INTERFACE_HARDWARE_TYPE_UNKNOWN = 0,
   NETWORK_INTERFACE_HARDWARE_TYPE_LOOPBACK,
   NETWORK_INTERFACE_HARDWARE_TYPE_ETHERNET,
   NETWORK_INTERFACE_HARDWARE_TYPE_WIFI,
   NETWORK_INTERFACE_HARDWARE_TYPE_TOKENRING,
   NETWORK_INTERFACE_HARDWARE_TYPE_PPP,
   NETWORK_INTERFACE_HARDWARE_TYPE_ATM,
   NETWORK_INTERFACE_HARDWARE_TYPE_TUNNEL,
   NETWORK_INTERFACE_HARDWARE_TYPE_BRIDGE,
   NETWORK_INTERFACE_HARDWARE_TYPE_FIREWIRE,
   NETWORK_INTERFACE_HARDWARE_TYPE_BLUETOOTH,
   NETWORK_INTERFACE_HARDWARE_TYPE_BONDED,
   NETWORK_INTERFACE_HARDWARE_TYPE_IRDA,
   NETWORK_INTERFACE_HARDWARE_TYPE_DIALUP,
   NETWORK_INTERFACE_HARDWARE_TYPE_SERIAL,
   NETWORK_INTERFACE_HARDWARE_TYPE_VLAN,
   NETWORK_INTERFACE_HARDWARE_TYPE_CELLULAR,
   NUM_NETWORK_INTERFACE_HARDWARE_TYPES
};

/** Bit indices of GNIIFlags. */
enum
{
   GNII_INCLUDE_IPV4 = 0,     ///< records whose address is IPv4
   GNII_INCLUDE_IPV6,         ///< records whose address is IPv6
   GNII_INCLUDE_LOOPBACK,     ///< records whose address is ::1, 127.0.0.1 or fe80::1
   GNII_INCLUDE_NON_LOOPBACK, ///< records whose address is any other
   GNII_INCLUDE_ENABLED,      ///< interfaces that are up
   GNII_INCLUDE_DISABLED,     ///< interfaces that are down
   GNII_LOOPBACK_IF_NONE,     ///< when nothing matched, list again with loopback included
   GNII_INCLUDE_ADDRESSLESS,  ///< entries without an address
   NUM_GNII_FLAGS
};

/** A set of GNII_* bits. GNIIFlags(GNII_INCLUDE_IPV6, GNII_INCLUDE_ENABLED) sets two bits;
 *  GNIIFlags::FromBits(0x16) takes a mask. */
class GNIIFlags
{
public:
   constexpr GNIIFlags() : _bits(0) {}

   template <typename... Bits>
   constexpr explicit GNIIFlags(Bits... bitIndices) : _bits(((1u << static_cast<uint32>(bitIndices)) | ...))
   {
   }

   static constexpr GNIIFlags FromBits(uint32 mask)
   {
      GNIIFlags f;
      f._bits = mask & ((1u << NUM_GNII_FLAGS) - 1);
      return f;
   }

   constexpr bool IsBitSet(uint32 bitIndex) const { return (_bits & (1u << bitIndex)) != 0; }
   constexpr void SetBit(uint32 bitIndex) { _bits |= (1u << bitIndex); }
   constexpr void ClearBit(uint32 bitIndex) { _bits &= ~(1u << bitIndex); }
   constexpr uint32 GetBits() const { return _bits; }
   constexpr bool operator==(const GNIIFlags& rhs) const { return _bits == rhs._bits; }

private:
   uint32 _bits;
};

/** Everything but address-less entries (0x7F). */
inline constexpr GNIIFlags GNII_FLAGS_INCLUDE_ALL_ADDRESSED_INTERFACES = GNIIFlags::FromBits(0x7F);

/** One address of one network interface. */
class NetworkInterfaceInfo
{
public:
   NetworkInterfaceInfo() = default;
   NetworkInterfaceInfo(const String& name, const String& description, const IPAddress& localAddress,
                        const IPAddress& netmask, const IPAddress& broadcastAddress, bool enabled, bool copper,
                        uint64 macAddress, uint32 hardwareType)
       : _name(name), _desc(description), _ip(localAddress), _netmask(netmask), _broadcastIP(broadcastAddress),
         _enabled(enabled), _copper(copper), _macAddress(macAddress), _hardwareType(hardwareType)
   {
   }

   /** The interface's system name, such as eth0. */
   const String& GetName() const { return _name; }

   /** Always empty on this platform. */
   const String& GetDescription() const { return _desc; }

   /** This record's address; IPv6 addresses carry the interface's index. */
   const IPAddress& GetLocalAddress() const { return _ip; }
   const IPAddress& GetNetmask() const { return _netmask; }

   /** The broadcast address, the peer of a point-to-point link, or invalidIP. */
   const IPAddress& GetBroadcastAddress() const { return _broadcastIP; }

   /** The interface is up. */
   bool IsEnabled() const { return _enabled; }

   /** The interface has a link (running). */
   bool IsCopper() const { return _copper; }

   /** The 48-bit hardware address, first byte most significant; 0 when unknown. */
   uint64 GetMACAddress() const { return _macAddress; }

   /** One of NETWORK_INTERFACE_HARDWARE_TYPE_*. */
   uint32 GetHardwareType() const { return _hardwareType; }

   void SetMACAddress(uint64 mac) { _macAddress = mac; }
   void SetHardwareType(uint32 type) { _hardwareType = type; }

   /** "Name=[..] Description=[..] Type=[..] IP=[..] Netmask=[..] Broadcast=[..] MAC=[..] Enabled=.. Copper=..". */
   String ToString() const;

   bool operator==(const NetworkInterfaceInfo& rhs) const;
   bool operator!=(const NetworkInterfaceInfo& rhs) const { return !(*this == rhs); }

   /** Hash over every field except the hardware type: the sum of the hashes of the name's and the description's
    *  characters, of the three addresses and of the MAC address's bytes, plus 1 for each of the two flags set. */
   uint32 HashCode() const { return HashParts::PlainHashOf(*this); }
   void AddHashParts(HashParts& parts) const;

   /** The name of a hardware type ("Unknown" for codes out of range). */
   static const char* GetNetworkHardwareTypeString(uint32 hardwareType);

private:
   String _name;
   String _desc;
   IPAddress _ip;
   IPAddress _netmask;
   IPAddress _broadcastIP;
   bool _enabled = false;
   bool _copper = false;
   uint64 _macAddress = 0;
   uint32 _hardwareType = NETWORK_INTERFACE_HARDWARE_TYPE_UNKNOWN;
};

/** Appends one record per interface address that the flags admit. Returns the system's error text when the
 *  interfaces cannot be listed, B_OUT_OF_MEMORY when the queue cannot grow (keeping what was appended). */
status_t GetNetworkInterfaceInfos(Queue<NetworkInterfaceInfo>& results,
                                  GNIIFlags flags = GNII_FLAGS_INCLUDE_ALL_ADDRESSED_INTERFACES);

/** Appends the local address of every record GetNetworkInterfaceInfos() yields for the same flags. */
status_t GetNetworkInterfaceAddresses(Queue<IPAddress>& results,
                                      GNIIFlags flags = GNII_FLAGS_INCLUDE_ALL_ADDRESSED_INTERFACES);

} // namespace corvid

#endif
