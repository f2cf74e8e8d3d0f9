// What a connection puts on the wire and how it recovers streams, against plain sockets in a private network:
// the exact keepalive frame on a quiet link, the two links' keepalives leaving together, a system sending faster than
// the owner takes its replies is held back rather than buffered, and a meter stream whose port was taken at first is
// opened by the connection's pulse once the port is free.
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "ConnectionTestSupport.h"
#include "corvid/iogateway/MessageIOGateway.h"
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/glue/CompleteCoreConnectionGateways.h"
#include "qorvcommon/mcast/UDPPacketReceiver.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "support/AllocationMeter.h"
#include "support/CostlyMessageShapes.h"
#include "support/PrivateNetwork.h"
#include "support/SimSystemFixture.h"

using namespace connection_test;
using corvid_test::Checks;

namespace
{

constexpr int16 WIRE_PORT_DELTA = 149;

/** A socket of the given type bound to ::1 (listening, for TCP) or to every address (UDP), without address reuse,
 *  or -1. */
int BindPlain(int type, uint16 port)
{
   const int fd = socket(AF_INET6, type, 0);
   if (fd < 0) return -1;
   sockaddr_in6 a = {};
   a.sin6_family = AF_INET6;
   a.sin6_port = htons(port);
   a.sin6_addr = (type == SOCK_STREAM) ? in6addr_loopback : in6addr_any;
   if ((bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) || ((type == SOCK_STREAM) && (listen(fd, 4) != 0)))
   {
      close(fd);
      return -1;
   }
   return fd;
}

/** Listens on both link ports of the bank with the given port key (each key step is 100 ports); false when either
 *  cannot be had. */
bool ListenOnBank(uint32 portKey, int& controlPoints, int& automation)
{
   const int offset = WIRE_PORT_DELTA + static_cast<int>(portKey >> 16) * 100;
   controlPoints = BindPlain(SOCK_STREAM, static_cast<uint16>(38002 + offset));
   automation = BindPlain(SOCK_STREAM, static_cast<uint16>(38001 + offset));
   return (controlPoints >= 0) && (automation >= 0);
}

/** Accepts one connection within timeoutMs, or -1. */
int AcceptOne(int listener, int timeoutMs)
{
   pollfd p = {listener, POLLIN, 0};
   if (poll(&p, 1, timeoutMs) <= 0) return -1;
   return accept(listener, nullptr, nullptr);
}

/** Reads exactly n bytes within timeoutMs; fewer when the time runs out or the peer closes. */
std::vector<uint8> ReadBytes(int fd, size_t n, int timeoutMs)
{
   std::vector<uint8> ret;
   const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
   while (ret.size() < n)
   {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd p = {fd, POLLIN, 0};
      if ((left <= 0) || (poll(&p, 1, static_cast<int>(left)) <= 0)) break;
      uint8 buf[64];
      const ssize_t r = read(fd, buf, std::min(sizeof(buf), n - ret.size()));
      if (r <= 0) break;
      ret.insert(ret.end(), buf, buf + r);
   }
   return ret;
}

/** A bank that only listens on its two link ports, a connection module by address to it, and the two links the
 *  bank accepted. Stops the module, then closes every socket. */
struct ListeningBank
{
   explicit ListeningBank(uint32 portKey)
       : listening(ListenOnBank(portKey, controlPoints, automation)),
         module(&mechanism, IPAddressAndPortKey(localhostIP, portKey), &RecordingGateways::Make)
   {
   }
   ~ListeningBank()
   {
      module.Stop();
      for (const int fd : {links[0], links[1], controlPoints, automation})
         if (fd >= 0) close(fd);
   }

   /** Starts the module and accepts both links (control points first); false when either did not come. */
   bool StartAndAccept()
   {
      if (module.Start().IsError()) return false;
      links[0] = AcceptOne(controlPoints, 20000);
      links[1] = AcceptOne(automation, 20000);
      return (links[0] >= 0) && (links[1] >= 0);
   }

