// One budget of matching work per received packet: what a packet's addresses cost against the address space is
// charged to the packet, whatever the number of its messages, methods and their names' lengths, and a packet that
// spends it is dropped from there on, logged once and counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "OSCReceiverFixture.h"
#include "OSCTestPackets.h"
#include "corvid/util/CpuCeiling.h"
#include "corvid/util/String.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/osc/OSCPatternMatch.h"
#include "qorvcommon/osc/OSCReceiver.h"
#include "qorvcommon/osc/OSCTimeTag.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;
using namespace osc_test;

namespace
{

size_t CountOf(const std::string& text, const std::string& piece)
{
   size_t n = 0;
   for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
   return n;
}

Bytes NoArgMessage(const std::string& address)
{
   return OSCMessage(address, ",");
}

} // namespace

TEST_F(ReceiverFixture, APacketsAddressesShareOneBudgetOfMatchingWork)
{
   // 100 methods of 40 characters ("/7xxx..."), every tenth ending in 'c', and two short ones. The shapes of the
   // report, shrunk with the budget: a 2 KB list "/*{ab,ab,...,c}" against 10 000 names of 200 characters cost 24 s,
   // each name within a bound of its own.
   for (int i = 0; i < 100; i++)
   {
      std::string name = "/" + std::to_string(i);
      name.resize(39, 'x');
      AddMethod((name + ((i % 10 == 0) ? "c" : "x")).c_str());
   }
   AddMethod("/a");
   AddMethod("/b");
   const std::string longList = String("/*{").Append("ab,", 100).Append("c}").Cstr();
   const std::string longStars = String("/").Append("*?", 150).Append("c").Cstr();
   const std::string some = "/1*"; // 11 methods: 1, 10 to 19

   // What one message costs alone: the bundles below hold two and a half of "/1*", or three and a bit of "/a".
   auto cost = [this](const char* address)
   {
      OSCMatchWork alone;
      Ref<OSCCallbackList> found = root.DispatchMessage(address, &alone);
      ReleaseCallbackList(found);
      EXPECT_FALSE(alone.IsSpent());
      return alone.GetCharged();
   };
   const uint64 twoAndAHalf = cost(some.c_str()) * 5 / 2;
   const uint64 tooLittle = std::min(cost(longList.c_str()), cost(longStars.c_str())) / 2; // more than "/a" and "/b"
   const uint64 enough = 2 * (cost(longList.c_str()) + cost(longStars.c_str()));
   const uint64 threeExact = cost("/a") * 3 + 1;
   OSCMatchWork counting; // what counting "/nomatch" among the unmatched addresses costs
   EXPECT_TRUE(ChargeOSCExactAddress(counting, strlen("/nomatch"), OSC_WORK_UNMATCHED));
   const uint64 unmatchedThenExact = cost("/nomatch") + counting.GetCharged() + cost("/a") - 1; // "/a" does not fit
   const uint64 later = 1000ULL << 32;

   struct Row
   {
      const char* what;
      uint64 budget;
      std::vector<Bytes> packets; // accepted in turn, then everything due is run
      size_t calls;               // methods run in all
      Names exact;                // of them, "/a" and "/b" in the order they ran
      uint64 dropped;             // packets dropped
      uint32 unmatched = 0;       // addresses counted as matching nothing
   };
   const Row rows[] = {
       {"a long list against long names", tooLittle, {NoArgMessage(longList)}, 0, {}, 1},
       {"a long address of stars against long names", tooLittle, {NoArgMessage(longStars)}, 0, {}, 1},
       {"the same within its budget", enough, {NoArgMessage(longList), NoArgMessage(longStars)}, 10, {}, 0, 1},
       {"a bundle: the messages before run, the spending one and the later ones not",
        tooLittle,
        {Bundle(1, {NoArgMessage("/a"), NoArgMessage(longList), NoArgMessage("/b")})},
        1,
        {"/a"},
        1},
       {"a bundle's messages share the packet's budget",
        twoAndAHalf,
        {Bundle(1, {NoArgMessage(some), NoArgMessage(some), NoArgMessage(some), NoArgMessage("/a")})},
        22,
        {},
        1},
       {"a nested bundle due later spends what the earlier messages left",
        twoAndAHalf,
        {Bundle(1, {NoArgMessage(some), Bundle(later, {NoArgMessage(some), NoArgMessage(some), NoArgMessage("/b")})})},
        22,
        {},
        1},
       {"every packet has a budget of its own, after one that was dropped too",
        twoAndAHalf,
        {NoArgMessage(longList), Bundle(1, {NoArgMessage(some), NoArgMessage(some)}),
         Bundle(1, {NoArgMessage(some), NoArgMessage(some)})},
        44,
        {},
        1},
       {"exact addresses are charged too",
        threeExact,
        {Bundle(1,
                {NoArgMessage("/a"), NoArgMessage("/b"), NoArgMessage("/a"), NoArgMessage("/b"), NoArgMessage("/a")})},
        3,
        {"/a", "/b", "/a"},
        1},
       {"counting an address that matches nothing is charged too",
        unmatchedThenExact,
        {Bundle(1, {NoArgMessage("/nomatch"), NoArgMessage("/a")})},
        0,
        {},
        1,
        1},
   };
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.what);
      calls.clear();
      OSCReceiveState receiver;
      receiver.matchWorkPerPacket = row.budget;
      receiver.lastUnmatchedReportTime = GetRunTime64(); // unmatched addresses stay counted
      LogCapture log;
      for (const Bytes& packet : row.packets) OSCAcceptPacket(receiver, root, MakePacket(packet));
      OSCInvokeAllMessagesThatAreReady(receiver, root, OSCTT_BiggestPossibleTimeTag());

      Names exact;
      for (const std::string& m : Methods())
         if (m.size() == 2) exact.push_back(m);
      EXPECT_EQ(calls.size(), row.calls);
      EXPECT_EQ(exact, row.exact);
      EXPECT_EQ(receiver.packetsOverMatchWork, row.dropped);
      EXPECT_EQ(CountOf(log.text, "dropped: matching its addresses takes more than"), row.dropped) << log.text;
      EXPECT_EQ(receiver.unmatchedPatternCounts.GetNumItems(), row.unmatched); // a dropped message is not one
      EXPECT_TRUE(receiver.pendingQueue.IsEmpty());
   }

   // The work counted for the long shapes stops at the budget, and only the work done was counted: what is left is
   // less than the dearest single charge (a method visited, or the steps of a list's alternatives entered).
   for (const std::string& address : {longList, longStars})
   {
      OSCMatchWork work(tooLittle);
      Ref<OSCCallbackList> found = root.DispatchMessage(address.c_str(), &work);
      EXPECT_EQ(found(), nullptr);
      EXPECT_TRUE(work.IsSpent());
      EXPECT_LE(work.GetCharged(), work.GetBudget());
      EXPECT_LT(work.GetLeft(),
                OSC_MATCH_WORK_UNITS[OSC_WORK_METHOD] + OSC_MATCH_WORK_UNITS[OSC_WORK_STEP] * address.size())
          << address;
   }
}

