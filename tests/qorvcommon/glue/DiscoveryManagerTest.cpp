// The manager's reduction of raw replies to one result per system, the reports of changes, and expiry; the reports
// of sequences of replies, changes and expiries against the earlier reduction of every stream at each update, and
// the work of a change with the table full.
#include <gtest/gtest.h>

#include <algorithm>

#include "DiscoveryTestSupport.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/glue/CoreDiscoveryImplementation.h"
#include "qorvcommon/glue/CoreDiscoveryModule.h"
#include "support/EarlierDiscoveryReduction.h"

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
      Hashtable<String, SystemReports> batch;
      _module.GetImplementation()->SwapPendingUpdates(batch);
      std::vector<std::string> ret;
      for (auto it = batch.GetIterator(); it.HasCurrent(); it++)
         for (uint32 i = 0; i < it.CurrentValue().GetNumReports(); i++)
         {
            const MessageRef& result = it.CurrentValue().GetReport(i);
            const int n = NumModInfos(result);
            ret.push_back(std::string(it.CurrentKey().Cstr()) + ":" +
                          ((n < 0) ? std::string("gone") : std::to_string(n)));
            _lastBatch.push_back(result);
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

namespace
{

using RawDiscoveryKey = CoreDiscoveryManagerSession::RawDiscoveryKey;

/** A reply of one stream: group interface, sender, serial number, the system it names (null: none) and a field
 *  whose change is a change of the reply. */
struct StreamReply
{
   uint32 group;
   uint64 sender;
   uint32 serial;
   const char* system;
   int32 extra;

   RawDiscoveryKey Key() const { return RawDiscoveryKey(Group(group), Sender(sender), serial); }
   MessageRef Reply() const
   {
      MessageRef m = MakeReply(serial, system ? system : "", extra);
      if (system && !system[0]) (void)m()->AddString("systemname", ""); // the empty name is a name
      return m;
   }
};

/** One update: the replies that arrive before it, or (silent) the streams of the replies listed expire. */
struct UpdateStep
{
   std::vector<StreamReply> replies;
   bool silent = false;
};

UpdateStep Silent(std::vector<StreamReply> streams)
{
   return UpdateStep{std::move(streams), true};
}

/** A manager of its own, outside any event loop, with the reports it makes. */
class ManagerRun
{
public:
   ManagerRun() : _module(nullptr), _manager(_module.GetImplementation(), INTERVAL) {}

   void Receive(const StreamReply& r)
   {
      _manager.RawDiscoveryResultReceived(Group(r.group), Sender(r.sender), r.serial, r.Reply());
   }

   /** The reports made since the last call, with their results, in report order. */
   earlier_discovery::Reports TakeReports()
   {
      Hashtable<String, SystemReports> batch;
      _module.GetImplementation()->SwapPendingUpdates(batch);
      earlier_discovery::Reports ret;
      for (auto it = batch.GetIterator(); it.HasCurrent(); it++)
         ret.emplace_back(it.CurrentKey().Cstr(), it.CurrentValue().GetLatest());
      return ret;
   }

   /** The streams named fall silent and expire, the others answer on; then an update. The manager's clock is made to
    *  run ahead: a late pulse gives every stream three intervals from then, the silent ones answer once more now
    *  (which sets their expiry three intervals from now, long before), and the ping an interval later drops them. */
   void Silence(const std::vector<RawDiscoveryKey>& keys)
   {
      _clock = std::max(_clock, GetRunTime64()) + 10 * INTERVAL;
      _manager.Pulse(PulseNode::PulseArgs(_clock, _clock - INTERVAL));
      for (const RawDiscoveryKey& key : keys)
      {
         const auto* r = _manager.GetRawResults().Get(key);
         if (r) _manager.RawDiscoveryResultReceived(key.GetGroup(), key.GetSource(), key.GetSerialNumber(), r->_reply);
      }
      _clock += INTERVAL;
      _manager.Pulse(PulseNode::PulseArgs(_clock, _clock));
   }

   CoreDiscoveryModule _module;
   CoreDiscoveryManagerSession _manager;
   uint64 _clock = 0;
};

/** "name:N" / "name:gone" of each report. */
std::vector<std::string> Described(const earlier_discovery::Reports& reports)
{
   std::vector<std::string> ret;
   for (const auto& [name, result] : reports)
   {
      const int n = NumModInfos(result);
      ret.push_back(name + ":" + ((n < 0) ? std::string("gone") : std::to_string(n)));
   }
   return ret;
}

/** Whether two report lists name the same systems in the same order with equal results. */
bool SameReports(const earlier_discovery::Reports& a, const earlier_discovery::Reports& b)
{
   if (a.size() != b.size()) return false;
   for (size_t i = 0; i < a.size(); i++)
      if ((a[i].first != b[i].first) || (earlier_discovery::ResultsDiffer(a[i].second, b[i].second))) return false;
   return true;
}

/** Whether two tables of results hold the same systems with equal results. */
bool SameResults(const Hashtable<String, MessageRef>& a, const Hashtable<String, MessageRef>& b)
{
   if (a.GetNumItems() != b.GetNumItems()) return false;
   for (auto it = a.GetIterator(); it.HasCurrent(); it++)
   {
      const MessageRef* other = b.Get(it.CurrentKey());
      if ((other == nullptr) || (earlier_discovery::ResultsDiffer(it.CurrentValue(), *other))) return false;
   }
   return true;
}

} // namespace

TEST(DiscoveryReductionTest, EachUpdateReportsWhatReducingEveryStreamWouldReport)
{
   const struct
   {
      const char* name;
      std::vector<UpdateStep> steps;
   } cases[] = {
       {"systems found in key order, a unit changed, an equal reply",
        {{{{2, 0xB, 1, "Booth", 0}, {2, 0xA, 7, "Studio", 0}, {3, 0xA, 8, "Studio", 0}, {2, 0xC, 9, "Hall", 0}}},
         {{{3, 0xA, 8, "Studio", 1}}},
         {{{3, 0xA, 8, "Studio", 1}}}}},
       {"a system's only unit joins another and comes back",
        {{{{2, 0xA, 1, "Studio", 0}, {2, 0xB, 2, "Booth", 0}}},
         {{{2, 0xB, 2, "Studio", 0}}},
         {{{2, 0xB, 2, "Booth", 0}}}}},
       {"two systems swap units in one update",
        {{{{2, 0xA, 1, "Studio", 0}, {2, 0xB, 2, "Booth", 0}, {2, 0xC, 3, "Booth", 0}}},
         {{{2, 0xA, 1, "Booth", 0}, {2, 0xB, 2, "Studio", 0}}}}},
       {"a reply that stops naming its system, and names it again",
        {{{{2, 0xA, 1, "Studio", 0}, {2, 0xB, 2, "Studio", 0}}},
         {{{2, 0xA, 1, nullptr, 0}}},
         {{{2, 0xB, 2, nullptr, 0}}},
         {{{2, 0xA, 1, "Studio", 5}}}}},
       {"the first stream of a system moves away: its place among the systems follows its new first stream",
        {{{{2, 0xA, 1, "Alpha", 0}, {2, 0xE, 5, "Alpha", 0}, {2, 0xC, 3, "Beta", 0}}},
         {{{2, 0xA, 1, "Gamma", 0}}},
         {{{2, 0xE, 5, "Alpha", 1}, {2, 0xC, 3, "Beta", 1}}},
         {{{2, 0xA, 1, "Alpha", 2}, {2, 0xC, 3, "Beta", 2}, {2, 0xE, 5, "Gamma", 0}}}}},
       {"one serial number on two streams: the first stream's place, the last stream's reply",
        {{{{3, 0xA, 7, "Studio", 1}, {2, 0xB, 9, "Studio", 0}, {2, 0xA, 7, "Studio", 2}}},
         {{{3, 0xA, 7, "Studio", 3}}},
         {{{2, 0xA, 7, "Studio", 4}}},
         Silent({{2, 0xA, 7, "Studio", 4}}),
         Silent({{3, 0xA, 7, "Studio", 3}})}},
       {"streams expire: part of a system, then several systems at once, reported gone in their former order",
        {{{{2, 0xF, 1, "Zulu", 0},
           {2, 0xE, 2, "Yankee", 0},
           {2, 0xD, 3, "Xray", 0},
           {2, 0xC, 4, "Xray", 0},
           {2, 0x1, 5, "Whiskey", 0}}},
         Silent({{2, 0xD, 3, "Xray", 0}}),
         Silent({{2, 0xF, 1, "Zulu", 0}, {2, 0xE, 2, "Yankee", 0}, {2, 0xC, 4, "Xray", 0}}),
         Silent({{2, 0x1, 5, "Whiskey", 0}})}},
       {"a system gone and others found in one update, an empty name, a name found again",
        {{{{2, 0xA, 1, "", 0}, {2, 0xB, 2, "Booth", 0}}},
         {{{2, 0xB, 2, "Hall", 0}, {2, 0xC, 3, "Booth", 0}, {2, 0xA, 1, "Booth", 0}}},
         Silent({{2, 0xA, 1, "Booth", 0}, {2, 0xB, 2, "Hall", 0}}),
         {{{2, 0xB, 2, "Hall", 0}}}}},
   };

   for (const auto& tc : cases)
   {
      SCOPED_TRACE(tc.name);
      ManagerRun run;
      Hashtable<String, MessageRef> earlierReported;
      size_t numReports = 0;
      for (size_t i = 0; i < tc.steps.size(); i++)
      {
         SCOPED_TRACE("update " + std::to_string(i + 1));
         const UpdateStep& step = tc.steps[i];
         if (step.silent)
         {
            std::vector<RawDiscoveryKey> keys;
            for (const StreamReply& r : step.replies) keys.push_back(r.Key());
            run.Silence(keys);
         }
         else
         {
            for (const StreamReply& r : step.replies) run.Receive(r);
         }
         run._manager.UpdateResultSet();

         const earlier_discovery::Reports reports = run.TakeReports();
         const earlier_discovery::Reports expected =
             earlier_discovery::UpdateFrom(run._manager.GetRawResults(), earlierReported);
         EXPECT_TRUE(SameReports(reports, expected)) << ::testing::PrintToString(Described(reports)) << " against "
                                                     << ::testing::PrintToString(Described(expected));
         EXPECT_TRUE(SameResults(run._manager.GetReportedResults(), earlierReported));
         numReports += reports.size();
      }
      EXPECT_GT(numReports, 0u);
   }
}

TEST(DiscoveryReductionTest, AChangeReducesOnlyTheStreamsOfTheSystemsItTouches)
{
   // The table full: 64 addresses of 64 streams each, four units to a system (1024 systems).
   ManagerRun run;
   const auto systemOf = [](uint64 sender, uint32 serial)
   { return "S" + std::to_string(sender) + "." + std::to_string(serial / 4); };
   std::vector<std::string> names;
   for (uint64 sender = 1; sender <= 64; sender++)
      for (uint32 serial = 0; serial < 64; serial++)
      {
         names.push_back(systemOf(sender, serial));
         run._manager.RawDiscoveryResultReceived(Group(2), Sender(sender), serial,
                                                 MakeReply(serial, names.back().c_str()));
      }
   ASSERT_EQ(run._manager.GetRawResults().GetNumItems(), DISCOVERY_MAX_RAW_RESULTS);
   run._manager.UpdateResultSet();
   EXPECT_EQ(run._manager.GetNumStreamsReduced(), DISCOVERY_MAX_RAW_RESULTS) << "at first, every stream";
   EXPECT_EQ(run.TakeReports().size(), 1024u);

   const struct
   {
      const char* name;
      uint64 sender;
      uint32 serial;
      std::string system;
      int32 extra;
      uint64 streamsReduced;
      std::vector<std::string> reports;
   } cases[] = {
       {"a changed unit", 7, 9, "S7.2", 1, 4, {"S7.2:4"}},
       {"an equal reply", 7, 9, "S7.2", 1, 0, {}},
       {"a unit that joins another system", 7, 9, "S8.0", 1, 3 + 5, {"S7.2:3", "S8.0:5"}},
       {"a unit that names a system of its own", 8, 0, "Solo", 0, 4 + 1, {"S8.0:4", "Solo:1"}},
       {"a system's only unit that joins another", 8, 0, "S8.0", 0, 5, {"Solo:gone", "S8.0:5"}},
   };
   for (const auto& tc : cases)
   {
      SCOPED_TRACE(tc.name);
      const uint64 before = run._manager.GetNumStreamsReduced();
      run._manager.RawDiscoveryResultReceived(Group(2), Sender(tc.sender), tc.serial,
                                              MakeReply(tc.serial, tc.system.c_str(), tc.extra));
      run._manager.UpdateResultSet();
      EXPECT_EQ(run._manager.GetNumStreamsReduced() - before, tc.streamsReduced);
      EXPECT_EQ(Described(run.TakeReports()), tc.reports);
   }

   // One stream falls silent: only its system is reduced again.
   const uint64 before = run._manager.GetNumStreamsReduced();
   run.Silence({RawDiscoveryKey(Group(2), Sender(64), 63)});
   EXPECT_EQ(run._manager.GetNumStreamsReduced() - before, 3u);
   EXPECT_EQ(Described(run.TakeReports()), (std::vector<std::string>{"S64.15:3"}));

   Hashtable<String, MessageRef> earlier;
   (void)earlier_discovery::UpdateFrom(run._manager.GetRawResults(), earlier);
   EXPECT_TRUE(SameResults(run._manager.GetReportedResults(), earlier));
}