   int controlPoints = -1, automation = -1;
   const bool listening;
   SocketCallbackMechanism mechanism;
   CoreConnectionModule module;
   int links[2] = {-1, -1};
};

// Writes every byte, or stops at the first failure (the link's end): whether all went out.
bool WriteAll(int fd, const std::string& bytes)
{
   size_t done = 0;
   while (done < bytes.size())
   {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
   }
   return true;
}

} // namespace

TEST(ConnectionWireTest, AQuietLinkSendsTheKeepaliveFrameEverySecond)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SetCorePortDelta(WIRE_PORT_DELTA);
          ListeningBank bank(0x00030000);
          if (!bank.listening) return c.Expect(false, "listen on the bank's link ports");
          // Taken before the start, so before the link's timers start however late a busy machine accepts: the
          // n-th keepalive cannot come before n seconds after it.
          const auto startedAt = std::chrono::steady_clock::now();
          if (!bank.StartAndAccept()) return c.Expect(false, "both links connect");
          const int link = bank.links[0], other = bank.links[1];

          // 8-byte frame header (body length 33, encoding 'Enc0'), then the flat '!Pc9' with "ccs_kip" true.
          const std::vector<uint8> expected = {
              0x21, 0x00, 0x00, 0x00, 0x30, 0x63, 0x6E, 0x45,                         // 33, 'Enc0'
              0x30, 0x30, 0x4D, 0x50, 0x39, 0x63, 0x50, 0x21, 0x01, 0x00, 0x00, 0x00, // 'PM00', '!Pc9', 1 field
              0x08, 0x00, 0x00, 0x00, 'c',  'c',  's',  '_',  'k',  'i',  'p',  0x00, // "ccs_kip"
              0x4C, 0x4F, 0x4F, 0x42, 0x01, 0x00, 0x00, 0x00, 0x01};                  // 'BOOL', 1 byte, true
          c.Expect(expected.size() == 41, "41 bytes");
          const std::vector<uint8> first = ReadBytes(link, 41, 20000);
          auto lastAt = std::chrono::steady_clock::now();
          c.Expect(first == expected, "the keepalive frame, byte for byte");
          const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(lastAt - startedAt).count();
          c.Expect(after >= 1000, "after a second of silence: " + std::to_string(after) + " ms");

          // Unanswered (a link by address has no ping checker), it comes again: a second after the one before, or
          // two when the silence deadline that falls just before restarts the timers. A busy machine may wake the
          // connection's thread late for one of them, hardly for both: the shorter gap shows the interval.
          long long shortest = 1000000;
          std::string gaps;
          for (int i = 0; i < 2; i++)
          {
             const std::vector<uint8> next = ReadBytes(link, 41, 20000);
             const auto now = std::chrono::steady_clock::now();
             const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastAt).count();
             lastAt = now;
             c.Expect(next == expected, "the same frame again");
             const auto sinceStart = std::chrono::duration_cast<std::chrono::milliseconds>(now - startedAt).count();
             c.Expect(sinceStart >= 1000 * (i + 2), "not before a second each: " + std::to_string(sinceStart) + " ms");
             shortest = std::min<long long>(shortest, gap);
             gaps += " " + std::to_string(gap);
          }
          c.Expect(shortest <= 2500, "a second or two later (gaps in ms:" + gaps + ")");
          c.Expect(ReadBytes(other, 41, 20000) == expected, "the automation link sends the same keepalive");
       });
}

