/*
 * Checks the address arithmetic behind multicast discovery without touching any real interface, so
 * the indices used are arbitrary numbers. A base address gets a scope prefix and one copy for each
 * distinct index, or a single node-local copy when there is no index. The classful net masks and
 * the identity of the shared pattern lists are checked beside it. The node-local switch is
 * process-wide, so the test that sets it must also put it back.
 */
#include <gtest/gtest.h>

#include "qorvcommon/settings/CorePortDelta.h"
#include "qorvcommon/util/CoreNetworkUtilityFunctions.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{
const IPAddress _base = Inet_AtoN("::bead:cede:deed:feed");

// Keeps duplicates and order as given, because the tests rely on passing repeated indices.
Queue<uint32> Indices(std::initializer_list<uint32> list)
{
   Queue<uint32> q;
   for (uint32 i : list) EXPECT_TRUE(q.AddTail(i).IsOK());
   return q;
}
} // namespace

TEST(MulticastAddressTest, ScopesTheBaseToEachInterfaceOnce)
{
   EXPECT_EQ(GetDiscoveryMulticastBaseAddress(), _base);

   Queue<IPAddress> out;
   // Index 3 is given twice but yields one group; the results stand in the order in which the
   // indices first appear, 3 and then 5.
   ASSERT_TRUE(MakeIPv6MulticastAddresses(_base, Indices({3, 5, 3}), out).IsOK());
   ASSERT_EQ(out.GetNumItems(), 2u);
   EXPECT_EQ(out[0], Inet_AtoN("ff12::bead:cede:deed:feed").WithInterfaceIndex(3));
   EXPECT_EQ(out[1], Inet_AtoN("ff12::bead:cede:deed:feed").WithInterfaceIndex(5));

   // A second call with the same indices adds nothing; a new index is appended after what was there.
   ASSERT_TRUE(MakeIPv6MulticastAddresses(_base, Indices({5, 3, 7}), out).IsOK());
   ASSERT_EQ(out.GetNumItems(), 3u);
   EXPECT_EQ(out[2].GetInterfaceIndex(), 7u);

   // A base that already carries a scope prefix gets the current one in its place.
   Queue<IPAddress> rescoped;
   // The leading 16 bits are replaced and not merged: combining ff05 with ff12 bit by bit would
   // give ff17.
   ASSERT_TRUE(MakeIPv6MulticastAddresses(Inet_AtoN("ff05::1"), Indices({2}), rescoped).IsOK());
   EXPECT_EQ(rescoped[0], Inet_AtoN("ff12::1").WithInterfaceIndex(2));
}

TEST(MulticastAddressTest, NoInterfaceGivesOneNodeLocalGroupWithoutIndex)
{
   Queue<IPAddress> out;
   ASSERT_TRUE(MakeIPv6MulticastAddresses(_base, Queue<uint32>(), out).IsOK());
   // The repeated call shows that the group without an index is also added only once.
   ASSERT_TRUE(MakeIPv6MulticastAddresses(_base, Queue<uint32>(), out).IsOK());
   ASSERT_EQ(out.GetNumItems(), 1u);
   EXPECT_EQ(out[0], Inet_AtoN("ff11::bead:cede:deed:feed"));
   EXPECT_FALSE(out[0].HasInterfaceIndex());
}

TEST(MulticastAddressTest, ForcedNodeLocalUsesTheNodeLocalPrefix)
{
   SetForceAllMulticastToLocalNodeOnly(true);
   Queue<IPAddress> out;
   // The result is stored and checked only after the switch is off again. A failing ASSERT leaves
   // the test at once and would otherwise leave the switch on for later tests in the process.
   const status_t ret = MakeIPv6MulticastAddresses(_base, Indices({1, 4}), out);
   SetForceAllMulticastToLocalNodeOnly(false);
   ASSERT_TRUE(ret.IsOK());
   ASSERT_EQ(out.GetNumItems(), 2u);
   // The shift leaves the top 16 bits of the 128-bit address, which are its scope prefix.
   for (uint32 i = 0; i < 2; i++) EXPECT_EQ(out[i].GetHighBits() >> 48, 0xff11u);
}

TEST(MulticastAddressTest, ClassfulNetMasks)
{
   struct Case
   {
      const char* address;
      const char* mask;
   };
   const Case cases[] = {
       {"10.1.2.3", "255.0.0.0"},      {"127.0.0.1", "255.0.0.0"},           {"128.0.0.1", "255.255.0.0"},
       {"172.16.0.1", "255.255.0.0"},  {"191.255.0.1", "255.255.0.0"},       {"192.168.1.1", "255.255.255.0"},
       {"224.0.0.1", "255.255.255.0"}, {"255.255.255.255", "255.255.255.0"},
   };
   for (const Case& c : cases)
      EXPECT_EQ(GetAppropriateNetMaskForIPAddress(Inet_AtoN(c.address)), Inet_AtoN(c.mask)) << c.address;
   EXPECT_EQ(GetAppropriateNetMaskForIPAddress(invalidIP), invalidIP);
}

TEST(MulticastAddressTest, PatternListsStartEmptyAndAreShared)
{
   // Holds only while no earlier test in the same process has left a pattern behind, since both
   // lists live as long as the process.
   EXPECT_TRUE(GetExcludeInterfacePatterns().IsEmpty());
   EXPECT_TRUE(GetIncludeInterfacePatterns().IsEmpty());
   EXPECT_EQ(&GetExcludeInterfacePatterns(), &GetExcludeInterfacePatterns());
   EXPECT_NE(&GetExcludeInterfacePatterns(), &GetIncludeInterfacePatterns());
}
