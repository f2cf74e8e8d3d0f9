// The ping checker on loopback: empty framed pings every 100 ms to the pinged port, a pong only from that
// address and port, and a force-disconnect once a second passes without one.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "corvid/reflector/ReflectServer.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/glue/PingCheckerSession.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

// What the checker did, in the order it did it, by the run-time clock that it reads itself: a busy machine may pulse
// it late, and the verdicts below judge what it decided at each pulse rather than how long things took.
struct CheckerEvent
{
   enum Kind
   {
      PULSE, // the pulse about to run: callTime is the checker's "now", scheduledTime the time it asked for
      PONG,
      CUT,
   } kind;
   uint64 callTime;
   uint64 scheduledTime;
};

class FakeLink : public IPingCheckerOwner
{
public:
   void PingCheckerPongReceived() override
   {
      pongs++;
      events.push_back({CheckerEvent::PONG, GetRunTime64(), 0});
      if (checker) checker->EndSession();
      if (server) server->EndServer();
   }
   void PingCheckerForceDisconnect() override
   {
      disconnects++;
      events.push_back({CheckerEvent::CUT, GetRunTime64(), 0});
      if (server) server->EndServer();
   }

   std::atomic<int> pongs{0};
   std::atomic<int> disconnects{0};
   PingCheckerSession* checker = nullptr;
   ReflectServer* server = nullptr;
   std::vector<CheckerEvent> events;           // the loop's thread only, read after it ended
   uint64 createdAfter = 0, createdBefore = 0; // the checker's start time lies between
};

/** A checker that notes each pulse it is given before it runs it. */
class RecordingPingChecker : public PingCheckerSession
{
public:
   RecordingPingChecker(FakeLink& link, const IPAddressAndPort& destination)
       : PingCheckerSession(&link, destination), _link(link)
   {
   }
   void Pulse(const PulseArgs& args) override
   {
      _link.events.push_back({CheckerEvent::PULSE, args.GetCallTime(), args.GetScheduledTime()});
      PingCheckerSession::Pulse(args);
   }

private:
   FakeLink& _link;
};

ConstSocketRef BoundUDP(uint16& retPort)
{
   ConstSocketRef s = CreateUDPSocket();
   if ((s() == nullptr) || BindUDPSocket(s, 0, &retPort, localhostIP, false).IsError() ||
       SetSocketBlockingEnabled(s, false).IsError())
      return ConstSocketRef();
   return s;
}

/** Runs a checker aimed at the system socket; answer(bytes, source) runs for each ping the system receives while
 *  the checker runs. retPings counts every ping that reached the system, those still queued at the end included. */
void RunChecker(FakeLink& link, const ConstSocketRef& system, uint16 systemPort,
                const std::function<void(const uint8*, int32, const IPAddressAndPort&)>& answer, int& retPings,
                int& retOddSizes, std::chrono::milliseconds& retElapsed)
{
   std::atomic<bool> done{false};
   const auto start = std::chrono::steady_clock::now();
   std::thread loop(
       [&]
       {
          ReflectServer server;
          link.server = &server;
          link.createdAfter = GetRunTime64();
          PingCheckerSession* pcs = new RecordingPingChecker(link, IPAddressAndPort(localhostIP, systemPort));
          link.createdBefore = GetRunTime64();
          link.checker = pcs;
          if (server.AddNewSession(AbstractReflectSessionRef(pcs)).IsOK()) (void)server.ServerProcessLoop();
          server.Cleanup();
          link.checker = nullptr;
          link.server = nullptr;
          done = true;
       });

   retPings = 0;
   retOddSizes = 0;
   bool running = true;
   while (running)
   {
      running = !done; // one more look after the loop ended, for the pings still queued
      pollfd p = {system.GetFileDescriptor(), POLLIN, 0};
      if (poll(&p, 1, running ? 20 : 0) <= 0) continue;
      uint8 buf[256];
      IPAddress from;
      uint16 fromPort = 0;
      const int32 r = ReceiveDataUDP(system, buf, sizeof(buf), false, &from, &fromPort);
      if (r <= 0) continue;
      running = true;
      retPings++;
      if (r != 20) retOddSizes++;
      if (!done) answer(buf, r, IPAddressAndPort(from, fromPort));
   }
   retElapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
   loop.join();
}

/** The checker's pulses in order. */
std::vector<CheckerEvent> PulsesOf(const FakeLink& link)
{
   std::vector<CheckerEvent> ret;
   for (const CheckerEvent& e : link.events)
      if (e.kind == CheckerEvent::PULSE) ret.push_back(e);
   return ret;
}

