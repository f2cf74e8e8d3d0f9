/*
 * Lists the machine's network interfaces by joining the entries of getifaddrs() with what sysfs
 * tells about each name. One walk over the entries does two things: facts that belong to a name
 * (hardware address, type) collect in a side table, and each entry that passes the caller's flags
 * becomes a record. Hardware addresses and types still unknown are filled in by name after the
 * walk, because one interface's facts and addresses arrive in separate entries. The type is sought
 * in sysfs first, then in the link-layer type, the loopback address, other records of the same
 * name and at last the name's spelling.
 */
#include "corvid/util/NetworkInterfaceInfo.h"

#include <cstdio>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <strings.h>
#include <sys/stat.h>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/CalculateHashCode.h"
#include "corvid/util/HostNameResolution.h"

namespace corvid
{

namespace
{

// What one listing learned about one interface name.
struct InterfaceFacts
{
   String name;
   uint64 mac = 0;
   // Set once a link-level entry was seen for the name, even when its address came out as 0.
   bool hasMAC = false;
   uint32 type = NETWORK_INTERFACE_HARDWARE_TYPE_UNKNOWN;
};

// Reads a small sysfs attribute of a network interface; false when it is not there.
bool ReadInterfaceAttribute(const char* ifName, const char* attribute, char* buf, size_t bufSize)
{
   // The name becomes one component of the path below; a slash or ".." would make it point outside
   // that interface's directory.
   if ((strchr(ifName, '/') != nullptr) || (strcmp(ifName, "..") == 0)) return false;

   char path[256];
   snprintf(path, sizeof(path), "/sys/class/net/%s/%s", ifName, attribute);
   FILE* f = fopen(path, "r");
   if (f == nullptr) return false;
   // One byte is kept back for the terminator, so callers can treat buf as a string; a longer
   // attribute is cut.
   const size_t n = fread(buf, 1, bufSize - 1, f);
   fclose(f);
   buf[n] = '\0';
   return true;
}

bool InterfaceHasSubfolder(const char* ifName, const char* subfolder)
{
   char path[256];
   snprintf(path, sizeof(path), "/sys/class/net/%s/%s", ifName, subfolder);
   struct stat st;
   return (stat(path, &st) == 0) && S_ISDIR(st.st_mode);
}

// The kernel's link-layer type (ARPHRD_*) as one of our hardware types.
uint32 GetHardwareTypeForLinkType(uint32 arphrd)
{
   // Wireless, bridge, bond and VLAN devices commonly report the plain Ethernet type here, so this
   // mapping alone cannot tell them apart. GetCatalogueHardwareType() therefore asks it last.
   switch (arphrd)
   {
   case ARPHRD_ETHER:
   case ARPHRD_EETHER:
      return NETWORK_INTERFACE_HARDWARE_TYPE_ETHERNET;
   case ARPHRD_LOOPBACK:
      return NETWORK_INTERFACE_HARDWARE_TYPE_LOOPBACK;
   case ARPHRD_IEEE80211:
   case ARPHRD_IEEE80211_PRISM:
   case ARPHRD_IEEE80211_RADIOTAP:
      return NETWORK_INTERFACE_HARDWARE_TYPE_WIFI;
   case ARPHRD_IEEE802_TR:
      return NETWORK_INTERFACE_HARDWARE_TYPE_TOKENRING;
   case ARPHRD_PPP:
      return NETWORK_INTERFACE_HARDWARE_TYPE_PPP;
   case ARPHRD_ATM:
      return NETWORK_INTERFACE_HARDWARE_TYPE_ATM;
   case ARPHRD_TUNNEL:
   case ARPHRD_TUNNEL6:
   case ARPHRD_SIT:
   case ARPHRD_IPGRE:
   case 823:         // ARPHRD_IP6GRE
   case ARPHRD_NONE: // tun devices and other layer-3 tunnels
      return NETWORK_INTERFACE_HARDWARE_TYPE_TUNNEL;
   case ARPHRD_IEEE1394:
      return NETWORK_INTERFACE_HARDWARE_TYPE_FIREWIRE;
   case ARPHRD_IRDA:
      return NETWORK_INTERFACE_HARDWARE_TYPE_IRDA;
   case ARPHRD_SLIP:
   case ARPHRD_CSLIP:
   case ARPHRD_SLIP6:
   case ARPHRD_CSLIP6:
      return NETWORK_INTERFACE_HARDWARE_TYPE_SERIAL;
   case ARPHRD_RAWIP: // cellular modems
      return NETWORK_INTERFACE_HARDWARE_TYPE_CELLULAR;
   default:
      return NETWORK_INTERFACE_HARDWARE_TYPE_UNKNOWN;
   }
}

// The system's classification of an interface: the device type it announces (wlan, bridge, bond, vlan,
// wwan, bluetooth), else its link-layer type.
uint32 GetCatalogueHardwareType(const char* ifName)
{
   char buf[1024];
   if (ReadInterfaceAttribute(ifName, "uevent", buf, sizeof(buf)))
   {
      static const struct
      {
         const char* devType;
         uint32 hardwareType;
      } devTypes[] = {
          {"wlan", NETWORK_INTERFACE_HARDWARE_TYPE_WIFI},           {"bridge", NETWORK_INTERFACE_HARDWARE_TYPE_BRIDGE},
          {"bond", NETWORK_INTERFACE_HARDWARE_TYPE_BONDED},         {"team", NETWORK_INTERFACE_HARDWARE_TYPE_BONDED},
          {"vlan", NETWORK_INTERFACE_HARDWARE_TYPE_VLAN},           {"wwan", NETWORK_INTERFACE_HARDWARE_TYPE_CELLULAR},
          {"bluetooth", NETWORK_INTERFACE_HARDWARE_TYPE_BLUETOOTH}, {"ppp", NETWORK_INTERFACE_HARDWARE_TYPE_PPP},
      };
      char* save = nullptr; // strtok_r: listings may run on several threads at once
      for (char* line = strtok_r(buf, "\n", &save); line; line = strtok_r(nullptr, "\n", &save))
      {
         // 8 is the length of "DEVTYPE=", so line + 8 below is the bare value. A value that is not
         // in the table does not end the search: the folder checks and the link-layer type still
         // follow.
         if (strncmp(line, "DEVTYPE=", 8) != 0) continue;
         for (const auto& d : devTypes)
            if (strcmp(line + 8, d.devType) == 0) return d.hardwareType;
      }
   }
   if (InterfaceHasSubfolder(ifName, "wireless") || InterfaceHasSubfolder(ifName, "phy80211"))
      return NETWORK_INTERFACE_HARDWARE_TYPE_WIFI;
   if (InterfaceHasSubfolder(ifName, "bonding")) return NETWORK_INTERFACE_HARDWARE_TYPE_BONDED;
   if (InterfaceHasSubfolder(ifName, "bridge")) return NETWORK_INTERFACE_HARDWARE_TYPE_BRIDGE;

   // The attribute is a decimal number in text form, such as "772" for loopback. strtok_r() has
   // cut up buf by now, but this read fills it afresh.
   if (ReadInterfaceAttribute(ifName, "type", buf, sizeof(buf)))
      return GetHardwareTypeForLinkType(static_cast<uint32>(strtoul(buf, nullptr, 10)));
   return NETWORK_INTERFACE_HARDWARE_TYPE_UNKNOWN;
}

InterfaceFacts* GetFacts(Queue<InterfaceFacts>& facts, const char* name)
{
   // One entry per name, so the sysfs lookups run once for an interface however many addresses it
   // has. The returned pointer is into the queue, which a later call may grow; the listing fetches
   // it anew for each entry.
   for (uint32 i = 0; i < facts.GetNumItems(); i++)
      if (facts[i].name == name) return &facts[i];

   InterfaceFacts* f = facts.AddTailAndGet();
   if (f == nullptr) return nullptr;
   f->name = name;
   f->type = GetCatalogueHardwareType(name);
   return f;
}

IPAddress ConvertInterfaceAddress(const struct sockaddr* sa)
{
   IPAddress ip;
   if (sa == nullptr) return invalidIP;
   if (sa->sa_family == AF_INET6)
   {
      // Read without the automatic IPv4 unmapping: an interface's address is reported as it is.
      struct sockaddr_in6 sin6;
      // Copied out rather than cast, so the alignment of sa does not matter. The first eight
      // address bytes become the high half and the last eight the low half: fe80::1 with scope 2
      // gives high 0xFE80000000000000, low 1, index 2.
      memcpy(&sin6, sa, sizeof(sin6));
      const uint8* b = sin6.sin6_addr.s6_addr;
      return IPAddress(LoadBigEndian<uint64>(b + 8), LoadBigEndian<uint64>(b),
                       (sin6.sin6_scope_id != 0) ? sin6.sin6_scope_id : INVALID_INTERFACE_INDEX);
   }
   if (sa->sa_family == AF_INET)
   {
      (void)SocketAddressToIPAddress(sa, &ip, nullptr);
      return ip;
   }
   // Link-level entries end up here, which is why the listing treats them as having no address.
   return invalidIP;
}

// The hardware address of a link-level entry: six bytes, read only within the length the entry reports.
uint64 GetMACAddressOfLinkEntry(const struct sockaddr* sa)
{
   struct sockaddr_ll sll;
   memcpy(&sll, sa, sizeof(sll));
   // A shorter address gives 0, which ToString() prints as "None". So does a reported length
   // beyond the field, while of an address of seven or eight bytes the first six are used.
   if ((sll.sll_halen < 6) || (sll.sll_halen > sizeof(sll.sll_addr))) return 0;
   uint64 mac = 0;
   // The first byte ends up highest: 02:00:00:00:00:01 becomes 0x020000000001, the order in which
   // ToString() takes it apart again.
   for (int i = 0; i < 6; i++) mac = (mac << 8) | sll.sll_addr[i];
   return mac;
}

// Last resort: guesses from the interface's name.
uint32 GetHardwareTypeFromName(const String& name)
{
   // Matched anywhere in the name, so "utun3" counts as well as "tun0"; the tests below look only
   // at the beginning.
   if (name.IndexOfIgnoreCase("tun") >= 0) return NETWORK_INTERFACE_HARDWARE_TYPE_TUNNEL;
   if (strncasecmp(name.Cstr(), "ppp", 3) == 0) return NETWORK_INTERFACE_HARDWARE_TYPE_PPP;
   if (strncasecmp(name.Cstr(), "bond", 4) == 0) return NETWORK_INTERFACE_HARDWARE_TYPE_BONDED;
   if (strncasecmp(name.Cstr(), "awdl", 4) == 0) return NETWORK_INTERFACE_HARDWARE_TYPE_WIFI;
   return NETWORK_INTERFACE_HARDWARE_TYPE_UNKNOWN;
}

} // namespace

String NetworkInterfaceInfo::ToString() const
{
   char mac[32];
   if (_macAddress == 0)
      strcpy(mac, "None");
   else
   {
      snprintf(mac, sizeof(mac), "%02x:%02x:%02x:%02x:%02x:%02x", (unsigned)((_macAddress >> 40) & 0xFF),
               (unsigned)((_macAddress >> 32) & 0xFF), (unsigned)((_macAddress >> 24) & 0xFF),
               (unsigned)((_macAddress >> 16) & 0xFF), (unsigned)((_macAddress >> 8) & 0xFF),
               (unsigned)(_macAddress & 0xFF));
   }
   // The addresses are printed in IPv6 style, so that an interface index, where there is one,
   // shows up in the text.
   return String("Name=[%1] Description=[%2] Type=[%3] IP=[%4] Netmask=[%5] Broadcast=[%6] MAC=[%7] Enabled=%8 "
                 "Copper=%9")
       .Arg(_name)
       .Arg(_desc)
       .Arg(GetNetworkHardwareTypeString(_hardwareType))
       .Arg(Inet_NtoA(_ip, false))
       .Arg(Inet_NtoA(_netmask, false))
       .Arg(Inet_NtoA(_broadcastIP, false))
       .Arg(mac)
       .Arg(_enabled)
       .Arg(_copper);
}

bool NetworkInterfaceInfo::operator==(const NetworkInterfaceInfo& rhs) const
{
   return (_name == rhs._name) && (_desc == rhs._desc) && (_ip == rhs._ip) && (_netmask == rhs._netmask) &&
          (_broadcastIP == rhs._broadcastIP) && (_enabled == rhs._enabled) && (_copper == rhs._copper) &&
          (_macAddress == rhs._macAddress) && (_hardwareType == rhs._hardwareType);
}

void NetworkInterfaceInfo::AddHashParts(HashParts& parts) const
{
   // The hardware type takes part in operator== but not in the hash. Equal records still hash
   // alike; records that differ only in type share a hash and are told apart by the comparison.
   parts.Key(_name).Key(_desc).Key(_ip).Key(_netmask).Key(_broadcastIP).BytesOf(_macAddress);
   parts.Number(_enabled ? 1 : 0).Number(_copper ? 1 : 0);
}

const char* NetworkInterfaceInfo::GetNetworkHardwareTypeString(uint32 hardwareType)
{
   static const char* const names[] = {"Unknown", "Loopback", "Ethernet", "WiFi",     "TokenRing", "PPP",
                                       "ATM",     "Tunnel",   "Bridge",   "FireWire", "Bluetooth", "Bonded",
                                       "IrDA",    "Dialup",   "Serial",   "VLAN",     "Cellular"};
   // Catches a type added without a name, but not a wrong order: the names must stand in the order
   // of the type values, which index this table.
   static_assert(CORVID_ARRAYITEMS(names) == NUM_NETWORK_INTERFACE_HARDWARE_TYPES);
   return (hardwareType < NUM_NETWORK_INTERFACE_HARDWARE_TYPES) ? names[hardwareType] : names[0];
}

status_t GetNetworkInterfaceInfos(Queue<NetworkInterfaceInfo>& results, GNIIFlags flags)
{
   struct ifaddrs* addrs;
   if (getifaddrs(&addrs) != 0) return B_ERRNO;

   Queue<InterfaceFacts> facts;
   // Records are appended to what the caller already had, so the fallback at the end compares
   // against this count rather than against 0.
   const uint32 numBefore = results.GetNumItems();
   status_t ret;
   for (const struct ifaddrs* a = addrs; a; a = a->ifa_next)
   {
      const char* name = a->ifa_name ? a->ifa_name : "";
      InterfaceFacts* f = GetFacts(facts, name);
      if (f == nullptr)
      {
         // Leaves the loop rather than the function: the list must still be freed, and the records
         // made so far stay in results and are completed below.
         ret = B_OUT_OF_MEMORY;
         break;
      }

      // Facts are taken before any flag is tested, so a link-level entry that is filtered out
      // still supplies its hardware address to the other records of that name.
      if (a->ifa_addr && (a->ifa_addr->sa_family == AF_PACKET))
      {
         f->mac = GetMACAddressOfLinkEntry(a->ifa_addr);
         f->hasMAC = true;
         if (f->type == NETWORK_INTERFACE_HARDWARE_TYPE_UNKNOWN)
         {
            struct sockaddr_ll sll;
            memcpy(&sll, a->ifa_addr, sizeof(sll));
            f->type = GetHardwareTypeForLinkType(sll.sll_hatype);
         }
      }

      const IPAddress ip = ConvertInterfaceAddress(a->ifa_addr);
      const IPAddress netmask = ConvertInterfaceAddress(a->ifa_netmask);
      // The system keeps the broadcast address and, for a point-to-point link, the far end's
      // address in the same field; without either flag the field has no meaning.
      const IPAddress broadcast =
          (a->ifa_flags & (IFF_BROADCAST | IFF_POINTOPOINT)) ? ConvertInterfaceAddress(a->ifa_broadaddr) : invalidIP;

      // A copy, so that the guess from the address marks this record alone. The last pass then
      // hands it to other records of the name that are still unknown.
      uint32 type = f->type;
      if ((type == NETWORK_INTERFACE_HARDWARE_TYPE_UNKNOWN) && ip.IsStandardLoopbackDeviceAddress())
         type = NETWORK_INTERFACE_HARDWARE_TYPE_LOOPBACK;

      const bool up = (a->ifa_flags & IFF_UP) != 0;
      if (!flags.IsBitSet(up ? GNII_INCLUDE_ENABLED : GNII_INCLUDE_DISABLED)) continue;
      if (ip == invalidIP)
      {
         if (!flags.IsBitSet(GNII_INCLUDE_ADDRESSLESS)) continue;
      }
      else
      {
         // Judged by the address itself, not by the interface's type or its loopback flag.
         if (!flags.IsBitSet(ip.IsStandardLoopbackDeviceAddress() ? GNII_INCLUDE_LOOPBACK : GNII_INCLUDE_NON_LOOPBACK))
            continue;
         if (!flags.IsBitSet(ip.IsIPv4() ? GNII_INCLUDE_IPV4 : GNII_INCLUDE_IPV6)) continue;
      }

      IPAddress recordIP = ip;
      // Addressless records pass this test too. They then hold all-zero bits with an index, so
      // they no longer equal invalidIP, and IsValid() is the way to recognise them. Plain IPv4
      // records get no index.
      if (!ip.IsIPv4()) recordIP.SetInterfaceIndex(if_nametoindex(name));

      // The hardware address is passed as 0 because the entry that carries it need not have come
      // yet; the pass after the walk sets it.
      if (results
              .AddTail(NetworkInterfaceInfo(String(name), String(), recordIP, netmask, broadcast, up,
                                            (a->ifa_flags & IFF_RUNNING) != 0, 0, type))
              .IsError())
      {
         ret = B_OUT_OF_MEMORY;
         break;
      }
      SetCachedLocalHostAddressIfUnset(recordIP);
   }
   // Reached on success and after a break alike. From here on name and the entries are gone, so
   // the passes below work from the strings kept in facts and results.
   freeifaddrs(addrs);

   // Hardware addresses and types known by name go to every record of that name.
   bool haveMACs = false;
   for (uint32 i = 0; i < facts.GetNumItems(); i++) haveMACs = haveMACs || facts[i].hasMAC;
   for (uint32 i = 0; i < results.GetNumItems(); i++)
   {
      NetworkInterfaceInfo& r = results[i];
      const InterfaceFacts* f = nullptr;
      for (uint32 j = 0; (j < facts.GetNumItems()) && (f == nullptr); j++)
         if (facts[j].name == r.GetName()) f = &facts[j];
      // Without a single link-level entry nothing was learned about hardware addresses, and the
      // records keep what they have.
      if (haveMACs) r.SetMACAddress(f ? f->mac : 0);
   }
   for (uint32 i = 0; i < results.GetNumItems(); i++)
   {
      NetworkInterfaceInfo& r = results[i];
      if (r.GetHardwareType() != NETWORK_INTERFACE_HARDWARE_TYPE_UNKNOWN) continue;

      uint32 type = NETWORK_INTERFACE_HARDWARE_TYPE_UNKNOWN;
      // The record itself may be met in this search, but it is still unknown and so does not end
      // it. A name is guessed at only when no record of that name has a type.
      for (uint32 j = 0; (j < results.GetNumItems()) && (type == NETWORK_INTERFACE_HARDWARE_TYPE_UNKNOWN); j++)
         if (results[j].GetName() == r.GetName()) type = results[j].GetHardwareType();
      r.SetHardwareType((type != NETWORK_INTERFACE_HARDWARE_TYPE_UNKNOWN) ? type
                                                                          : GetHardwareTypeFromName(r.GetName()));
   }

   if (ret.IsOK() && (results.GetNumItems() == numBefore) && flags.IsBitSet(GNII_LOOPBACK_IF_NONE))
   {
      GNIIFlags retryFlags = flags;
      // Clearing this bit is what ends the recursion: the second listing cannot ask for a third.
      // The other flags stay, so a loopback interface that is down is still left out unless
      // disabled ones were asked for.
      retryFlags.ClearBit(GNII_LOOPBACK_IF_NONE);
      retryFlags.SetBit(GNII_INCLUDE_LOOPBACK);
      return GetNetworkInterfaceInfos(results, retryFlags);
   }
   return ret;
}

status_t GetNetworkInterfaceAddresses(Queue<IPAddress>& results, GNIIFlags flags)
{
   Queue<NetworkInterfaceInfo> infos;
   const status_t ret = GetNetworkInterfaceInfos(infos, flags);
   if (ret.IsError()) return ret;
   // Room for everything is reserved first, which is why the AddTail() results below can be
   // ignored. Until then only the local queue was filled, so a failed listing adds nothing to the
   // caller's results.
   if (results.EnsureSize(results.GetNumItems() + infos.GetNumItems()).IsError()) return B_OUT_OF_MEMORY;
   for (uint32 i = 0; i < infos.GetNumItems(); i++) (void)results.AddTail(infos[i].GetLocalAddress());
   return B_NO_ERROR;
}

} // namespace corvid
