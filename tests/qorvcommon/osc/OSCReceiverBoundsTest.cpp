// What senders can make the receiver keep or log: bundles due later wait within bounds and an address's share of
// them, and room goes to what is due first, so that however many ports or addresses tag bundles far ahead, another
// address's work due now runs and its bundles due in a second wait and run then; and whatever a packet does wrong is
// one log line for the packet (and one more for its bundles due later), each address's lines within a rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OSCReceiverFixture.h"
#include "OSCTestPackets.h"
#include "corvid/util/PeerLogLimiter.h"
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

/** A port of the host 10.<host>. */
OSCClientKey HostPort(uint32 host, uint16 port)
{
   return OSCClientKey(IPAddressAndPort(IPAddress(0x0A000000u + host), port), "", OSC_CLIENT_KIND_UDP_OSC);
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

TEST_F(ReceiverFixture, BundlesTaggedFarAheadCannotKeepOutAnotherAddresssBundlesDueInASecond)
{
   // Hosts flood the receiver with bundles due in 10^6 s, from many ports and addresses, half before and half after
   // a well-behaved host sends a message due now and 120 bundles due in a second (ten a packet of their own, the
   // rest ten to a packet). Its message runs at once, and every one of its bundles runs when due. The receiver's
   // clock is the time it is invoked with.
   AddMethod("/a");
   AddMethod("/b");
   AddMethod("/c");
   const uint64 now = 3900000000ULL * SECOND;
   const uint64 flood = now + 1000000 * SECOND;
   std::vector<Bytes> nested;
   for (int i = 0; i < 60; i++) nested.push_back(Bundle(flood + i, {OSCMessage("/a", ",")}));
   const Bytes oneBundle = Bundle(flood, {IntMessage("/a", 1)});
   const Bytes manyNested = Bundle(1, nested); // due now, holding 60 bundles due later
   std::vector<Bytes> good = {IntMessage("/b", 2)};
   for (int i = 0; i < 10; i++) good.push_back(Bundle(now + SECOND, {IntMessage("/c", i)}));
   for (int p = 0; p < 11; p++)
   {
      std::vector<Bytes> ten;
      for (int i = 0; i < 10; i++) ten.push_back(Bundle(now + SECOND, {IntMessage("/c", 10 + 10 * p + i)}));
      good.push_back(Bundle(1, ten));
   }
   const uint32 goodBundles = 120;

   struct Row
   {
      const char* what;
      uint32 addresses;
      uint32 portsEach;
      uint32 packetsEach;  // from each port of each address, the addresses and then the ports in turn
      const Bytes* packet; // each of them
      uint32 bundlesEach;  // bundles due later in the packet
   };
   const Row rows[] = {
       {"one address, 3500 ports, a bundle each", 1, 3500, 1, &oneBundle, 1},
       {"200 addresses of 16 ports, a bundle each", 200, 16, 1, &oneBundle, 1},
       {"4000 addresses, a bundle each", 4000, 1, 1, &oneBundle, 1},
       {"one address, 64 ports, two packets of 60 nested bundles each", 1, 64, 2, &manyNested, 60},
       {"16 addresses of 8 ports, 60 nested bundles each", 16, 8, 1, &manyNested, 60},
   };
   const QuietConsole quiet;
   for (const Row& row : rows)
   {
      SCOPED_TRACE(row.what);
      calls.clear();
      OSCReceiveState receiver;
      EXPECT_FALSE(OSCInvokeMessagesThatAreReady(receiver, root, now));
      LogCapture log;
      const uint32 floodPackets = row.addresses * row.portsEach * row.packetsEach;
      for (uint32 i = 0; i < floodPackets; i++)
      {
         if (i == floodPackets / 2)
         {
            for (const Bytes& packet : good) OSCAcceptPacket(receiver, root, MakePacket(packet, HostPort(0, 7000)));
            EXPECT_EQ(Methods(), Names{"/b"}); // due now: run at once
         }
         const uint32 address = 1 + i % row.addresses;
         const uint32 port = 9000 + (i / row.addresses) % row.portsEach;
         OSCAcceptPacket(receiver, root, MakePacket(*row.packet, HostPort(address, static_cast<uint16>(port))));
      }

      // What waits is bounded, and each address holds at most its share.
      const uint64 sent = static_cast<uint64>(floodPackets) * row.bundlesEach + goodBundles;
      const uint32 waiting = receiver.numWaitingItems;
      EXPECT_EQ(receiver.pendingQueue.GetNumItems(), waiting);
      EXPECT_LE(waiting, OSC_MAX_PENDING_ITEMS);
      EXPECT_LE(receiver.numWaitingBytes, OSC_MAX_PENDING_BYTES);
      EXPECT_LE(receiver.pendingShares.GetNumItems(), row.addresses + 1);
      for (auto it = receiver.pendingShares.GetIterator(); it.HasCurrent(); it++)
      {
         EXPECT_LE(it.CurrentValue()()->items, OSC_MAX_PENDING_ITEMS / OSC_PENDING_SHARE_DIVISOR);
         EXPECT_LE(it.CurrentValue()()->bytes, OSC_MAX_PENDING_BYTES / OSC_PENDING_SHARE_DIVISOR);
      }
      EXPECT_GT(receiver.bundlesRefused + receiver.bundlesDroppedForRoom, 0u);
      EXPECT_EQ(waiting + receiver.bundlesRefused + receiver.bundlesDroppedForRoom, sent);
      EXPECT_EQ(log.events.size(), receiver.packetProblemLines);
      EXPECT_LE(log.events.size(), 2 * static_cast<size_t>(PEER_LOG_ALL_BURST)) << log.text.substr(0, 2000);
      EXPECT_EQ(LinesWith(log, "bytes from 10.0.0.0:7000"), 0u) << log.text.substr(0, 2000);

      // Every bundle of the well-behaved host runs when due, and nothing before.
      EXPECT_EQ(OSCGetNextEventTime(receiver), now + SECOND);
      EXPECT_FALSE(OSCInvokeMessagesThatAreReady(receiver, root, now + SECOND - 1));
      OSCInvokeAllMessagesThatAreReady(receiver, root, now + SECOND);
      EXPECT_EQ(calls.size(), 1 + goodBundles);
      const Names ran = Methods();
      EXPECT_EQ(std::count(ran.begin(), ran.end(), "/c"), static_cast<int>(goodBundles));

      // What was let wait runs when it is due, and nothing else.
      calls.clear();
      OSCInvokeAllMessagesThatAreReady(receiver, root, flood + 1000);
      EXPECT_EQ(calls.size(), waiting - goodBundles);
      EXPECT_TRUE(receiver.pendingQueue.IsEmpty());
      EXPECT_EQ(receiver.numWaitingItems, 0u);
      EXPECT_EQ(receiver.numWaitingBytes, 0u);
      EXPECT_TRUE(receiver.pendingShares.IsEmpty());
   }
}

TEST_F(ReceiverFixture, RoomGoesToWhatIsDueFirst)
{
   // A bundle that finds its address's share full takes the room of that address's bundle due last, if that is due
   // after it; one that finds the queue full takes the room of the bundle due last of the address holding the most
   // among those with one due after it. With none due after it, it is refused.
   AddMethod("/a");
   const uint64 now = 3900000000ULL * SECOND;
   OSCReceiveState receiver;
   EXPECT_FALSE(OSCInvokeMessagesThatAreReady(receiver, root, now));
   const QuietConsole quiet;
   LogCapture log;
   const uint64 perPacket = OSC_PENDING_ITEM_BYTES + OSC_PENDING_PACKET_BYTES;
   const uint32 shareBundles = static_cast<uint32>((OSC_MAX_PENDING_BYTES / OSC_PENDING_SHARE_DIVISOR) / perPacket);
   auto send = [&](uint32 host, uint32 port, uint64 due)
   {
      OSCAcceptPacket(receiver, root,
                      MakePacket(Bundle(due, {IntMessage("/a", 1)}), HostPort(host, static_cast<uint16>(port))));
   };
   auto latestOf = [&](uint32 host)
   {
      for (uint32 i = receiver.pendingQueue.GetNumItems(); i-- > 0;)
      {
         const OSCQueuedDataRef& item = receiver.pendingQueue.GetItemAt(i);
         if (item()->GetPacket()()->clientKey.address.GetIPAddress() == IPAddress(0x0A000000u + host))
            return item()->timeTag;
      }
      return uint64(0);
   };

   // Host 1 fills its share, from as many ports, due from 500 s on.
   const uint64 at500 = now + 500 * SECOND;
   for (uint32 i = 0; i < shareBundles; i++) send(1, 1000 + i, at500 + i);
   EXPECT_EQ(receiver.bundlesRefused, 0u);
   send(1, 1, now + 5000 * SECOND); // due after all its others: refused
   EXPECT_EQ(receiver.bundlesRefused, 1u);
   EXPECT_TRUE(log.Contains("its address's waiting bundles hold")) << log.text;
   send(1, 1, now + 50 * SECOND); // due before them: takes the room of its bundle due last
   EXPECT_EQ(receiver.bundlesDroppedForRoom, 1u);
   EXPECT_EQ(latestOf(1), at500 + shareBundles - 2);

   // Hosts 2, 3, ... fill the queue with bundles due at 600 s, 300 each, until one is refused.
   for (uint32 host = 2; receiver.bundlesRefused == 1; host++)
      for (uint32 i = 0; (i < 300) && (receiver.bundlesRefused == 1); i++) send(host, 1, now + 600 * SECOND);
   EXPECT_TRUE(log.Contains("the receive queue is full")) << log.text;
   const uint32 full = receiver.numWaitingItems;

   // Host 99, holding nothing: due after everything, refused; due at 400 s, it takes the room of host 1's bundle due
   // last (host 1 holds the most, though the others' are due later still); and so again for 20 bundles due at 10 s,
   // each from a port of its own.
   send(99, 1, now + 700 * SECOND);
   EXPECT_EQ(receiver.bundlesRefused, 3u);
   send(99, 1, now + 400 * SECOND);
   EXPECT_EQ(receiver.bundlesDroppedForRoom, 2u);
   EXPECT_EQ(latestOf(1), at500 + shareBundles - 3);
   EXPECT_EQ(latestOf(2), now + 600 * SECOND);
   for (uint32 i = 0; i < 20; i++) send(99, 2 + i, now + 10 * SECOND);
   EXPECT_EQ(receiver.bundlesRefused, 3u);
   EXPECT_EQ(receiver.bundlesDroppedForRoom, 22u);
   EXPECT_EQ(latestOf(1), at500 + shareBundles - 23);
   EXPECT_EQ(receiver.numWaitingItems, full);
   EXPECT_TRUE(log.Contains("1 bundle due later dropped to make room for bundles due before them")) << log.text;
   OSCInvokeAllMessagesThatAreReady(receiver, root, now + 400 * SECOND);
   EXPECT_EQ(calls.size(), 22u); // host 99's 21 and host 1's due at 50 s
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
       {"as many such datagrams as a sender's burst of lines",
        std::vector<Bytes>(PEER_LOG_BURST, zeroSize),
        {},
        PEER_LOG_BURST * 508,
        std::vector<std::string>(PEER_LOG_BURST, zeroSizeLine),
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
        {"(UDP/OSC): 1 bad element, the first: Bad message name string",
         "(UDP/OSC), its bundles due later: 2 bad elements, the first: Bad message name string"},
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
         EXPECT_NE(text.find(" bytes from 127.0.0.1:9000 (UDP/OSC)"), std::string::npos) << text;
         EXPECT_NE(text.find(row.lines[i]), std::string::npos) << text;
      }
   }
}

