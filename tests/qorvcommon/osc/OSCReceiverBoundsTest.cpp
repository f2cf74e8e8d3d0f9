// What a sender can make the receiver keep or log: bundles due later wait within bounds and a sender's share of them,
// so that another sender's work due now runs and its bundle due soon waits and runs; and whatever a packet does
// wrong is one log line for the packet, its bad elements counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OSCReceiverFixture.h"
#include "OSCTestPackets.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/osc/OSCReceiver.h"
#include "qorvcommon/osc/OSCTimeTag.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;
using namespace osc_test;

namespace receiver_bounds_test
{

OSCClientKey Sender(uint16 port)
{
   return OSCClientKey(IPAddressAndPort(localhostIP_IPv4, port), "", OSC_CLIENT_KIND_UDP_OSC);
}

/** Log events holding the piece. */
size_t LinesWith(const LogCapture& log, const std::string& piece)
{
   size_t n = 0;
   for (const LogCapture::Event& e : log.events) n += (e.text.find(piece) != std::string::npos) ? 1 : 0;
   return n;
}

constexpr uint64 SECOND = 1ULL << 32;

/** Keeps the thousands of lines a flood logs off the console (the log capture still sees them). */
class QuietConsole
{
public:
   QuietConsole() : _level(GetConsoleLogLevel()) { (void)SetConsoleLogLevel(LOG_LEVEL_NONE); }
   ~QuietConsole() { (void)SetConsoleLogLevel(_level); }

private:
   int _level;
};

} // namespace receiver_bounds_test

using namespace receiver_bounds_test;