TEST(ConnectionWireTest, TheTwoLinksSendTheirKeepalivesTogether)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SetCorePortDelta(WIRE_PORT_DELTA);
          ListeningBank bank(0x00040000);
          if (!bank.listening) return c.Expect(false, "listen on the bank's link ports");
          if (!bank.StartAndAccept()) return c.Expect(false, "both links connect");
          const int* links = bank.links;

          // The system echoes each keepalive at once, but the automation link's first one 45 ms late: from then
          // on that link's keepalives fall due 45 ms after the control-point link's, unless the connection draws
          // them together. A busy machine may echo later than meant, which takes the connection a few more
          // seconds to make up, and may hold this thread between reading the two links: "together" is within
          // 10 ms (far under the 45 ms apart that they stay without the drawing), twice in a row.
          const std::vector<uint8> echo = {0x21, 0x00, 0x00, 0x00, 0x30, 0x63, 0x6E, 0x45, 0x30, 0x30, 0x4D,
                                           0x50, 0x35, 0x72, 0x50, 0x21, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00,
                                           0x00, 0x00, 'c',  'c',  's',  '_',  'k',  'i',  'p',  0x00, 0x4C,
                                           0x4F, 0x4F, 0x42, 0x01, 0x00, 0x00, 0x00, 0x01};
          using Clock = std::chrono::steady_clock;
          int together = 0;
          std::string gaps;
          for (int round = 0; (round < 12) && (together < 2); ++round)
          {
             Clock::time_point at[2];
             bool in[2] = {false, false};
             while (!(in[0] && in[1]))
             {
                pollfd p[2] = {{links[0], POLLIN, 0}, {links[1], POLLIN, 0}};
                if (poll(p, 2, 20000) <= 0) return c.Expect(false, "a keepalive on each link");
                for (int i = 0; i < 2; ++i)
                {
                   if (in[i] || ((p[i].revents & POLLIN) == 0)) continue;
                   if (ReadBytes(links[i], 41, 20000).size() != 41) return c.Expect(false, "a whole keepalive");
                   at[i] = Clock::now();
                   in[i] = true;
                   if (round > 0) (void)write(links[i], echo.data(), echo.size());
                }
             }
             if (round == 0)
             {
                (void)write(links[0], echo.data(), echo.size());
                std::this_thread::sleep_until(at[1] + std::chrono::milliseconds(45));
                (void)write(links[1], echo.data(), echo.size());
             }
             const auto gap = std::chrono::duration_cast<std::chrono::microseconds>(at[1] - at[0]).count();
             gaps += " " + std::to_string(gap);
             // 20 ms closer each second
             together = ((round >= 2) && (std::abs(gap) < 10000)) ? together + 1 : 0;
          }
          c.Expect(together >= 2, "keepalives of both links in one go (gaps in us:" + gaps + ")");
       });
}

// A system that sends large messages while the owner's thread is busy: the link is not read past the bounds of
// its waiting replies, and once the owner takes them every message arrives, in order.
TEST(ConnectionWireTest, ASystemSendingFasterThanTheOwnerTakesIsHeldBackNotBuffered)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SetCorePortDelta(WIRE_PORT_DELTA);
          int controlPoints = -1, automation = -1;
          if (!ListenOnBank(0x00030000, controlPoints, automation))
             return c.Expect(false, "listen on the bank's link ports");

          constexpr uint64 LIMIT = 1024 * 1024;
          constexpr uint32 NUM_MESSAGES = 64;
          constexpr uint32 PAYLOAD = 256 * 1024; // 16 MiB in all, more than the socket buffers hold
          std::string wire;
          {
             MessageIOGateway framer;
             for (uint32 i = 0; i < NUM_MESSAGES; i++)
             {
                MessageRef m = GetMessageFromPool(0x70000000 + i);
                (void)m()->AddData("payload", B_RAW_TYPE, std::string(PAYLOAD, static_cast<char>(i)).data(), PAYLOAD);
                const ConstByteBufferRef frame = framer.FlattenHeaderAndMessage(m);
                if (frame()) wire.append(reinterpret_cast<const char*>(frame()->GetBuffer()), frame()->GetNumBytes());
             }
          }

          SocketCallbackMechanism mechanism;
          CoreConnectionModule module(&mechanism, IPAddressAndPortKey(localhostIP, 0x00030000),
                                      &RecordingGateways::Make);
          RecordingGateways& g = GatewaysOf(module);
          CoreConnectionImplementation& impl = *module.GetImplementation();
          impl.SetReplyQueueLimits(CORE_MAX_QUEUED_REPLIES, LIMIT);
          c.Expect(module.Start().IsOK(), "start");
          const int link = AcceptOne(controlPoints, 20000);
          const int other = AcceptOne(automation, 20000);
          c.Expect((link >= 0) && (other >= 0), "both links connect");

          std::atomic<bool> allWritten{false};
          std::thread writer([&] { allWritten = WriteAll(link, wire); });

          // The owner is busy: nothing is dispatched for a while (a second and a half, and on a busy machine until
          // the replies have reached their bound).
          uint64 most = 0;
          for (int i = 0; ((i < 30) || (most < LIMIT)) && (i < 400); i++)
          {
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             most = std::max(most, impl.GetNumQueuedReplyBytes(false));
          }
          c.Expect(most >= LIMIT, "the replies reach the bound: " + std::to_string(most));
          // One read cycle (256 KiB) and the frame it completes may go past the bound.
          c.Expect(most <= LIMIT + 2 * (PAYLOAD + 1024), "and stay near it: " + std::to_string(most));
          c.Expect(!allWritten, "the system's sending is held back");

          c.Expect(PumpUntil(
                       mechanism, [&] { return g.mixer.messages.size() >= NUM_MESSAGES; }, 30000),
                   "every message arrives once the owner takes them");
          bool inOrder = (g.mixer.messages.size() == NUM_MESSAGES);
          for (uint32 i = 0; (inOrder) && (i < NUM_MESSAGES); i++)
             inOrder = (g.mixer.messages[i]()->what == 0x70000000 + i);
          c.Expect(inOrder, "in order, none dropped");
          c.Expect(allWritten, "the system has sent everything");

          module.Stop();
          for (const int fd : {link, other, controlPoints, automation})
             if (fd >= 0) close(fd);
          writer.join();
       });
}