TEST_F(ReceiverFixture, AFloodFromOneHostLogsAFewLines)
{
   // Bad packets from 3000 ports of one host, at one time: a burst of lines, the rest counted; another host's line
   // still goes out. Ten seconds later, the next of the host's lines is preceded by one saying how many were left
   // out, and a burst goes out again, that line counted in it. Every bad element is counted whatever is logged.
   const uint64 now = 3900000000ULL * SECOND;
   OSCReceiveState receiver;
   receiver.lastUnmatchedReportTime = GetRunTime64(); // unmatched addresses are counted, not reported
   EXPECT_FALSE(OSCInvokeMessagesThatAreReady(receiver, root, now));
   const QuietConsole quiet;
   LogCapture log;
   const Bytes bad = OSCMessage("ab", ",");
   for (uint32 port = 0; port < 3000; port++)
      OSCAcceptPacket(receiver, root, MakePacket(bad, HostPort(1, static_cast<uint16>(1000 + port))));
   EXPECT_EQ(receiver.badElements, 3000u);
   EXPECT_EQ(log.events.size(), PEER_LOG_BURST) << log.text.substr(0, 2000);
   EXPECT_EQ(receiver.packetProblemLines, PEER_LOG_BURST);
   EXPECT_EQ(receiver.packetProblemLinesLeftOut, 3000u - PEER_LOG_BURST);
   EXPECT_EQ(receiver.logLimiter.GetNumLinesLeftOut(), 3000u - PEER_LOG_BURST);

   OSCAcceptPacket(receiver, root, MakePacket(bad, HostPort(2, 1000)));
   EXPECT_EQ(log.events.size(), PEER_LOG_BURST + 1);
   EXPECT_EQ(LinesWith(log, "from 10.0.0.2:1000"), 1u) << log.text.substr(0, 2000);

   log.events.clear();
   log.text.clear();
   EXPECT_FALSE(OSCInvokeMessagesThatAreReady(receiver, root, now + 10 * SECOND));
   for (uint32 port = 0; port < 3000; port++)
      OSCAcceptPacket(receiver, root, MakePacket(bad, HostPort(1, static_cast<uint16>(1000 + port))));
   ASSERT_EQ(log.events.size(), PEER_LOG_BURST) << log.text.substr(0, 2000); // that line, then 9 of the flood
   EXPECT_EQ(log.events[0].text, "2990 log lines caused by 10.0.0.1 left out (a sender logs at most 10 lines at once, "
                                 "then 2 a second).\n");
   EXPECT_EQ(LinesWith(log, "Invalid address: \"ab\" does not begin with /"), PEER_LOG_BURST - 1);
   EXPECT_EQ(receiver.badElements, 6001u);
}

