/*
 * Tests a key made of an IP address and a 32-bit number, along with the text conversions for
 * system types, serial numbers, port banks and port keys. The key is parsed from typed text,
 * printed, parsed again and used in a hash table, so its text form, equality and hash have to
 * agree. The vocabulary tests are tables that mostly probe the limits: what is clamped, what is
 * refused and where reading stops.
 */
#include <gtest/gtest.h>

#include <string>

#include "corvid/util/CalculateHashCode.h"
#include "corvid/util/Hashtable.h"
#include "qorvcommon/util/IPAddressAndPortKey.h"
#include "qorvcommon/util/SystemVocabulary.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{
IPAddress Addr(const char* text)
{
   return Inet_AtoN(text);
}
} // namespace

TEST(IPAddressAndPortKeyTest, ParsesTypedAddresses)
{
   struct Case
   {
      const char* text;
      uint32 defaultKey;
      const char* expectedAddress; // null: the invalid address
      uint32 expectedKey;
   };
   const Case cases[] = {
       {"[fe80::1]:65536", 9, "fe80::1", 65536},
       {"[::1]", 9, "::1", 9},
       {"[::1]:", 9, "::1", 9},
       {"[::1]x:5", 9, "::1", 5},
       {"[::1]:x", 9, "::1", 9},
       {"[192.168.1.20]:7", 9, "192.168.1.20", 7},
       {"192.168.1.20:3", 9, "192.168.1.20", 3},
       {"192.168.1.20", 9, "192.168.1.20", 9},
       {"192.168.1.20:0", 9, "192.168.1.20", 0},
       {"fe80::1", 9, "fe80::1", 9},
       {"10.0.0.5:", 9, nullptr, 9},
       {"10.0.0.5:x", 9, nullptr, 9},
       {"studio-core:2", 9, nullptr, 2},
       {"", 9, nullptr, 9},
       {"[::1]:4294967295", 9, "::1", 4294967295u},
       // Keys that do not fit in 32 bits are refused rather than cut or wrapped.
       {"[::1]:4294967296", 9, nullptr, 9},
       {"10.0.0.5:99999999999999999999999", 9, nullptr, 9},
   };
   for (const Case& c : cases)
   {
      // The last argument forbids host name lookup, so the results do not depend on the network.
      const IPAddressAndPortKey k(c.text, c.defaultKey, false);
      EXPECT_EQ(k.GetIPAddress(), c.expectedAddress ? Addr(c.expectedAddress) : invalidIP) << c.text;
      EXPECT_EQ(k.GetPortKey(), c.expectedKey) << c.text;
   }
}

TEST(IPAddressAndPortKeyTest, SetFromStringOverwritesBothFields)
{
   // Starting from a valid address and key shows that failed parsing replaces both fields and does
   // not keep the old ones.
   IPAddressAndPortKey k(Addr("::1"), 77);
   k.SetFromString("not an address", 5, false);
   EXPECT_EQ(k.GetIPAddress(), invalidIP);
   EXPECT_EQ(k.GetPortKey(), 5u);
   EXPECT_EQ(IPAddressAndPortKey().GetIPAddress(), invalidIP);
   EXPECT_EQ(IPAddressAndPortKey().GetPortKey(), 0u);
}

TEST(IPAddressAndPortKeyTest, LooksUpHostNamesOnlyWhenAllowed)
{
   EXPECT_EQ(IPAddressAndPortKey("localhost:2", 0, false).GetIPAddress(), invalidIP);
   const IPAddressAndPortKey looked("localhost:2", 0, true);
   EXPECT_TRUE(looked.GetIPAddress().IsValid());
   EXPECT_EQ(looked.GetPortKey(), 2u);
}

TEST(IPAddressAndPortKeyTest, TextRoundTrips)
{
   struct Case
   {
      const char* address;
      uint32 key;
      const char* withKey;
      const char* withoutKey;
   };
   // A key of 0 is left out of the text even when the key is asked for. Reading it back with a
   // default key of 0 restores the same value, which the round trip below relies on.
   const Case cases[] = {
       {"fe80::1", 65536, "[fe80::1]:65536", "fe80::1"},
       {"::1", 0, "::1", "::1"},
       {"fe80::1@3", 7, "[fe80::1@3]:7", "fe80::1@3"},
   };
   for (const Case& c : cases)
   {
      const IPAddressAndPortKey k(Addr(c.address), c.key);
      EXPECT_STREQ(k.ToString(true).Cstr(), c.withKey);
      EXPECT_STREQ(k.ToString(false).Cstr(), c.withoutKey);
      EXPECT_TRUE(IPAddressAndPortKey(k.ToString(true), 0, false) == k) << c.withKey;
   }
   const IPAddressAndPortKey v4(Addr("192.168.1.20"), 3);
   EXPECT_TRUE(IPAddressAndPortKey(v4.ToString(true), 0, false) == v4) << v4.ToString(true).Cstr();
}

