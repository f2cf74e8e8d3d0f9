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