TEST_F(ReceiverFixture, OrdinaryAddressesReachTheirMethodsInALargeAddressSpace)
{
   // The budget of a packet leaves room for a prefix and '*' against 10 000 methods, even of 200 characters.
   for (int i = 0; i < 10000; i++)
   {
      std::string name = "/" + std::to_string(i);
      name.resize(200, 'x');
      AddMethod(name.c_str());
   }
   struct Case
   {
      const char* address;
      size_t calls;
   };
   const Case cases[] = {{"/*", 10000}, {"/1*", 1111}, {"/12*x", 111}, {"/[0-9]x*", 10}, {"/{1,22,333}x*", 3}};
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.address);
      calls.clear();
      LogCapture log;
      Accept(NoArgMessage(c.address));
      EXPECT_EQ(calls.size(), c.calls);
      EXPECT_EQ(state.packetsOverMatchWork, 0u);
      EXPECT_TRUE(log.text.empty()) << log.text;

      // What it counted: at least every method's visit, and a quarter of the budget at most.
      OSCMatchWork work;
      Ref<OSCCallbackList> found = root.DispatchMessage(c.address, &work);
      ReleaseCallbackList(found);
      EXPECT_FALSE(work.IsSpent());
      EXPECT_EQ(work.GetCount(OSC_WORK_METHOD), 10000u);
      EXPECT_LT(work.GetCharged(), OSC_PACKET_MATCH_WORK / 4);
   }
}