TEST_F(ReceiverFixture, BundlesDueLaterCannotShutTheReceiverToOthers)
{
   // Senders flood the receiver with bundles due in 1000 s; then another sender's message due now must run at once,
   // and its bundle due in a second must wait and run then. The receiver's clock is the time it is invoked with.
   AddMethod("/a");
   AddMethod("/b");
   AddMethod("/c");
   const uint64 now = 3900000000ULL * SECOND;
   const uint64 flood = now + 1000 * SECOND;
   std::vector<Bytes> nested;
   for (int i = 0; i < 60; i++) nested.push_back(Bundle(flood + i, {OSCMessage("/a", ",")}));
   const Bytes oneBundle = Bundle(flood, {IntMessage("/a", 1)});
   const Bytes manyNested = Bundle(1, nested); // due now, holding 60 bundles due later

   struct Row
   {
      const char* what;
      int senders;            // ports 9000, 9001, ...
      int packetsEach;        // sent in turn, sender by sender
      const Bytes* packet;    // each of them
      uint32 bundlesEach;     // bundles due later in each packet
      bool roomTakenFromThem; // the other sender's bundle takes room from them
   };
   const Row rows[] = {
       {"one sender, 5000 bundles due later", 1, 5000, &oneBundle, 1, false},
       {"one sender, 100 packets of 60 nested bundles due later", 1, 100, &manyNested, 60, false},
       {"eight senders (one host's ports), 700 bundles each", 8, 700, &oneBundle, 1, true},
       {"five senders, 20 packets of 60 nested bundles each", 5, 20, &manyNested, 60, true},
   };
   const QuietConsole quiet;
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.what);
      calls.clear();
      OSCReceiveState receiver;
      EXPECT_FALSE(OSCInvokeMessagesThatAreReady(receiver, root, now));
      LogCapture log;
      for (int i = 0; i < row.packetsEach; i++)
         for (int s = 0; s < row.senders; s++)
            OSCAcceptPacket(receiver, root, MakePacket(*row.packet, Sender(static_cast<uint16>(9000 + s))));
      EXPECT_TRUE(calls.empty());

      // What waits is bounded, and each sender holds at most its share.
      const uint64 sent = static_cast<uint64>(row.senders) * row.packetsEach * row.bundlesEach;
      const uint32 waiting = receiver.numWaitingItems;
      EXPECT_EQ(receiver.pendingQueue.GetNumItems(), waiting);
      EXPECT_LE(waiting, OSC_MAX_PENDING_ITEMS);
      EXPECT_LE(receiver.numWaitingBytes, OSC_MAX_PENDING_BYTES);
      EXPECT_EQ(receiver.pendingShares.GetNumItems(), static_cast<uint32>(row.senders));
      for (auto it = receiver.pendingShares.GetIterator(); it.HasCurrent(); it++)
      {
         EXPECT_LE(it.CurrentValue()()->items, OSC_MAX_PENDING_ITEMS / OSC_PENDING_SHARE_DIVISOR);
         EXPECT_LE(it.CurrentValue()()->bytes, OSC_MAX_PENDING_BYTES / OSC_PENDING_SHARE_DIVISOR);
      }
      // Every bundle sent waits, was refused or was dropped for room, and each packet refused or dropped from is one
      // line.
      EXPECT_GT(receiver.bundlesRefused, 0u);
      EXPECT_EQ(waiting + receiver.bundlesRefused + receiver.bundlesDroppedForRoom, sent);
      EXPECT_EQ(log.events.size(), receiver.packetProblemLines);
      EXPECT_EQ(LinesWith(log, "OSC packet of"), log.events.size());
      if (row.bundlesEach == 1)
         EXPECT_EQ(log.events.size(), receiver.bundlesRefused + receiver.bundlesDroppedForRoom);
      else
         EXPECT_LE(log.events.size(), static_cast<size_t>(row.senders) * row.packetsEach);

      // Another sender: its message due now runs at once, its bundle due in a second waits for its time.
      log.text.clear();
      log.events.clear();
      const uint64 droppedBefore = receiver.bundlesDroppedForRoom;
      OSCAcceptPacket(receiver, root, MakePacket(IntMessage("/b", 2), Sender(7000)));
      OSCAcceptPacket(receiver, root, MakePacket(Bundle(now + SECOND, {IntMessage("/c", 3)}), Sender(7000)));
      EXPECT_EQ(Methods(), Names{"/b"});
      EXPECT_EQ(OSCGetNextEventTime(receiver), now + SECOND);
      EXPECT_EQ(receiver.bundlesDroppedForRoom - droppedBefore, row.roomTakenFromThem ? 1u : 0u);
      EXPECT_EQ(log.events.size(), row.roomTakenFromThem ? 1u : 0u) << log.text; // the bundle dropped for room
      if (row.roomTakenFromThem) EXPECT_TRUE(log.Contains("1 bundle due later dropped to make room")) << log.text;
      EXPECT_FALSE(OSCInvokeMessagesThatAreReady(receiver, root, now + SECOND - 1));
      OSCInvokeAllMessagesThatAreReady(receiver, root, now + SECOND);
      EXPECT_EQ(Methods(), (Names{"/b", "/c"}));

      // What was let wait runs when it is due, and nothing else.
      calls.clear();
      OSCInvokeAllMessagesThatAreReady(receiver, root, flood + 1000);
      EXPECT_EQ(calls.size(), waiting - (receiver.bundlesDroppedForRoom - droppedBefore));
      EXPECT_TRUE(receiver.pendingQueue.IsEmpty());
      EXPECT_EQ(receiver.numWaitingItems, 0u);
      EXPECT_EQ(receiver.numWaitingBytes, 0u);
      EXPECT_TRUE(receiver.pendingShares.IsEmpty());
   }
}