// What a busy owner's waiting replies hold in memory stays near their bound of bytes whatever shape they take: the
// bound counts what each holds (nested messages, fields, names, each allocation's overhead), which for these shapes
// is 1.3 to 10 times their flat size.
TEST(ConnectionWireTest, WaitingRepliesHoldWhatTheirBoundSaysWhateverTheirShape)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SetCorePortDelta(WIRE_PORT_DELTA);
          constexpr uint64 LIMIT = 2 * 1024 * 1024;
          for (const test_support::MessageShape& shape : test_support::CostlyMessageShapes())
          {
             // Twice the bound in flat bytes: at least three times it held, whatever the shape.
             std::string wire;
             uint32 numMessages = 0;
             {
                MessageIOGateway framer;
                while (wire.size() < 2 * LIMIT)
                {
                   MessageRef m = GetMessageFromPool(0x70000000 + numMessages);
                   shape.fill(*m());
                   const ConstByteBufferRef frame = framer.FlattenHeaderAndMessage(m);
                   if (frame() == nullptr) return c.Expect(false, "frame a message");
                   wire.append(reinterpret_cast<const char*>(frame()->GetBuffer()), frame()->GetNumBytes());
                   numMessages++;
                }
             }
             int controlPoints = -1, automation = -1;
             if (!ListenOnBank(0x00030000, controlPoints, automation))
                return c.Expect(false, "listen on the bank's link ports");
             SocketCallbackMechanism mechanism;
             CoreConnectionModule module(&mechanism, IPAddressAndPortKey(localhostIP, 0x00030000),
                                         &RecordingGateways::Make);
             RecordingGateways& g = GatewaysOf(module);
             CoreConnectionImplementation& impl = *module.GetImplementation();
             impl.SetReplyQueueLimits(CORE_MAX_QUEUED_REPLIES, LIMIT);
             int64 peak = 0;
             uint64 most = 0;
             int link = -1, other = -1;
             {
                test_support::AllocationMeter meter;
                c.Expect(module.Start().IsOK(), "start");
                link = AcceptOne(controlPoints, 20000);
                other = AcceptOne(automation, 20000);
                c.Expect((link >= 0) && (other >= 0), "both links connect");
                std::thread writer([&] { (void)WriteAll(link, wire); });
                // The owner is busy until the replies have reached their bound (a second at least).
                for (int i = 0; ((i < 20) || (most < LIMIT)) && (i < 400); i++)
                {
                   std::this_thread::sleep_for(std::chrono::milliseconds(50));
                   most = std::max(most, impl.GetNumQueuedReplyBytes(false));
                }
                peak = meter.GetPeakBytes();
                c.Expect(most >= LIMIT, std::string(shape.name) + ": the replies reach the bound");
                const bool arrived = PumpUntil(
                    mechanism, [&] { return g.mixer.messages.size() >= numMessages; }, 30000);
                c.Expect(arrived, std::string(shape.name) + ": every message arrives once the owner takes them");
                if (!arrived)
                {
                   // The writer may be blocked in a full socket: the link's end lets it go.
                   module.Stop();
                   close(link);
                   link = -1;
                }
                writer.join();
             }
             bool inOrder = (g.mixer.messages.size() == numMessages);
             for (uint32 i = 0; (inOrder) && (i < numMessages); i++)
                inOrder = (g.mixer.messages[i]()->what == 0x70000000 + i);
             c.Expect(inOrder, std::string(shape.name) + ": in order, none dropped");
             // The bound, one read cycle (256 KiB) with the frame it completes, and the connection's own buffers:
             // at most twice the bound in all.
             if (test_support::AllocationMeter::IsAvailable())
                c.Expect((peak > 0) && (static_cast<uint64>(peak) <= 2 * LIMIT),
                         std::string(shape.name) + ": held " + std::to_string(peak) + " bytes at the peak");
             module.Stop();
             for (const int fd : {link, other, controlPoints, automation})
                if (fd >= 0) close(fd);
          }
       });
}

