/*
 * Checks IP addresses, alone and paired with a port, in the forms they take outside the class:
 * flat bytes, text and socket addresses. An address is built from its low 64 bits, its high 64
 * bits and an optional interface index, and an IPv4 address occupies just the low 32 bits. Many
 * cases therefore set the plain IPv4 form against the IPv4-mapped IPv6 form, which are different
 * values but often have to behave alike.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "corvid/util/IPAddress.h"

using namespace corvid;

namespace ip_address_test
{
constexpr uint64 MAPPED = static_cast<uint64>(0xFFFF) << 32;

TEST(IPAddressTest, FlatFormOfAddressAndPort)
{
   const IPAddressAndPort iap(localhostIP_IPv4, 2960);
   uint8 buf[IPAddressAndPort::FlattenedSize()];
   ASSERT_EQ(sizeof(buf), 22u);
   iap.Flatten(buf);
   // All parts are little-endian: the low 8 bytes of the address (7F000001 as 01 00 00 7F), the
   // high 8 bytes, the 4-byte interface index, which is all ones when none is given, and the port
   // (2960 is 0x0B90, so 90 0B). That makes 8 + 8 + 4 + 2 = 22 bytes.
   const uint8 expected[22] = {0x01, 0x00, 0x00, 0x7F, 0, 0,    0,    0,    0,    0,    0,
                               0,    0,    0,    0,    0, 0xFF, 0xFF, 0xFF, 0xFF, 0x90, 0x0B};
   EXPECT_EQ(memcmp(buf, expected, sizeof(buf)), 0);
   EXPECT_EQ(IPAddressAndPort::TypeCode(), 0x49506150u);

   const IPAddressAndPort scoped(IPAddress(0x1234, 0xFE80000000000000ULL, 7), 80);
   scoped.Flatten(buf);
   IPAddressAndPort back;
   ASSERT_EQ(back.Unflatten(buf, sizeof(buf)), B_NO_ERROR);
   EXPECT_EQ(back, scoped);

   EXPECT_EQ(back.Unflatten(buf, 21), B_BAD_DATA);
   EXPECT_EQ(back, scoped); // untouched
}

TEST(IPAddressTest, ParseAndPrint)
{
   struct Case
   {
      const char* text;
      IPAddress parsed;
      const char* ipv4Style;
      const char* ipv6Style;
   } cases[] = {
       {"192.168.1.5", IPAddress(0xC0A80105), "192.168.1.5", "::192.168.1.5"},
       {"::ffff:10.0.0.1", IPAddress(0x0A000001 | MAPPED), "10.0.0.1", "::ffff:10.0.0.1"},
       {"fe80::1@4", IPAddress(1, 0xFE80000000000000ULL, 4), "fe80::1@4", "fe80::1@4"},
       {"10.0.0.1@4", IPAddress(0x0A000001), "10.0.0.1", "::10.0.0.1"}, // IPv4 drops the index
       {"ff12::bead:cede:deed:feed", IPAddress(0xBEADCEDEDEEDFEEDULL, 0xFF12000000000000ULL), nullptr, nullptr},
       {"::1", localhostIP, "::1", "::1"},
       {"0.0.0.0", invalidIP, "::", "::"},
   };
   for (const Case& c : cases)
   {
      IPAddress ip;
      ASSERT_EQ(ip.SetFromString(String(c.text)), B_NO_ERROR) << c.text;
      EXPECT_EQ(ip, c.parsed) << c.text;
      EXPECT_EQ(Inet_AtoN(c.text), c.parsed) << c.text;
      if (c.ipv4Style)
      {
         EXPECT_STREQ(Inet_NtoA(ip, true).Cstr(), c.ipv4Style) << c.text;
      }
      if (c.ipv6Style)
      {
         EXPECT_STREQ(ip.ToString(false).Cstr(), c.ipv6Style) << c.text;
      }
   }

   // Malformed dotted texts are refused and leave the target alone.
   const char* bad[] = {"1.2.3",      "1.2.3.4.5", "1..2.3",   ".1.2.3", "1.2.3.256",   "1234.1.2.3",
                        "0001.2.3.4", "1.2.3.",    "1.2.3.-4", "",       "example.com", "99999999999999999999.1.1.1"};
   // A part may have at most three digits and a value up to 255: 0001 is refused for its length
   // alone, and the 20-digit part must not wrap around into the range.
   for (const char* t : bad)
   {
      IPAddress ip(42);
      EXPECT_EQ(ip.SetFromString(String(t)), B_BAD_ARGUMENT) << t;
      EXPECT_EQ(ip, IPAddress(42)) << t;
      EXPECT_EQ(Inet_AtoN(t), invalidIP) << t;
   }

   // "@0" keeps the index the target already had.
   IPAddress keep(0, 0, 9);
   ASSERT_EQ(keep.SetFromString(String("fe80::2@0")), B_NO_ERROR);
   EXPECT_EQ(keep, IPAddress(2, 0xFE80000000000000ULL, 9));
}

TEST(IPAddressTest, AddressAndPortText)
{
   struct Case
   {
      const char* text;
      uint16 defaultPort;
      IPAddress ip;
      uint16 port;
   } cases[] = {
       {"[fe80::1@3]:2960", 0, IPAddress(1, 0xFE80000000000000ULL, 3), 2960},
       {"[fe80::1]", 5, IPAddress(1, 0xFE80000000000000ULL), 5},
       {"[::1]:x", 5, localhostIP, 5},
       {"10.1.2.3:80", 0, IPAddress(0x0A010203), 80},
       {"10.1.2.3", 7, IPAddress(0x0A010203), 7},
       {"10.1.2.3:abc", 7, invalidIP, 7}, // the whole text is the host, which does not parse
       {"fe80::1", 7, IPAddress(1, 0xFE80000000000000ULL), 7},
       {"10.1.2.3:65535", 0, IPAddress(0x0A010203), 65535},
       // Ports beyond 16 bits are refused instead of wrapping (70000 would become 4464).
       {"10.1.2.3:70000", 9, invalidIP, 9},
       {"[::1]:99999999999999999999", 9, invalidIP, 9},
   };
   for (const Case& c : cases)
   {
      // Unlike IPAddress::SetFromString(), a failed parse overwrites the target: the address
      // becomes invalidIP and the port the default, so the 77s must not survive in any row.
      IPAddressAndPort iap(IPAddress(77), 77);
      const status_t ret = iap.SetFromString(String(c.text), c.defaultPort, false);
      EXPECT_EQ(iap.GetIPAddress(), c.ip) << c.text;
      EXPECT_EQ(iap.GetPort(), c.port) << c.text;
      EXPECT_EQ(ret.IsOK(), c.ip.IsValid()) << c.text;
   }

   // An address printed in IPv6 style with a port gets brackets, because its own colons could not
   // be told from the one before the port. Port 0 is left out together with its colon.
   EXPECT_STREQ(IPAddressAndPort(IPAddress(0x0A010203), 80).ToString().Cstr(), "10.1.2.3:80");
   EXPECT_STREQ(IPAddressAndPort(IPAddress(0x0A010203), 80).ToString(true, false).Cstr(), "[::10.1.2.3]:80");
   EXPECT_STREQ(IPAddressAndPort(IPAddress(1, 0xFE80000000000000ULL, 3), 80).ToString().Cstr(), "[fe80::1@3]:80");
   EXPECT_STREQ(IPAddressAndPort(IPAddress(0x0A010203), 0).ToString().Cstr(), "10.1.2.3");
   EXPECT_STREQ(IPAddressAndPort(invalidIP, 5).ToString().Cstr(), "[::]:5");

   EXPECT_TRUE(IPAddressAndPort(IPAddress(0x0A010203), 80).IsValid());
   EXPECT_FALSE(IPAddressAndPort(IPAddress(0x0A010203), 0).IsValid());
   EXPECT_FALSE(IPAddressAndPort(invalidIP, 80).IsValid());
}

TEST(IPAddressTest, Predicates)
{
   const IPAddress v4(0x0A000001), mapped(0x0A000001 | MAPPED), ff12(1, 0xFF12000000000000ULL);

   EXPECT_TRUE(v4.IsIPv4());
   EXPECT_TRUE(mapped.IsIPv4());
   EXPECT_FALSE(localhostIP.IsIPv4());
   EXPECT_FALSE(invalidIP.IsIPv4());
   EXPECT_FALSE(IPAddress(1, 0, 3).IsIPv4()); // ::1 with an index

   EXPECT_TRUE(IPAddress(0xEFFFFFFF).IsMulticast());
   EXPECT_TRUE(IPAddress(0xE0000001 | MAPPED).IsMulticast());
   EXPECT_TRUE(ff12.IsMulticast());
   EXPECT_FALSE(IPAddress(0xF0000000).IsMulticast());
   EXPECT_FALSE(IPAddress(0xDFFFFFFF).IsMulticast());

   // The argument is matched against the multicast scope, the low 4 bits of the second byte, which
   // is 2 in ff12. An IPv4 multicast address has no such field and does not match.
   EXPECT_TRUE(ff12.IsIPv6LocalMulticast(2));
   EXPECT_FALSE(ff12.IsIPv6LocalMulticast(5));
   EXPECT_FALSE(IPAddress(0xE0000001).IsIPv6LocalMulticast(0));

   EXPECT_TRUE(IPAddress(0xA9FE0304).IsSelfAssigned());
   EXPECT_TRUE(IPAddress(0xA9FE0304 | MAPPED).IsSelfAssigned());
   EXPECT_TRUE(IPAddress(0x1234, 0xFE80000000000000ULL).IsSelfAssigned());
   EXPECT_FALSE(localhostIP.IsSelfAssigned());
   EXPECT_FALSE(invalidIP.IsSelfAssigned());

   EXPECT_TRUE(IPAddress(1, 0, 5).IsStandardLoopbackDeviceAddress());
   EXPECT_TRUE(localhostIP_IPv4.IsStandardLoopbackDeviceAddress());
   EXPECT_TRUE(IPAddress(1, 0xFE80000000000000ULL, 2).IsStandardLoopbackDeviceAddress());
   EXPECT_FALSE(IPAddress(0x7F000001 | MAPPED).IsStandardLoopbackDeviceAddress());

   EXPECT_EQ(broadcastIP.ToString(), String("ff02::1"));
   EXPECT_NE(IPAddress(5, 0, 1).HashCode(), IPAddress(5, 0, 2).HashCode());
}

TEST(IPAddressTest, SocketAddressConversions)
{
   struct sockaddr_in6 sa;
   char text[INET6_ADDRSTRLEN];

   IPAddressToSocketAddress(IPAddress(0x0A000001), 80, sa);
   EXPECT_STREQ(inet_ntop(AF_INET6, &sa.sin6_addr, text, sizeof(text)), "::ffff:10.0.0.1");
   EXPECT_EQ(ntohs(sa.sin6_port), 80);
   EXPECT_EQ(sa.sin6_scope_id, 0u);

   IPAddress ip;
   uint16 port = 0;
   ASSERT_TRUE(SocketAddressToIPAddress(reinterpret_cast<struct sockaddr*>(&sa), &ip, &port));
   EXPECT_EQ(ip, IPAddress(0x0A000001)); // a mapped peer comes back plain
   EXPECT_EQ(port, 80);

   IPAddressToSocketAddress(localhostIP, 0, sa);
   EXPECT_STREQ(inet_ntop(AF_INET6, &sa.sin6_addr, text, sizeof(text)), "::1");

   // The interface index travels in sin6_scope_id, in both directions; without it a link-local
   // address would not say which link it belongs to.
   IPAddressToSocketAddress(IPAddress(1, 0xFE80000000000000ULL, 3), 0, sa);
   EXPECT_EQ(sa.sin6_scope_id, 3u);
   ASSERT_TRUE(SocketAddressToIPAddress(reinterpret_cast<struct sockaddr*>(&sa), &ip, nullptr));
   EXPECT_EQ(ip, IPAddress(1, 0xFE80000000000000ULL, 3));

   SetAutomaticIPv4AddressMappingEnabled(false);
   IPAddressToSocketAddress(IPAddress(0x0A000001), 0, sa);
   EXPECT_STREQ(inet_ntop(AF_INET6, &sa.sin6_addr, text, sizeof(text)), "::10.0.0.1");
   IPAddressToSocketAddress(IPAddress(0x0A000001 | MAPPED), 0, sa);
   ASSERT_TRUE(SocketAddressToIPAddress(reinterpret_cast<struct sockaddr*>(&sa), &ip, nullptr));
   EXPECT_EQ(ip, IPAddress(0x0A000001 | MAPPED));
   // The switch belongs to no single address object, so it has to be turned on again for whatever
   // runs later.
   SetAutomaticIPv4AddressMappingEnabled(true);

   struct sockaddr_in sin;
   memset(&sin, 0, sizeof(sin));
   sin.sin_family = AF_INET;
   sin.sin_addr.s_addr = htonl(0xC0A80001);
   sin.sin_port = htons(9);
   ASSERT_TRUE(SocketAddressToIPAddress(reinterpret_cast<struct sockaddr*>(&sin), &ip, &port));
   EXPECT_EQ(ip, IPAddress(0xC0A80001));
   EXPECT_EQ(port, 9);

   struct sockaddr other;
   memset(&other, 0, sizeof(other));
   other.sa_family = AF_UNIX;
   // An unsupported address family gives false and also clears the port, which still held 9 from
   // the call before.
   EXPECT_FALSE(SocketAddressToIPAddress(&other, &ip, &port));
   EXPECT_EQ(port, 0);
}

} // namespace ip_address_test