TEST_F(ReceiverFixture, APacketsProblemsAreOneLogLine)
{
   // However many of its elements are bad, a packet is one line, with their count and the first one's text, once
   // everything due has run (and one more when a bundle of it that waited does wrong); the receiver counts every bad
   // element. The good elements beside them still run.
   AddMethod("/a");
   AddMethod("/b");
   const uint64 later = 3900000000ULL * SECOND;
   const Bytes zeroSize = Bundle(1, std::vector<Bytes>(508)); // 2 KB: 16 bytes, and 508 elements of 0 bytes
   const Bytes badPadding = {'/', 'a', 0, 'z', ',', 0, 0, 0};
   std::vector<Bytes> mixed = {IntMessage("/a", 1)};
   for (int i = 0; i < 50; i++) mixed.push_back(badPadding);
   mixed.push_back(IntMessage("/b", 2));
   const std::vector<Bytes> malformedPatterns(100, OSCMessage("/[", ","));
   const std::vector<Bytes> withoutSlash(100, OSCMessage("ab", ","));

   struct Row
   {
      const char* what;
      std::vector<Bytes> packets;
      Names calls;
      uint64 badElements;             // in all
      std::vector<std::string> lines; // a piece of each line, in order
      int level;                      // of the lines
   };
   const std::string zeroSizeLine =
       "508 bad elements, the first: Bad message name string: DataAfterAlignedString: Unreasonably long string";
   const Row rows[] = {
       {"a bundle of 508 zero-size elements", {zeroSize}, {}, 508, {zeroSizeLine}, LOG_LEVEL_ERRORS},
       {"200 such datagrams",
        std::vector<Bytes>(200, zeroSize),
        {},
        200 * 508,
        std::vector<std::string>(200, zeroSizeLine),
        LOG_LEVEL_ERRORS},
       {"bad padding between good messages",
        {Bundle(1, mixed)},
        {"/a", "/b"},
        50,
        {"50 bad elements, the first: Bad message name string: Incorrectly padded string."},
        LOG_LEVEL_ERRORS},
       {"malformed patterns",
        {Bundle(1, malformedPatterns)},
        {},
        100,
        {"100 bad elements, the first: Unterminated [ in pattern \".../[/...\""},
        LOG_LEVEL_WARNINGS},
       {"addresses without '/'",
        {Bundle(1, withoutSlash)},
        {},
        100,
        {"100 bad elements, the first: Invalid address: \"ab\" does not begin with /"},
        LOG_LEVEL_ERRORS},
       {"a sub-bundle before its enclosing one, then a bad size",
        {Join({Bundle(9, {IntMessage("/a", 1), Bundle(5, {IntMessage("/b", 1)})}), BigEndian32(6), Bytes(8)})},
        {"/a"},
        2,
        {"2 bad elements, the first: Time tag of sub-bundle (5) is before time tag of enclosing bundle (9)."},
        LOG_LEVEL_ERRORS},
       {"bad elements now, and in a nested bundle when it comes due: a line each time",
        {Bundle(1, {Bytes(), IntMessage("/a", 1), Bundle(later, {Bytes(), Bytes(), IntMessage("/b", 1)})})},
        {"/a", "/b"},
        3,
        {"1 bad element, the first: Bad message name string", "2 bad elements, the first: Bad message name string"},
        LOG_LEVEL_ERRORS},
       {"a packet whose size is not a multiple of 4",
        {Bytes{'/', 'a', 0, 0, 0, 0}},
        {},
        1,
        {"1 bad element, the first: OSC packet size (6 bytes) not a multiple of 4."},
        LOG_LEVEL_ERRORS},
       {"good packets", {IntMessage("/a", 1), Bundle(1, {IntMessage("/b", 1)})}, {"/a", "/b"}, 0, {}, 0},
   };
   const QuietConsole quiet;
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.what);
      calls.clear();
      OSCReceiveState receiver;
      receiver.lastUnmatchedReportTime = GetRunTime64(); // unmatched addresses are counted, not reported
      LogCapture log;
      for (const Bytes& packet : row.packets) OSCAcceptPacket(receiver, root, MakePacket(packet, Sender(9000)));
      OSCInvokeAllMessagesThatAreReady(receiver, root, OSCTT_BiggestPossibleTimeTag());
      EXPECT_EQ(Methods(), row.calls);
      EXPECT_EQ(receiver.badElements, row.badElements);
      EXPECT_EQ(receiver.packetProblemLines, row.lines.size());
      EXPECT_EQ(log.events.size(), row.lines.size()) << log.text.substr(0, 2000);
      for (size_t i = 0; i < std::min(row.lines.size(), log.events.size()); i++)
      {
         const std::string& text = log.events[i].text;
         EXPECT_EQ(log.events[i].level, row.level);
         EXPECT_EQ(text.find("OSC packet of "), 0u) << text;
         EXPECT_NE(text.find(" bytes from 127.0.0.1:9000 (UDP/OSC): "), std::string::npos) << text;
         EXPECT_NE(text.find(row.lines[i]), std::string::npos) << text;
      }
   }
}