TEST(ConnectionWireTest, AStreamWhosePortWasTakenIsOpenedByThePulseOnceItIsFree)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SetCorePortDelta(WIRE_PORT_DELTA);
          simsystem::SimSystemConfig config =
              corvid_test::PrivateNetworkSystemConfig("Blocked", WIRE_PORT_DELTA, 0x00030000, 1, 5);
          corvid_test::SimSystemFixture sim;
          if (sim.StartInProcess(config).IsError()) return c.Expect(false, "simulated system starts");

          // Taken without address reuse, the stream's port cannot be shared by the connection's socket.
          const uint16 streamPort = sim.GetSystem()->GetMeterGeometry().GetStreamLocation(0).GetPort();
          int blocker = BindPlain(SOCK_DGRAM, streamPort);
          if (blocker < 0) return c.Expect(false, "take the stream's port");

          SocketCallbackMechanism mechanism;
          CoreConnectionModule module(&mechanism, IPAddressAndPortKey(String("[::1]:196608"), 0, false),
                                      &MakeCompleteCoreConnectionGateways);
          auto* hub = dynamic_cast<BasicControlPointValueUpdateGateway*>(module.GetMixerGateway());
          if (hub == nullptr) return c.Expect(false, "the complete gateway");
          module.SetTCPFallbackConditionFlags(MakeTCPFallbackConditionFlags(8));
          class : public IControlPointValueSubscriber
          {
          public:
             void ControlPointValueUpdated(const ControlPointAddress&, const ControlPointValue& v) override
             {
                if (v.GetValueType() == VALUE_TYPE_FLOAT) levels++;
             }
             int levels = 0;
          } sub;
          sub.SetMixerGateway(hub, false);
          c.Expect(hub->AddMixerSubscription(ListAddressSet(ControlPointAddress(0x800A, 0x801E, 0)), &sub).IsOK(),
                   "subscribe");
          c.Expect(module.Start().IsOK(), "start");

          const auto receiver = [&] { return dynamic_cast<UDPPacketReceiver*>(hub->GetMixerGatewayPointer()); };
          c.Expect(PumpUntil(
                       mechanism, [&] { return (receiver() != nullptr) && (receiver()->GetNumFailedStreams() == 1); },
                       10000),
                   "the stream fails to open");
          sub.levels = 0; // what came through the link before the geometry arrived
          PumpFor(mechanism, 500);
          c.Expect(sub.levels == 0, "nothing metered while the port is taken");

          close(blocker);
          blocker = -1;
          c.Expect(PumpUntil(
                       mechanism,
                       [&] {
                          return (sub.levels > 0) && (receiver() != nullptr) &&
                                 (receiver()->GetNumJoinedStreams() == 1);
                       },
                       15000),
                   "the pulse opens the stream once the port is free");
          sub.SetMixerGateway(nullptr, false);
       });
}
