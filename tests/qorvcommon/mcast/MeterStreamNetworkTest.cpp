// The simulated system's meter streams received through event-loop sessions inside a private network: the
// sockets bind the streams' ports and join their groups, plain and compressed packets reach the receiver with
// their exact bytes, and a stream whose socket could not be opened at first is joined later.
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <map>

#include "MeterTestSupport.h"
#include "qorvcommon/mcast/UDPPacketReceiverSession.h"
#include "qorvcommon/util/CoreNetworkUtilityFunctions.h"
#include "simsystem/SimSystem.h"
#include "support/EventLoopHarness.h"
#include "support/LogCapture.h"
#include "support/PrivateNetwork.h"
#include "support/SimSystemFixture.h"

using namespace meter_test;
using corvid_test::Checks;
using corvid_test::ServerThread;

namespace
{

// Runs real UDP sockets against a simulated system inside a private network. ReceiveStreams starts
// the system, hands its geometry to a RecordingReceiver and lets LoopProvider open the streams as
// sessions of a server loop. It then polls the recorded deliveries, reading them from within the
// loop, until both streams have shown exact packets. GetBoundPort asks the kernel which port a
// socket has and gives 0 on failure. The last test works on bare sockets without a loop.
uint16 GetBoundPort(const ConstSocketRef& s)
{
   sockaddr_in6 a = {};
   socklen_t len = sizeof(a);
   if (getsockname(s.GetFileDescriptor(), reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
   return ntohs(a.sin6_port);
}

// Serves streams as sessions of the loop it runs in; the streams listed in failOnce fail at their first request.
class LoopProvider : public IMulticastUDPSocketProvider
{
public:
   Ref<IMulticastUDPSocketObject> CreateUDPSocketObject(IUDPPacketReceiver* receiver, const MeterGeometry& geometry,
                                                        uint8 stream) override
   {
      requests.push_back(stream);
      // erase returns 1 the first time and 0 afterwards, so a listed stream is refused once and
      // goes ahead at its next request.
      if (failOnce.erase(stream) > 0) return Ref<IMulticastUDPSocketObject>();
      Ref<IMulticastUDPSocketObject> handle;
      ConstSocketRef socket;
      const Ref<AbstractReflectSession> session =
          geometry.CreateUDPSocketSessionAndObject(receiver, stream, handle, socket);
      // Server is null until ReceiveStreams sets it, and AddNewSession is reached with a non-null
      // session. An empty Ref reports that the stream did not open.
      if ((session() == nullptr) || (server == nullptr) || server->AddNewSession(session, socket).IsError())
         return Ref<IMulticastUDPSocketObject>();
      ports[stream] = GetBoundPort(socket);
      return handle;
   }

   ReflectServer* server = nullptr;
   std::set<uint8> failOnce;
   std::vector<uint8> requests;
   std::map<uint8, uint16> ports;
};

simsystem::SimSystemConfig MakeConfig(bool compressed)
{
   simsystem::SimSystemConfig config;
   config.interfaceIndex = if_nametoindex("cv0");
   config.meterStreams = 2;
   // 200 values make the 400 payload bytes that IsExactDataPacket expects, two bytes per value.
   config.valuesPerStream = 200;
   config.meterPeriodMicros = 10000;
   config.compressMeters = compressed;
   config.portDelta = 300;
   return config;
}

// Whether the bytes are one whole data packet of the simulated system: its header, then 400 bytes counting up
// from the first one.
bool IsExactDataPacket(const std::vector<uint8>& bytes, uint8 stream, char encoding)
{
   UDPPacketHeaderInfo h;
   // The size comes first because later reads go up to byte 421 (22 + 400 - 1). The encoding byte
   // is compared as delivered: a compressed stream's packet still has 'Z' there although its
   // payload is inflated.
   if ((bytes.size() != 22 + 400) || (bytes[0] != static_cast<uint8>(encoding)) ||
       ParseUDPPacketHeaderInfo(bytes.data(), static_cast<uint32>(bytes.size()), h).IsError())
      return false;
   if ((h.systemID != static_cast<uint32>(MakeConfig(false).systemKey)) || (h.meterStreamID != stream) ||
       (h.packetRoleID != 1))
      return false;
   // The count wraps at 256 through the cast: with a first byte of 250, offset 5 must hold 255 and
   // offset 6 must hold 0.
   for (size_t j = 0; j < 400; j++)
      if (bytes[22 + j] != static_cast<uint8>(bytes[22] + j)) return false;
   return true;
}

// Runs the simulated system and a receiver of all its blocks; afterwards checks what arrived per stream.
void ReceiveStreams(Checks& c, bool compressed, const std::set<uint8>& failOnce)
{
   const simsystem::SimSystemConfig config = MakeConfig(compressed);
   corvid_test::SimSystemFixture sim;
   c.Expect(sim.StartInProcess(config).IsOK(), "start the system");
   if (sim.GetSystem() == nullptr) return;

   Message archive;
   c.Expect(sim.GetSystem()->GetMeterGeometry().SaveToArchive(archive).IsOK(), "the system's geometry");
   MeterGeometry geometry;
   c.Expect(geometry.SetFromArchive(archive).IsOK(), "read the geometry");
   c.Expect(geometry.GetChunks().GetNumItems() == 2, "two blocks");

   ServerThread loop;
   LoopProvider provider;
   provider.failOnce = failOnce;
   RecordingReceiver receiver(geometry, provider);
   // With realTime off, the receiver's clock would stand at 1000000 and no retry interval measured
   // on it could run out.
   receiver.realTime = true;
   receiver.SetStreamRetryInterval(300000);
   c.Expect(loop.Run(
                [&](ReflectServer& s)
                {
                   // Has to be set before the update that follows: with a null server,
                   // CreateUDPSocketObject refuses the streams it is asked for.
                   provider.server = &s;
                   receiver.EnsureListenerSetUpdated();
                }),
            "rebuild in the loop");

   // Wait until both streams have delivered a few packets.
   std::map<uint8, int> exact;
   const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
   while (std::chrono::steady_clock::now() < deadline)
   {
      bool done = false;
      (void)loop.Run(
          [&](ReflectServer&)
          {
             // Every pass recounts the whole delivery list, so the old counts must go first or
             // packets would be counted twice.
             exact.clear();
             for (const RecordingReceiver::Delivery& d : receiver.deliveries)
             {
                if (d.blank) continue;
                for (const uint8 s : {0, 1})
                   if (IsExactDataPacket(d.bytes, s, compressed ? 'Z' : 'G')) exact[s]++;
             }
             done = (exact[0] >= 3) && (exact[1] >= 3);
          });
      if (done) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
   }
   (void)loop.Run(
       [&](ReflectServer&)
       {
          c.Expect((exact[0] >= 3) && (exact[1] >= 3),
                   "exact packets of both streams: " + std::to_string(exact[0]) + " and " + std::to_string(exact[1]));
          // Blank deliveries are not skipped here as they were while waiting, so one whose bytes
          // are no exact packet fails the test.
          size_t inexact = 0;
          for (const RecordingReceiver::Delivery& d : receiver.deliveries)
             inexact += (IsExactDataPacket(d.bytes, 0, compressed ? 'Z' : 'G') ||
                         IsExactDataPacket(d.bytes, 1, compressed ? 'Z' : 'G'))
                            ? 0
                            : 1;
          c.Expect(inexact == 0, "every delivery is a whole packet: " + std::to_string(inexact) + " are not");
          c.Expect(provider.ports[0] == 58000 && provider.ports[1] == 58001, "bound to 58000 + n");
          c.Expect(receiver.GetNumJoinedStreams() == 2 && receiver.GetNumFailedStreams() == 0, "both joined");
          // With failOnce {0} the requests are 0 (refused), 1 (opened), 0 (opened). The exact
          // match also rules out a second request for stream 1.
          if (!failOnce.empty())
             c.Expect(provider.requests == std::vector<uint8>({0, 1, 0}), "stream 0 was asked for again");
       });
   // Stops the loop while receiver and provider still exist. Both are declared after loop and so
   // are destroyed before it; sessions still running then could call into dead objects.
   loop.Stop();
}

} // namespace

TEST(MeterStreamNetworkTest, PlainStreamsArriveWithTheirExactBytes)
{
   RUN_IN_PRIVATE_NETWORK([](Checks& c) { ReceiveStreams(c, false, {}); });
}

TEST(MeterStreamNetworkTest, CompressedStreamsArriveInflated)
{
   RUN_IN_PRIVATE_NETWORK([](Checks& c) { ReceiveStreams(c, true, {}); });
}

TEST(MeterStreamNetworkTest, StreamThatFailedToOpenIsJoinedLater)
{
   RUN_IN_PRIVATE_NETWORK([](Checks& c) { ReceiveStreams(c, false, {0}); });
}

TEST(MeterStreamNetworkTest, ReceiveSocketBindsTheStreamPortAndJoinsEveryInterface)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          // The capture and the trace level have to be in place before the first socket is made,
          // since the join is logged during that call.
          LogCapture log;
          (void)SetConsoleLogLevel(LOG_LEVEL_TRACE);
          // For stream 3 this base gives group ff12::beef:3 (0xbeef0000 + 3) and port 58003 (38000
          // + 20000 + 3).
          const MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 38000), 1);
          const ConstSocketRef a = g.CreateUDPMulticastReceiveSocket(3);
          const std::string joined = "Added socket " + std::to_string(a.GetFileDescriptor()) +
                                     " to multicast group ff12::beef:3@" + std::to_string(if_nametoindex("cv1")) + "\n";
          c.Expect(log.Contains(joined), "the join on cv1 is logged: " + log.text);
          const ConstSocketRef b = g.CreateUDPMulticastReceiveSocket(3);
          c.Expect((a() != nullptr) && (b() != nullptr), "two sockets share the stream's port");
          c.Expect(GetBoundPort(a) == 58003, "port 58003");
          c.Expect(!GetSocketBlockingEnabled(a), "non-blocking");

          // A datagram to the stream's group on cv1 reaches both sockets.
          Queue<uint32> cv1;
          (void)cv1.AddTail(if_nametoindex("cv1"));
          Queue<IPAddress> groups;
          (void)MakeIPv6MulticastAddresses(g.GetMulticastStreamLocation(3).GetIPAddress(), cv1, groups);
          corvid_test::DatagramClient sender;
          const uint8 hello[4] = {1, 2, 3, 4};
          c.Expect(sender.SendTo(hello, sizeof(hello), groups.HeadWithDefault(), 58003), "send");
          for (const ConstSocketRef* s : {&a, &b})
          {
             uint8 buf[16];
             // The sockets are non-blocking, so each is waited on before it is read. Four bytes is
             // the whole datagram, and both sockets must get their own copy.
             c.Expect(corvid_test::WaitReadable(*s, 20000) && (ReceiveDataUDP(*s, buf, sizeof(buf), false) == 4),
                      "received on the joined group");
          }
       });
}
