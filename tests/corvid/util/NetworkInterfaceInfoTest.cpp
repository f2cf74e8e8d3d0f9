/*
 * Lists network interfaces inside a private network with known devices and compares the records
 * with what the system itself reports. Each address of an interface gives a record of its own, so
 * records are looked up by name and address together. The steps of the first test build on each
 * other: an IPv4 address is added, checked and removed again before the loopback fallback can be
 * shown. Host name expansion comes last because it depends on the address cached by the earlier
 * listings. The second test needs no network and checks a record's text, equality and hash.
 */
#include <gtest/gtest.h>

#include <net/if.h>

#include "corvid/util/HostNameResolution.h"
#include "corvid/util/NetworkInterfaceInfo.h"
#include "support/PrivateNetwork.h"

using namespace corvid;
using corvid_test::Checks;

namespace
{

// The MAC address sysfs shows for an interface, as a number.
uint64 ReadMACAddress(const char* ifName)
{
   char path[128];
   snprintf(path, sizeof(path), "/sys/class/net/%s/address", ifName);
   FILE* f = fopen(path, "r");
   // 0 stands for "not readable", and callers must check for it before comparing.
   if (f == nullptr) return 0;
   unsigned b[6] = {0, 0, 0, 0, 0, 0};
   const int n = fscanf(f, "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
   fclose(f);
   uint64 mac = 0;
   // The first byte ends up highest: 00:11:22:33:44:aa becomes 0x0011223344AA. With fewer than six
   // bytes parsed the loop does not run and the result stays 0.
   for (int i = 0; (n == 6) && (i < 6); i++) mac = (mac << 8) | b[i];
   return mac;
}

// The result points into the queue, so it must not be used after the queue is cleared or changed.
// Ignoring the interface index lets plain ::1 match a record that holds ::1 with lo's index.
const NetworkInterfaceInfo* Find(const Queue<NetworkInterfaceInfo>& q, const char* name, const IPAddress& ip)
{
   for (uint32 i = 0; i < q.GetNumItems(); i++)
      if ((q[i].GetName() == name) && q[i].GetLocalAddress().EqualsIgnoreInterfaceIndex(ip)) return &q[i];
   return nullptr;
}

// Counts records, not interfaces: an interface with an IPv4 and an IPv6 address counts twice.
uint32 CountNamed(const Queue<NetworkInterfaceInfo>& q, const char* name)
{
   uint32 n = 0;
   for (uint32 i = 0; i < q.GetNumItems(); i++) n += (q[i].GetName() == name) ? 1 : 0;
   return n;
}

} // namespace

TEST(NetworkInterfaceInfoTest, ListsLoopbackAndEthernetWithTypesAndMACs)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const uint32 loIdx = if_nametoindex("lo"), cv0Idx = if_nametoindex("cv0");
          c.Expect(corvid_test::RunCommand("ip addr add 10.9.8.7/24 brd + dev cv0"), "add an IPv4 address");

          Queue<NetworkInterfaceInfo> all;
          c.Expect(GetNetworkInterfaceInfos(all, GNIIFlags::FromBits(0x7F)).IsOK(), "listing");

          const NetworkInterfaceInfo* lo6 = Find(all, "lo", localhostIP);
          const NetworkInterfaceInfo* lo4 = Find(all, "lo", localhostIP_IPv4);
          c.Expect(lo6 && (lo6->GetHardwareType() == NETWORK_INTERFACE_HARDWARE_TYPE_LOOPBACK), "lo ::1 is Loopback");
          c.Expect(lo6 && (lo6->GetLocalAddress().GetInterfaceIndex() == loIdx), "IPv6 records carry the index");
          c.Expect(lo4 && !lo4->GetLocalAddress().HasInterfaceIndex(), "IPv4 records carry no index");
          c.Expect(lo4 && (lo4->GetNetmask() == IPAddress(0xFF000000)), "lo netmask");

