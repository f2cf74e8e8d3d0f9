// The manager's reduction of raw replies to one result per system, the reports of changes, and expiry.
#include <gtest/gtest.h>

#include "DiscoveryTestSupport.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/glue/CoreDiscoveryImplementation.h"
#include "qorvcommon/glue/CoreDiscoveryModule.h"

using namespace discovery_test;

namespace
{

constexpr uint64 INTERVAL = 500000;

IPAddressAndPort Group(uint32 interfaceIndex)
{
   return IPAddressAndPort(IPAddress(0xbeadcededeedfeedULL, 0xff12000000000000ULL, interfaceIndex), 36000);
}

IPAddressAndPort Sender(uint64 low, uint16 port = 36000)
{
   return IPAddressAndPort(IPAddress(low, 0xfe80000000000000ULL, 2), port);
}

/** A manager outside any event loop, its reports collected from the implementation of a module that never runs. */
class DiscoveryManagerTest : public ::testing::Test
{
protected:
   DiscoveryManagerTest() : _module(nullptr), _manager(_module.GetImplementation(), INTERVAL) {}

   /** The reports made since the last call, as "name:N" / "name:gone", in report order. */
   std::vector<std::string> TakeReports()
   {
      Hashtable<String, MessageRef> batch;
      _module.GetImplementation()->SwapPendingUpdates(batch);
      std::vector<std::string> ret;
      for (auto it = batch.GetIterator(); it.HasCurrent(); it++)
      {
         const int n = NumModInfos(it.CurrentValue());
         ret.push_back(std::string(it.CurrentKey().Cstr()) + ":" + ((n < 0) ? std::string("gone") : std::to_string(n)));
         _lastBatch.push_back(it.CurrentValue());
      }
      return ret;
   }

   CoreDiscoveryModule _module;
   CoreDiscoveryManagerSession _manager;
   std::vector<MessageRef> _lastBatch;
};

} // namespace

TEST_F(DiscoveryManagerTest, RepliesAreMergedPerSystemInKeyOrder)
{
   const MessageRef nine = MakeReply(9, "Studio");
   const MessageRef sevenViaB = MakeReply(7, "Studio", 1);
   const MessageRef sevenOnGroup3 = MakeReply(7, "Studio", 2);
   _manager.RawDiscoveryResultReceived(Group(3), Sender(0xA), 7, sevenOnGroup3);
   _manager.RawDiscoveryResultReceived(Group(2), Sender(0xA), 9, nine);
   _manager.RawDiscoveryResultReceived(Group(2), Sender(0xB), 7, sevenViaB);
   _manager.RawDiscoveryResultReceived(Group(2), Sender(0xA), 5, MakeReply(5, "Other"));
   _manager.RawDiscoveryResultReceived(Group(2), Sender(0xA), 11, MakeReply(11, "")); // no name: never shown
   _manager.UpdateResultSet();

   // Names in the order of their first raw result by key: group 2 sender A serial 5 ("Other") comes first.
   EXPECT_EQ(TakeReports(), (std::vector<std::string>{"Other:1", "Studio:2"}));
   const Hashtable<String, MessageRef>& reported = _manager.GetReportedResults();
   const MessageRef* studio = reported.Get("Studio");
   ASSERT_NE(studio, nullptr);
   EXPECT_EQ(studio->GetItemPointer()->what, 0u);
   MessageRef first, second;
   ASSERT_TRUE((*studio)()->FindMessage("modinfo", 0, first).IsOK());
   ASSERT_TRUE((*studio)()->FindMessage("modinfo", 1, second).IsOK());
   EXPECT_EQ(first(), nine()) << "the replies are shared, not copied";
   // Serial 7 keeps the place of its first raw result (group 2, sender B) and takes its last one (group 3).
   EXPECT_EQ(second(), sevenOnGroup3());
   EXPECT_EQ(_manager.GetRawResults().GetNumItems(), 5u);
}

TEST_F(DiscoveryManagerTest, OnlyChangesAreReportedAndDisappearancesComeFirst)
{
   _manager.RawDiscoveryResultReceived(Group(2), Sender(0xA), 1, MakeReply(1, "Studio"));
   _manager.RawDiscoveryResultReceived(Group(2), Sender(0xB), 2, MakeReply(2, "Booth"));
   _manager.UpdateResultSet();
   EXPECT_EQ(TakeReports(), (std::vector<std::string>{"Studio:1", "Booth:1"}));

   // An equal reply (another object) changes nothing.
   _manager.RawDiscoveryResultReceived(Group(2), Sender(0xA), 1, MakeReply(1, "Studio"));
   _manager.UpdateResultSet();
   EXPECT_TRUE(TakeReports().empty());

   // A changed field is reported again.
   _manager.RawDiscoveryResultReceived(Group(2), Sender(0xA), 1, MakeReply(1, "Studio", 42));
   _manager.UpdateResultSet();
   EXPECT_EQ(TakeReports(), (std::vector<std::string>{"Studio:1"}));

   // Booth's only unit joins Studio: Booth is gone, reported before Studio's change.
   _manager.RawDiscoveryResultReceived(Group(2), Sender(0xB), 2, MakeReply(2, "Studio"));
   _manager.UpdateResultSet();
   EXPECT_EQ(TakeReports(), (std::vector<std::string>{"Booth:gone", "Studio:2"}));
}