TEST(IPAddressAndPortKeyTest, EqualityAndHashKeys)
{
   const IPAddressAndPortKey a(IPAddress(0x1122334455667788ULL, 0xfe80000000000000ULL, 4), 0x01020000);
   // The parts are spelled out lowest byte first, so 0x1122334455667788 starts with 0x88. This
   // fixes the expected hash independently of the host's byte order. The port key is added as a
   // plain number, not hashed.
   uint8 idx[4] = {4, 0, 0, 0};
   uint8 low[8] = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
   uint8 high[8] = {0, 0, 0, 0, 0, 0, 0x80, 0xfe};
   EXPECT_EQ(a.HashCode(),
             CalculateHashCode(idx, 4) + CalculateHashCode(low, 8) + CalculateHashCode(high, 8) + 0x01020000u);

   const IPAddressAndPortKey differentKey(a.GetIPAddress(), 0x01020001);
   const IPAddressAndPortKey differentScope(a.GetIPAddress().WithInterfaceIndex(5), a.GetPortKey());
   EXPECT_FALSE(a == differentKey);
   EXPECT_FALSE(a == differentScope);
   EXPECT_TRUE(a == IPAddressAndPortKey(a));

   // Three keys that differ just in port key or interface index must stay separate entries, and a
   // copy must find the original's value.
   Hashtable<IPAddressAndPortKey, int> table;
   ASSERT_TRUE(table.Put(a, 1).IsOK());
   ASSERT_TRUE(table.Put(differentKey, 2).IsOK());
   ASSERT_TRUE(table.Put(differentScope, 3).IsOK());
   EXPECT_EQ(table.GetNumItems(), 3u);
   EXPECT_EQ(*table.Get(IPAddressAndPortKey(a)), 1);
}

TEST(SystemVocabularyTest, SystemTypes)
{
   struct Case
   {
      const char* text;
      uint32 expected;
   };
   // The text has to begin with a complete type name, in upper or lower case: "VirtualBox" is 2,
   // but "Virt" is too short and gives 5, the result for no match.
   const Case cases[] = {
       {"avbcontroller", 4}, {"Actual system", 1}, {"", 5},     {"VirtualBox", 2},
       {"SKELETON", 3},      {"Unknown", 0},       {"Virt", 5}, {"Actual", 1},
   };
   for (const Case& c : cases) EXPECT_EQ(GetSystemTypeFromString(c.text), c.expected) << c.text;

   const char* const names[] = {"Unknown", "Actual", "Virtual", "Skeleton", "AVBController"};
   const bool nodeLocal[] = {false, false, true, true, true};
   for (uint32 t = 0; t < 5; t++)
   {
      EXPECT_STREQ(GetSystemTypeString(t), names[t]);
      EXPECT_EQ(GetSystemTypeFromString(names[t]), t);
      EXPECT_EQ(IsSystemTypeNodeLocal(t), nodeLocal[t]);
   }
   EXPECT_STREQ(GetSystemTypeString(7), "???");
   EXPECT_FALSE(IsSystemTypeNodeLocal(5));
}

TEST(SystemVocabularyTest, SerialNumbers)
{
   EXPECT_STREQ(SerialNumberToString(1234).Cstr(), "00001234");
   EXPECT_STREQ(SerialNumberToString(0).Cstr(), "");
   EXPECT_STREQ(SerialNumberToString(4294967295u).Cstr(), "4294967295");

   struct Case
   {
      const char* text;
      uint32 expected;
   };
   // Dashes are skipped and reading stops at the first other non-digit, so "12-34x56" is 1234 and
   // "A123" is 0. Values too large for 32 bits become 4294967295 instead of wrapping.
   const Case cases[] = {
       {"0001-2345", 12345},         {"A123", 0},
       {"99999999999", 4294967295u}, {"4294967294", 4294967294u},
       {"4294967295", 4294967295u},  {"18446744073709551617", 4294967295u}, // would wrap to 1 in 64 bits
       {"12-34x56", 1234},
   };
   for (const Case& c : cases) EXPECT_EQ(SerialNumberFromString(c.text), c.expected) << c.text;
   EXPECT_EQ(SerialNumberFromString(SerialNumberToString(1234)), 1234u);
}

TEST(SystemVocabularyTest, PortBanksFromText)
{
   struct Case
   {
      const char* text;
      uint8 module, system;
   };
   // Both readers clamp, at 255 for modules and 9 for systems, so "300" gives 255 and 9. Negative
   // or unreadable text gives 0; a leading blank and trailing letters are ignored.
   const Case cases[] = {
       {"300", 255, 9}, {"12", 12, 9}, {"-4", 0, 0}, {"abc", 0, 0}, {" 7x", 7, 7}, {"99999999999999999999", 255, 9},
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(ModulePortBankFromString(c.text), c.module) << c.text;
      EXPECT_EQ(SystemPortBankFromString(c.text), c.system) << c.text;
   }
}

TEST(SystemVocabularyTest, PortKeyTexts)
{
   struct Case
   {
      uint32 key;
      const char* expected;
   };
   // With a low byte of 0 the top two bytes are printed, so 0x01020000 is "1/2/0". With a low byte
   // of 3 those two both print as 255. The second lowest byte leaves no trace, as 0x0000FF00
   // shows.
   const Case cases[] = {
       {0x01020000, "1/2/0"},       {0x01020003, "255/255/3"}, {0, "0/0/0"},
       {0xFFFF00FF, "255/255/255"}, {0x0000FF00, "0/0/0"},
   };
   for (const Case& c : cases) EXPECT_STREQ(PortKeyToString(c.key).Cstr(), c.expected) << c.key;
}
