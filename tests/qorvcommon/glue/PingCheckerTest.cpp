// The ping checker on loopback: empty framed pings every 100 ms to the pinged port, a pong only from that
// address and port, and a force-disconnect once a second passes without one.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "corvid/reflector/ReflectServer.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "qorvcommon/glue/PingCheckerSession.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

class FakeLink : public IPingCheckerOwner
{
public:
   void PingCheckerPongReceived() override
   {
      pongs++;
      if (checker) checker->EndSession();
      if (server) server->EndServer();
   }
   void PingCheckerForceDisconnect() override
   {
      disconnects++;
      if (server) server->EndServer();
   }

   std::atomic<int> pongs{0};
   std::atomic<int> disconnects{0};
   PingCheckerSession* checker = nullptr;
   ReflectServer* server = nullptr;
};

ConstSocketRef BoundUDP(uint16& retPort)
{
   ConstSocketRef s = CreateUDPSocket();
   if ((s() == nullptr) || BindUDPSocket(s, 0, &retPort, localhostIP, false).IsError() ||
       SetSocketBlockingEnabled(s, false).IsError())
      return ConstSocketRef();
   return s;
}

/** Runs a checker aimed at the system socket; answer(bytes, source) runs for each ping the system receives. */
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
          PingCheckerSession* pcs = new PingCheckerSession(&link, IPAddressAndPort(localhostIP, systemPort));
          link.checker = pcs;
          if (server.AddNewSession(AbstractReflectSessionRef(pcs)).IsOK()) (void)server.ServerProcessLoop();
          server.Cleanup();
          link.checker = nullptr;
          link.server = nullptr;
          done = true;
       });

   retPings = 0;
   retOddSizes = 0;
   while (!done)
   {
      pollfd p = {system.GetFileDescriptor(), POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      uint8 buf[256];
      IPAddress from;
      uint16 fromPort = 0;
      const int32 r = ReceiveDataUDP(system, buf, sizeof(buf), false, &from, &fromPort);
      if (r <= 0) continue;
      retPings++;
      if (r != 20) retOddSizes++;
      answer(buf, r, IPAddressAndPort(from, fromPort));
   }
   retElapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
   loop.join();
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
   EXPECT_EQ(pings, 1);
   EXPECT_EQ(oddSizes, 0);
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
   EXPECT_GE(pings, 5); // ten on an idle machine; late pulses skip numbers
   EXPECT_LE(pings, 10);
   EXPECT_EQ(oddSizes, 0);
   EXPECT_GE(elapsed.count(), 950);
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
   EXPECT_LT(elapsed.count(), 10000);
}