          const uint64 mac = ReadMACAddress("cv0");
          const NetworkInterfaceInfo* v4 = Find(all, "cv0", IPAddress(0x0A090807));
          // Without this check a failed read would compare 0 with the record's MAC and blur the
          // cause.
          c.Expect(mac != 0, "sysfs shows cv0's MAC");
          c.Expect(v4 && (v4->GetHardwareType() == NETWORK_INTERFACE_HARDWARE_TYPE_ETHERNET), "cv0 is Ethernet");
          c.Expect(v4 && (v4->GetMACAddress() == mac), "cv0's MAC");
          c.Expect(v4 && (v4->GetNetmask() == IPAddress(0xFFFFFF00)) &&
                       (v4->GetBroadcastAddress() == IPAddress(0x0A0908FF)),
                   "cv0 netmask and broadcast");
          c.Expect(v4 && v4->IsEnabled() && v4->IsCopper(), "cv0 up and running");

          const NetworkInterfaceInfo* v6 = nullptr;
          // The link-local address is not fixed by the test, so it is found by its kind instead of
          // by value.
          for (uint32 i = 0; i < all.GetNumItems(); i++)
             if ((all[i].GetName() == "cv0") && all[i].GetLocalAddress().IsSelfAssigned()) v6 = &all[i];
          c.Expect(v6 && (v6->GetLocalAddress().GetInterfaceIndex() == cv0Idx), "cv0 link-local with cv0's index");
          c.Expect(v6 && (v6->GetMACAddress() == mac) &&
                       (v6->GetHardwareType() == NETWORK_INTERFACE_HARDWARE_TYPE_ETHERNET),
                   "every record of cv0 has its MAC and type");
          // These are the IPv4 address added above and the link-local IPv6 address.
          c.Expect(CountNamed(all, "cv0") == 2, "cv0 has two addresses");

          // Filters: IPv6 loopback only; IPv6 non-loopback only; address-less entries only when asked for.
          Queue<NetworkInterfaceInfo> q;
          // 0x16 and the 0x1A below share the bits 0x10 and 0x02. They differ in 0x04 against
          // 0x08, which swaps loopback for non-loopback.
          c.Expect(GetNetworkInterfaceInfos(q, GNIIFlags::FromBits(0x16)).IsOK() && (q.GetNumItems() == 1) &&
                       (q[0].GetLocalAddress() == localhostIP.WithInterfaceIndex(loIdx)),
                   "0x16 gives ::1 alone");
          // The queue is emptied before each listing so that the counts cover that listing alone.
          q.Clear();
          c.Expect(GetNetworkInterfaceInfos(q, GNIIFlags::FromBits(0x1A)).IsOK() && (q.GetNumItems() == 2) &&
                       (CountNamed(q, "cv0") == 1) && (CountNamed(q, "cv1") == 1),
                   "0x1A gives the two link-local addresses");
          q.Clear();
          // The three entries belong to lo, cv0 and cv1.
          c.Expect(GetNetworkInterfaceInfos(q, GNIIFlags(GNII_INCLUDE_ENABLED, GNII_INCLUDE_ADDRESSLESS)).IsOK() &&
                       (CountNamed(q, "cv1") == 1) && (q.GetNumItems() == 3),
                   "one address-less (link-level) entry per interface");

          // Without an IPv4 address outside loopback, the retry flag falls back to loopback.
          c.Expect(corvid_test::RunCommand("ip addr del 10.9.8.7/24 dev cv0"), "remove the IPv4 address");
          q.Clear();
          // Finding no match is a success with an empty queue, not an error.
          c.Expect(
              GetNetworkInterfaceInfos(q, GNIIFlags(GNII_INCLUDE_IPV4, GNII_INCLUDE_NON_LOOPBACK, GNII_INCLUDE_ENABLED))
                      .IsOK() &&
                  q.IsEmpty(),
              "no IPv4 non-loopback address");
          c.Expect(GetNetworkInterfaceInfos(q, GNIIFlags(GNII_INCLUDE_IPV4, GNII_INCLUDE_NON_LOOPBACK,
                                                         GNII_INCLUDE_ENABLED, GNII_LOOPBACK_IF_NONE))
                           .IsOK() &&
                       (q.GetNumItems() == 1) && (q[0].GetLocalAddress() == localhostIP_IPv4),
                   "retry with loopback");

