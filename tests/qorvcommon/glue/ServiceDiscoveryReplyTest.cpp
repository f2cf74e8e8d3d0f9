// Reading a peers reply of the replicated-database mode: plain or deflated, and refused unread when its block states
// more than a reply may inflate to.
#include <gtest/gtest.h>

#include "corvid/zlib/ZLibMessageFunctions.h"
#include "qorvcommon/glue/CoreLinkPorts.h"
#include "qorvcommon/glue/ServiceDiscoveryDataIO.h"
#include "support/AllocationMeter.h"
#include "support/DeflatedBomb.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

const IPAddressAndPort PEER(Inet_AtoN("fe80::1:7"), 36300);

/** An 'rrdb' reply naming two systems; "Studio" is on bank 2. */
Message PeersReply()
{
   Message peers(SERVICE_DISCOVERY_PEERS_REPLY);
   Message other, mine;
   (void)other.AddString("sna", "Other");
   (void)other.AddInt32("por", 0x01000000);
   (void)mine.AddString("sna", "Studio");
   (void)mine.AddInt32("por", 0x00020000);
   (void)peers.AddMessage("pin", GetMessageFromPool(other));
   (void)peers.AddMessage("pin", GetMessageFromPool(mine));
   return peers;
}

} // namespace

TEST(ServiceDiscoveryReplyTest, APeersReplyIsReadWithinItsInflateLimit)
{
   const Message peers = PeersReply();
   const uint16 studioPort = ComputeCoreLinkPort(CORE_CONTROL_POINT_LINK_BASE_PORT, 0x00020000);
   struct Case
   {
      const char* title;
      MessageRef reply;
      bool accepted;
   };
   const Case cases[] = {
       {"plain", GetMessageFromPool(peers), true},
       {"deflated", DeflateMessage(GetMessageFromPool(peers), 9, true), true},
       {"padded up to the limit", test_support::MakeDeflatedBomb(peers, MAX_INFLATED_DISCOVERY_REPLY_SIZE), true},
       // A datagram of about a KiB that would inflate to just past the limit: refused before inflating.
       {"padded past the limit", test_support::MakeDeflatedBomb(peers, MAX_INFLATED_DISCOVERY_REPLY_SIZE + 1), false},
       {"padded far past the limit", test_support::MakeDeflatedBomb(peers, 60u << 20), false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.title);
      ASSERT_TRUE(c.reply() != nullptr);
      EXPECT_LT(c.reply()->FlattenedSize(), 65507u); // fits in one datagram
      MessageRef kept;
      test_support::AllocationMeter meter;
      const IPAddressAndPort dest =
          ParseServiceDiscoveryReply(false, 0, "Studio", CORE_CONTROL_POINT_LINK_BASE_PORT, PEER, c.reply, kept);
      if (c.accepted)
      {
         EXPECT_EQ(dest, IPAddressAndPort(PEER.GetIPAddress(), studioPort));
         ASSERT_TRUE(kept() != nullptr);
         EXPECT_FALSE(IsMessageDeflated(kept));
         EXPECT_EQ(kept()->GetNumValuesInName("pin"), 2u);
      }
      else
      {
         EXPECT_FALSE(dest.IsValid());
         EXPECT_TRUE(kept() == nullptr);
         EXPECT_LT(meter.GetPeakBytes(), 256 * 1024); // 0 where no sanitizer's allocator reports
      }
   }
}