TEST_F(DiscoveryManagerTest, SilentStreamsExpireAtThePingAfterThreeIntervals)
{
   const uint64 before = GetRunTime64();
   _manager.RawDiscoveryResultReceived(Group(2), Sender(0xA), 1, MakeReply(1, "Studio"));
   const uint64 after = GetRunTime64();

   // The first pulse pings, finds nothing expired and reports the new system.
   uint64 t = after;
   _manager.Pulse(PulseNode::PulseArgs(t, t));
   EXPECT_EQ(TakeReports(), (std::vector<std::string>{"Studio:1"}));

   // A ping just before three intervals after the reply keeps it.
   t = before + (3 * INTERVAL) - 1000;
   _manager.Pulse(PulseNode::PulseArgs(t, t));
   EXPECT_TRUE(TakeReports().empty());
   EXPECT_EQ(_manager.GetRawResults().GetNumItems(), 1u);

   // Expired, but no ping is due yet: nothing happens between pings.
   const uint64 nextPing = t + INTERVAL;
   t = after + (3 * INTERVAL) + 1000;
   ASSERT_LT(t, nextPing);
   _manager.Pulse(PulseNode::PulseArgs(t, t));
   EXPECT_TRUE(TakeReports().empty());

   // The next ping removes it.
   _manager.Pulse(PulseNode::PulseArgs(nextPing, nextPing));
   EXPECT_EQ(TakeReports(), (std::vector<std::string>{"Studio:gone"}));
   EXPECT_EQ(_manager.GetRawResults().GetNumItems(), 0u);
}

TEST_F(DiscoveryManagerTest, ALatePulseGivesEveryStreamThreeFreshIntervals)
{
   _manager.RawDiscoveryResultReceived(Group(2), Sender(0xA), 1, MakeReply(1, "Studio"));
   uint64 t = GetRunTime64();
   _manager.Pulse(PulseNode::PulseArgs(t, t));
   EXPECT_EQ(TakeReports(), (std::vector<std::string>{"Studio:1"}));

   // The thread stood still for ten intervals: the pulse comes late, and the system is not lost at once.
   const uint64 scheduled = t + INTERVAL;
   t += 10 * INTERVAL;
   _manager.Pulse(PulseNode::PulseArgs(t, scheduled));
   EXPECT_TRUE(TakeReports().empty());
   EXPECT_EQ(_manager.GetRawResults().GetNumItems(), 1u);

   t += 3 * INTERVAL;
   _manager.Pulse(PulseNode::PulseArgs(t, t));
   EXPECT_EQ(TakeReports(), (std::vector<std::string>{"Studio:gone"}));
}

TEST_F(DiscoveryManagerTest, AFloodOfStreamsIsCappedPerAddressAndInAll)
{
   // One address, from a thousand ports and serial numbers, keeps its share of streams: another address's unit is
   // still heard, and when the flood's streams expire, its address has its share again.
   const MessageRef reply = MakeReply(1, "Flood");
   for (uint32 i = 0; i < 1000; i++)
      _manager.RawDiscoveryResultReceived(Group(2), Sender(0xA, static_cast<uint16>(1000 + i)), i, reply);
   EXPECT_EQ(_manager.GetRawResults().GetNumItems(), DISCOVERY_MAX_RAW_RESULTS_PER_ADDRESS);
   _manager.RawDiscoveryResultReceived(Group(2), Sender(0xB), 7, MakeReply(7, "Studio"));
   EXPECT_TRUE(
       _manager.GetRawResults().ContainsKey(CoreDiscoveryManagerSession::RawDiscoveryKey(Group(2), Sender(0xB), 7)));

   // A stream already kept still moves on.
   const MessageRef changed = MakeReply(0, "Flood", 5);
   _manager.RawDiscoveryResultReceived(Group(2), Sender(0xA, 1000), 0, changed);
   const auto* kept =
       _manager.GetRawResults().Get(CoreDiscoveryManagerSession::RawDiscoveryKey(Group(2), Sender(0xA, 1000), 0));
   ASSERT_NE(kept, nullptr);
   EXPECT_EQ(kept->_reply(), changed());

   uint64 t = GetRunTime64() + 4 * INTERVAL;
   _manager.Pulse(PulseNode::PulseArgs(t, t));
   EXPECT_TRUE(_manager.GetRawResults().IsEmpty());
   _manager.RawDiscoveryResultReceived(Group(2), Sender(0xA, 5), 5000, reply);
   EXPECT_EQ(_manager.GetRawResults().GetNumItems(), 1u);

   // However many addresses, the table holds at most its bound.
   for (uint32 a = 0; a < DISCOVERY_MAX_RAW_RESULTS + 10; a++)
      _manager.RawDiscoveryResultReceived(Group(2), Sender(0x1000 + a), 1, reply);
   EXPECT_EQ(_manager.GetRawResults().GetNumItems(), DISCOVERY_MAX_RAW_RESULTS);
}

TEST(DiscoveryKeyTest, OrderAndEquality)
{
   using Key = CoreDiscoveryManagerSession::RawDiscoveryKey;
   const Key k(Group(2), Sender(0xA), 5);
   const struct
   {
      const char* name;
      Key later;
   } cases[] = {
       {"group interface", Key(Group(3), Sender(0x1), 1)},
       {"source address", Key(Group(2), Sender(0xB), 1)},
       {"source port", Key(Group(2), Sender(0xA, 36001), 1)},
       {"serial number", Key(Group(2), Sender(0xA), 6)},
       {"serial number past 2^31", Key(Group(2), Sender(0xA), 0x80000000u)},
   };
   for (const auto& tc : cases)
   {
      EXPECT_TRUE(k < tc.later) << tc.name;
      EXPECT_FALSE(tc.later < k) << tc.name;
      EXPECT_NE(k, tc.later) << tc.name;
   }
   const Key same(Group(2), Sender(0xA), 5);
   EXPECT_EQ(k, same);
   EXPECT_EQ(k.HashCode(), same.HashCode());
   EXPECT_FALSE((k < same) || (same < k));
}
