// The port arithmetic of a system's banks, and the liveness options of links made by address.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "corvid/util/NetworkUtilityFunctions.h"
#include "qorvcommon/glue/CoreConnectionSession.h"
#include "qorvcommon/glue/CoreLinkPorts.h"
#include "qorvcommon/settings/CorePortDelta.h"

using namespace qorvcommon;

namespace
{

// The port delta set by SetCorePortDelta outlives a test object, so TearDown puts it back to 0;
// otherwise later tests in the same process would compute ports shifted by 211.
class PortDeltaFixture : public ::testing::Test
{
protected:
   void SetUp() override { SetCorePortDelta(211); }
   void TearDown() override { SetCorePortDelta(0); }
};

} // namespace

TEST_F(PortDeltaFixture, LinkPortsFollowTheTCPBank)
{
   // Bits 16 to 23 of the key add 100 ports per bank: key 0x00030000 with base 38002 gives 38002 +
   // 300 + 211 = 38513. A key ending in 1 gives bank 255 (+25500) instead, even when those bits
   // hold 3.
   struct Case
   {
      uint16 base;
      uint32 key;
      uint16 port;
   } cases[] = {
       {38001, 0x00000000, 38001 + 211},         {38002, 0x00030000, 38302 + 211},
       {38001, 0x00030000, 38301 + 211},         {38002, 0x00000001, 38002 + 25500 + 211},
       {38002, 0x07030001, 38002 + 25500 + 211}, {38002, 0xFF000000, 38002 + 211}, // UDP bank does not matter
   };
   for (const Case& c : cases)
      EXPECT_EQ(ComputeCoreLinkPort(c.base, c.key), c.port) << std::hex << c.key << " base " << std::dec << c.base;
}

TEST_F(PortDeltaFixture, PingPortFollowsTheUDPBank)
{
   // Here the top byte counts, again 100 ports per bank: 0x02030000 gives 37000 + 200 + 211, and
   // the 3 in the TCP byte adds nothing.
   EXPECT_EQ(ComputePingCheckerPort(0), 37000 + 211);
   EXPECT_EQ(ComputePingCheckerPort(0x01000000), 37100 + 211);
   EXPECT_EQ(ComputePingCheckerPort(0x02030000), 37200 + 211);
   EXPECT_EQ(ComputePingCheckerPort(0xFFFFFFFF), 62500 + 211);
}

TEST_F(PortDeltaFixture, ReachedPortNamesItsBank)
{
   // The inverse drops the delta and the base, so 38301 and 38302 name the same bank. It is no
   // exact round trip: bank 255 comes back as 0x00FF0000, never as the key 1 that also leads
   // there.
   EXPECT_EQ(ComputePortKeyFromLinkPort(38002 + 211), 0u);
   EXPECT_EQ(ComputePortKeyFromLinkPort(38302 + 211), 0x00030000u);
   EXPECT_EQ(ComputePortKeyFromLinkPort(38301 + 211), 0x00030000u);
   EXPECT_EQ(ComputePortKeyFromLinkPort(38002 + 25500 + 211), 0x00FF0000u);
}

TEST(ConnectionLivenessTest, LinkSocketGetsShortKeepaliveAndUserTimeout)
{
   uint16 port = 0;
   const ConstSocketRef listener = CreateAcceptingSocket(0, 5, &port, localhostIP);
   ASSERT_NE(listener(), nullptr);
   // No accept call is needed, since the kernel completes the handshake for a listening socket.
   const ConstSocketRef s = Connect(localhostIP, port, nullptr, nullptr, true, 2000000);
   ASSERT_NE(s(), nullptr);
   ASSERT_TRUE(SetCoreLinkSocketLivenessOptions(s).IsOK());

   const int fd = s.GetFileDescriptor();
   int v = 0;
   socklen_t len = sizeof(v);
   ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &v, &len), 0);
   EXPECT_NE(v, 0);
   ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &v, &len), 0);
   EXPECT_EQ(v, CORE_TCP_KEEPALIVE_IDLE_SECONDS);
   unsigned timeout = 0;
   // getsockopt overwrites len with the size it returned, so it is set afresh for the new
   // variable.
   len = sizeof(timeout);
   ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, &len), 0);
   EXPECT_EQ(timeout, CORE_TCP_USER_TIMEOUT_MS);

   EXPECT_TRUE(SetCoreLinkSocketLivenessOptions(ConstSocketRef()).IsError());
}