          // The system's own classification: a bridge announces itself, a tun device has no link layer.
          if (corvid_test::RunCommand(
                  "ip link add cvbr type bridge && ip link set cvbr up && ip addr add 10.7.0.1/24 dev cvbr"))
          {
             // Runs only where the bridge could be created; elsewhere the check is skipped. The
             // tunnel below is handled in the same way.
             q.Clear();
             (void)GetNetworkInterfaceInfos(q, GNIIFlags::FromBits(0x7F));
             const NetworkInterfaceInfo* br = Find(q, "cvbr", IPAddress(0x0A070001));
             c.Expect(br && (br->GetHardwareType() == NETWORK_INTERFACE_HARDWARE_TYPE_BRIDGE), "bridge");
          }
          if (corvid_test::RunCommand("ip tuntap add cvtun mode tun && ip addr add 10.6.0.1/24 dev cvtun"))
          {
             // cvtun is given an address but is not brought up, so the listing must ask for
             // disabled interfaces too.
             q.Clear();
             (void)GetNetworkInterfaceInfos(q, GNIIFlags(GNII_INCLUDE_IPV4, GNII_INCLUDE_NON_LOOPBACK,
                                                         GNII_INCLUDE_ENABLED, GNII_INCLUDE_DISABLED));
             const NetworkInterfaceInfo* tun = Find(q, "cvtun", IPAddress(0x0A060001));
             c.Expect(tun && (tun->GetHardwareType() == NETWORK_INTERFACE_HARDWARE_TYPE_TUNNEL), "tunnel");
             c.Expect(tun && !tun->IsEnabled(), "a down interface is listed with the disabled flag");
          }

          // Expanding localhost uses the first address any listing found (here lo's 127.0.0.1), or the override.
          const IPAddress first = GetCachedLocalHostAddress();
          c.Expect(first == localhostIP_IPv4, "the first listed address is cached");
          // The input is IPv6, yet the answer is the cached IPv4 address: expansion replaces the
          // address as a whole.
          c.Expect(GetHostByName("::1", true, true) == first, "expansion uses the cached address");
          SetLocalHostIPOverride(IPAddress(0x0A000005));
          c.Expect(GetHostByName("127.0.0.1", true, false) == IPAddress(0x0A000005), "expansion uses the override");
          c.Expect(GetHostByName("127.0.0.1", false, false) == localhostIP_IPv4, "no expansion unless asked");
          // Takes the override back, since it outlives the call that set it and would affect later
          // lookups.
          SetLocalHostIPOverride(invalidIP);
       });
}

TEST(NetworkInterfaceInfoTest, TextEqualityAndHash)
{
   // A default record prints its unset addresses as "::" and a MAC of 0 as "None".
   const NetworkInterfaceInfo def;
   EXPECT_STREQ(def.ToString().Cstr(), "Name=[] Description=[] Type=[Unknown] IP=[::] Netmask=[::] Broadcast=[::] "
                                       "MAC=[None] Enabled=false Copper=false");

   // Each address takes its low half first: 1 and 0xFE80000000000000 with index 4 print as
   // fe80::1@4. The netmask has a low half of 0 and a high half of all ones, a /64.
   const NetworkInterfaceInfo a(String("en0"), String(), IPAddress(1, 0xFE80000000000000ULL, 4),
                                IPAddress(0, 0xFFFFFFFFFFFFFFFFULL), invalidIP, true, true, 0x0011223344AAULL,
                                NETWORK_INTERFACE_HARDWARE_TYPE_WIFI);
   EXPECT_STREQ(a.ToString().Cstr(),
                "Name=[en0] Description=[] Type=[WiFi] IP=[fe80::1@4] Netmask=[ffff:ffff:ffff:ffff::] "
                "Broadcast=[::] MAC=[00:11:22:33:44:aa] Enabled=true Copper=true");

   NetworkInterfaceInfo b = a;
   EXPECT_EQ(a, b);
   b.SetHardwareType(NETWORK_INTERFACE_HARDWARE_TYPE_ETHERNET);
   EXPECT_NE(a, b);
   EXPECT_EQ(a.HashCode(), b.HashCode()); // the type is not hashed
   // Undoes the type change, so that the MAC is the one difference when the hashes are compared.
   b = a;
   b.SetMACAddress(1);
   EXPECT_NE(a.HashCode(), b.HashCode());

   EXPECT_STREQ(NetworkInterfaceInfo::GetNetworkHardwareTypeString(16), "Cellular");
   // A number outside the known types gives "Unknown" instead of a null pointer.
   EXPECT_STREQ(NetworkInterfaceInfo::GetNetworkHardwareTypeString(99), "Unknown");
}