TEST_F(ReceiverFixture, ANestedBundlesComingDueOneByOneAreOneLineMore)
{
   // One 2 KB datagram of 84 nested bundles due 1 ms apart, each holding an element of size 0, invoked each
   // millisecond: one line when the first does wrong, one more for the rest once the last is done.
   const uint64 now = 3900000000ULL * SECOND;
   const uint64 ms = SECOND / 1000;
   std::vector<Bytes> nested;
   for (int i = 0; i < 84; i++) nested.push_back(Bundle(now + (i + 1) * ms, {Bytes()}));
   const Bytes datagram = Bundle(1, nested);
   ASSERT_LE(datagram.size(), OSC_PACKET_BUFFER_SIZE);

   OSCReceiveState receiver;
   EXPECT_FALSE(OSCInvokeMessagesThatAreReady(receiver, root, now));
   LogCapture log;
   OSCAcceptPacket(receiver, root, MakePacket(datagram, Sender(9000)));
   EXPECT_TRUE(log.events.empty()) << log.text;
   for (int i = 1; i <= 90; i++) OSCInvokeAllMessagesThatAreReady(receiver, root, now + i * ms);
   EXPECT_EQ(receiver.badElements, 84u);
   ASSERT_EQ(log.events.size(), 2u) << log.text;
   EXPECT_NE(log.events[0].text.find("(UDP/OSC): 1 bad element, the first: Bad message name string"), std::string::npos)
       << log.text;
   EXPECT_NE(log.events[1].text.find("(UDP/OSC), its bundles due later: 83 bad elements, the first: Bad "
                                     "message name string"),
             std::string::npos)
       << log.text;
   EXPECT_EQ(receiver.packetProblemLines, 2u);
   EXPECT_TRUE(receiver.pendingQueue.IsEmpty());
}