TEST_F(ReceiverFixture, ACeilingOfProcessorTimeStopsWhatTheUnitsUnderCharge)
{
   // "/*/*/*/*/*/*/*/*" against methods of eight segments keeps every '*' alive over most of each name: a shape whose
   // steps cost more than the units say. 20 000 of them take a fraction of the packet's units, and far more than
   // 5 ms (tens of milliseconds optimised).
   constexpr uint32 kMethods = 20000;
   const auto name = [](uint32 i)
   {
      std::string ret; // "/7d/6d/5d/4d/3d/2d/1d/d", the digits of i in base 4
      for (uint32 rest = i, s = 0; s < 8; s++, rest /= 4) ret = "/" + std::to_string(rest % 4 + 10 * s) + ret;
      return ret;
   };
   for (uint32 i = 0; i < kMethods; i++) AddMethod(name(i).c_str());
   const std::string eight = "/*/*/*/*/*/*/*/*";
   constexpr uint64 kCeiling = 5000000; // 5 ms

   // Within the units: every method runs.
   OSCMatchWork unlimited(OSC_PACKET_MATCH_WORK, UINT64_MAX);
   Ref<OSCCallbackList> found = root.DispatchMessage(eight.c_str(), &unlimited);
   ReleaseCallbackList(found);
   EXPECT_FALSE(unlimited.IsSpent());
   EXPECT_EQ(unlimited.GetCount(OSC_WORK_MATCHED), kMethods);
   EXPECT_LT(unlimited.GetCharged(), OSC_PACKET_MATCH_WORK / 8);
   EXPECT_GT(unlimited.GetCharged(), 4 * OSC_MATCH_WORK_PER_CLOCK_READ); // the clock is read several times

   // Under the ceiling: dropped as a packet past its units is, counted and logged the same, naming the ceiling.
   {
      OSCReceiveState lowered;
      lowered.matchCpuCeiling = kCeiling;
      LogCapture log;
      OSCAcceptPacket(lowered, root, MakePacket(Bundle(1, {NoArgMessage(eight), NoArgMessage("/0/1/2/3/4/5/6/7")})));
      EXPECT_TRUE(calls.empty());
      EXPECT_EQ(lowered.packetsOverMatchWork, 1u);
      EXPECT_TRUE(log.Contains("dropped: matching its addresses takes more than 0.005 s of processor time (message "
                               "\"/*/*/*/*/*/*/*/*\" and the rest of the packet not run)"))
          << log.text;
   }
   OSCMatchWork work(OSC_PACKET_MATCH_WORK, kCeiling);
   found = root.DispatchMessage(eight.c_str(), &work);
   EXPECT_EQ(found(), nullptr);
   EXPECT_TRUE(work.IsSpent());
   EXPECT_TRUE(work.IsOverCpuCeiling());
   EXPECT_GT(work.GetCpuCeiling().GetCounted(), kCeiling);
   EXPECT_LT(work.GetCharged(), unlimited.GetCharged()); // stopped on the way

   // Ordinary packets charge less than an interval between two reads, so no ceiling, not even one of nothing, changes
   // what they do: they never read the clock.
   OSCReceiveState none;
   none.matchCpuCeiling = 0;
   std::vector<Bytes> exact;
   for (uint32 i = 0; i < 16; i++) exact.push_back(NoArgMessage(name(i * 1000)));
   OSCAcceptPacket(none, root, MakePacket(Bundle(1, exact)));
   EXPECT_EQ(calls.size(), 16u);
   EXPECT_EQ(none.packetsOverMatchWork, 0u);
   OSCMatchWork small(OSC_PACKET_MATCH_WORK, 0);
   for (int i = 0; i < 16; i++)
   {
      found = root.DispatchMessage(name(12345).c_str(), &small);
      EXPECT_NE(found(), nullptr);
      ReleaseCallbackList(found);
      small.EndSpan();
   }
   EXPECT_FALSE(small.IsSpent());
   EXPECT_EQ(small.GetCpuCeiling().GetNumReads(), 0u);
}

namespace
{
uint64 _burnNanos = 0;

/** A method that takes its time: _burnNanos of the thread's processor time. */
void Burn(const OSCMethodCallbackArgs&)
{
   const uint64 start = GetThreadCpuTime64();
   while (GetThreadCpuTime64() - start < _burnNanos)
   {
   }
}
} // namespace

TEST_F(ReceiverFixture, TheCeilingCountsMatchingNotTheMethodsCalled)
{
   // A bundle of two wildcard messages, each matching 10 000 methods (more than an interval of units: each reads the
   // clock), with a message between them whose method takes twice the ceiling. The ceiling, eight times what the two
   // matchings take, counts only the matching: the packet runs whole.
   for (int i = 0; i < 10000; i++) AddMethod(("/m" + std::to_string(i)).c_str());
   ASSERT_TRUE(root.AddMethod(Ref<OSCMethod>(new OSCMethod(Burn, nullptr, "/slow"))).IsOK());
   uint64 matching = UINT64_MAX;
   for (int run = 0; run < 3; run++)
   {
      OSCMatchWork work(OSC_PACKET_MATCH_WORK, UINT64_MAX);
      const uint64 start = GetThreadCpuTime64();
      Ref<OSCCallbackList> found = root.DispatchMessage("/m*", &work);
      matching = std::min(matching, GetThreadCpuTime64() - start);
      ReleaseCallbackList(found);
      EXPECT_GT(work.GetCharged(), OSC_MATCH_WORK_PER_CLOCK_READ);
   }
   state.matchCpuCeiling = 8 * matching;
   _burnNanos = 2 * state.matchCpuCeiling;
   Accept(Bundle(1, {NoArgMessage("/m*"), NoArgMessage("/slow"), NoArgMessage("/m*")}));
   EXPECT_EQ(calls.size(), 20000u);
   EXPECT_EQ(state.packetsOverMatchWork, 0u);
}