/** Checks a run that ended in a cut against the checker's own clock: a ping at once and every 100 ms after the
 *  pulse that sent the one before, and the cut at the first pulse once ten intervals had passed since the start,
 *  never before. Every pulse but the cutting one sent a ping. */
void ExpectCutOnTime(const FakeLink& link, int pings)
{
   const std::vector<CheckerEvent> pulses = PulsesOf(link);
   ASSERT_GE(pulses.size(), 2u);
   ASSERT_EQ(link.events.size(), pulses.size() + 1);
   EXPECT_EQ(link.events.back().kind, CheckerEvent::CUT);
   EXPECT_EQ(pings, static_cast<int>(pulses.size()) - 1);

   const uint64 limit = PING_CHECKER_INTERVAL * PING_CHECKER_MAX_PINGS;
   EXPECT_GE(pulses[0].scheduledTime, link.createdAfter) << "the first ping is due at the start";
   EXPECT_LE(pulses[0].scheduledTime, link.createdBefore) << "the first ping is due at the start";
   for (size_t i = 1; i < pulses.size(); i++)
      EXPECT_EQ(pulses[i].scheduledTime, pulses[i - 1].callTime + PING_CHECKER_INTERVAL) << "pulse " << i;
   for (size_t i = 0; i + 1 < pulses.size(); i++)
      EXPECT_LT(pulses[i].callTime, link.createdBefore + limit) << "pulse " << i << " pinged after the limit";
   EXPECT_GE(pulses.back().callTime, link.createdAfter + limit) << "cut before ten intervals";
}

} // namespace

TEST(PingCheckerTest, PongFromThePingedPortEndsTheChecker)
{
   uint16 port = 0;
   const ConstSocketRef system = BoundUDP(port);
   ASSERT_NE(system(), nullptr);

   FakeLink link;
   int pings = 0, oddSizes = 0;
   std::chrono::milliseconds elapsed{};
   RunChecker(
       link, system, port,
       [&](const uint8* bytes, int32 n, const IPAddressAndPort& src)
       { (void)SendDataUDP(system, bytes, static_cast<uint32>(n), false, src.GetIPAddress(), src.GetPort()); },
       pings, oddSizes, elapsed);

   EXPECT_EQ(link.pongs, 1);
   EXPECT_EQ(link.disconnects, 0);
   EXPECT_EQ(oddSizes, 0);
   // The first answer ends it: pings (one, or more when a busy machine answered after the next pulse), then the
   // pong, and nothing after it.
   ASSERT_GE(link.events.size(), 2u);
   EXPECT_EQ(link.events.back().kind, CheckerEvent::PONG);
   EXPECT_EQ(PulsesOf(link).size() + 1, link.events.size());
   EXPECT_EQ(pings, static_cast<int>(PulsesOf(link).size()));
   EXPECT_GE(pings, 1);
}

TEST(PingCheckerTest, DatagramsFromElsewhereAreNoPongs)
{
   uint16 port = 0, strayPort = 0;
   const ConstSocketRef system = BoundUDP(port);
   const ConstSocketRef stray = BoundUDP(strayPort);
   ASSERT_NE(system(), nullptr);
   ASSERT_NE(stray(), nullptr);

   FakeLink link;
   int pings = 0, oddSizes = 0;
   std::chrono::milliseconds elapsed{};
   RunChecker(
       link, system, port,
       [&](const uint8* bytes, int32 n, const IPAddressAndPort& src)
       { (void)SendDataUDP(stray, bytes, static_cast<uint32>(n), false, src.GetIPAddress(), src.GetPort()); },
       pings, oddSizes, elapsed);

   EXPECT_EQ(link.pongs, 0);
   EXPECT_EQ(link.disconnects, 1);
   EXPECT_GE(pings, 1);
   EXPECT_LE(pings, 10); // ten on an idle machine; late pulses skip numbers
   EXPECT_EQ(oddSizes, 0);
   EXPECT_GE(elapsed.count(), 950);
   ExpectCutOnTime(link, pings);
}

TEST(PingCheckerTest, SilentSystemIsCutAfterASecond)
{
   uint16 port = 0;
   const ConstSocketRef system = BoundUDP(port);
   ASSERT_NE(system(), nullptr);

   FakeLink link;
   int pings = 0, oddSizes = 0;
   std::chrono::milliseconds elapsed{};
   RunChecker(
       link, system, port, [](const uint8*, int32, const IPAddressAndPort&) {}, pings, oddSizes, elapsed);

   EXPECT_EQ(link.disconnects, 1);
   EXPECT_GE(elapsed.count(), 950);
   EXPECT_LT(elapsed.count(), 60000); // generous for a busy machine; the cut's time is judged by its own clock
   ExpectCutOnTime(link, pings);
}
