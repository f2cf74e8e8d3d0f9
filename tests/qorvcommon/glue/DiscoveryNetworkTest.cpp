// Discovery end to end in a private network with a non-zero port delta: the pings on the wire, the systems that
// the simulated system and a hand-made responder announce, expiry, sleep and wake, network changes, and a network
// of loopback alone, which cannot carry discovery.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "DiscoveryNetworkSupport.h"
#include "DiscoveryTestSupport.h"
#include "corvid/reflector/DetectNetworkConfigChangesThread.h"
#include "qorvcommon/glue/CoreDiscoveryModule.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "support/LogCapture.h"
#include "support/PrivateNetwork.h"
#include "support/SimSystemFixture.h"

using namespace discovery_test;
using corvid_test::Checks;
using corvid_test::SimSystemFixture;

namespace
{

constexpr uint64 PING_INTERVAL = 500000;

simsystem::SimSystemConfig StudioConfig(std::initializer_list<uint32> serials)
{
   simsystem::SimSystemConfig config;
   config.systemName = "Studio";
   config.portDelta = TEST_PORT_DELTA;
   config.portKey = 0x02010000;
   config.moduleName = "Engine";
   config.moduleType = 7;
   config.interfaceIndex = if_nametoindex("cv0");
   config.meterStreams = 0;
   for (uint32 s : serials) (void)config.serialNumbers.AddTail(s);
   return config;
}

Queue<uint32> Serials(std::initializer_list<uint32> serials)
{
   Queue<uint32> q;
   for (uint32 s : serials) (void)q.AddTail(s);
   return q;
}

/** The calls whose text is exactly s. */
size_t Count(const RecordingTarget& t, const std::string& s)
{
   size_t n = 0;
   for (const std::string& c : t.GetCalls()) n += (c == s) ? 1 : 0;
   return n;
}

bool Has(const RecordingTarget& t, const std::string& s)
{
   return Count(t, s) > 0;
}

/** The "modinfo" values of the latest non-null result for the system, in order. */
std::vector<MessageRef> LatestModInfos(const RecordingTarget& t)
{
   std::vector<MessageRef> ret;
   const std::vector<MessageRef> results = t.GetResults();
   for (auto it = results.rbegin(); it != results.rend(); ++it)
   {
      if ((*it)() == nullptr) continue;
      MessageRef m;
      for (uint32 i = 0; (*it)()->FindMessage("modinfo", i, m).IsOK(); i++) ret.push_back(m);
      break;
   }
   return ret;
}

/** Whether the unit's "source" is one text naming a sender on the discovery port (not forged). */
bool HasTrueSource(const Message& unit, const char* forged)
{
   uint32 n = 0;
   String source;
   if ((unit.GetInfo("source", nullptr, &n).IsError()) || (n != 1) || (unit.FindString("source", source).IsError()))
      return false;
   const IPAddressAndPort parsed(source, 0, false);
   return (source != forged) && parsed.GetIPAddress().IsValid() && (parsed.GetPort() == TEST_DISCOVERY_PORT);
}

} // namespace

TEST(DiscoveryNetworkTest, PingsLeaveEveryHalfSecondOnTheGroupAndShiftedPort)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          qorvcommon::SetCorePortDelta(TEST_PORT_DELTA);
          GroupListener capture(DiscoveryGroupOn("cv0"), TEST_DISCOVERY_PORT);
          GroupListener unshifted(DiscoveryGroupOn("cv0"), 36000);
          c.Expect(capture.IsOK() && unshifted.IsOK(), "listeners");

          SocketCallbackMechanism mechanism;
          CoreDiscoveryModule module(&mechanism);
          c.Expect(module.Start(PING_INTERVAL).IsOK(), "start");
          // 2.6 s, and on a busy machine (which may send a ping late) until every sender sent five.
          std::vector<ReceivedDatagram> got = capture.ReceiveFor(2600);
          const auto enough = [&]
          {
             std::map<std::string, size_t> n;
             for (const ReceivedDatagram& d : got) n[d.source.ToString().Cstr()]++;
             for (const auto& [sender, count] : n)
                if (count < 5) return false;
             return !n.empty();
          };
          for (const auto deadline = Clock::now() + std::chrono::seconds(20); (!enough()) && (Clock::now() < deadline);)
          {
             const std::vector<ReceivedDatagram> more = capture.ReceiveFor(100);
             got.insert(got.end(), more.begin(), more.end());
          }
          module.Stop();

          static const uint8 expected[34] = {0x30, 0x30, 0x4D, 0x50, 0x39, 0x63, 0x50, 0x21, 0x01, 0x00, 0x00, 0x00,
                                             0x06, 0x00, 0x00, 0x00, 'd',  't',  'y',  'p',  'e',  0x00, 0x47, 0x4E,
                                             0x4F, 0x4C, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
          std::map<std::string, std::vector<Clock::time_point>> bySender;
          for (const ReceivedDatagram& d : got)
          {
             c.Expect(d.bytes == std::vector<uint8>(expected, expected + sizeof(expected)),
                      "a ping of " + std::to_string(d.bytes.size()) + " bytes that are not the ping");
             bySender[d.source.ToString().Cstr()].push_back(d.when);
          }
          c.Expect(!bySender.empty(), "no ping heard on cv0");
          // A busy machine may send a ping late, hardly four in a row: the shortest gap shows the interval (a ping
          // every second would not come under 700 ms), the mean that they do not come too often.
          for (const auto& [sender, times] : bySender)
          {
             c.Expect(times.size() >= 5, sender + ": only " + std::to_string(times.size()) + " pings");
             if (times.size() < 2) continue;
             const double meanMs =
                 std::chrono::duration<double, std::milli>(times.back() - times.front()).count() / (times.size() - 1);
             c.Expect(meanMs > 400, sender + ": mean gap " + std::to_string(meanMs) + " ms");
             auto shortest = times[1] - times[0];
             for (size_t i = 1; i < times.size(); i++)
             {
                c.Expect(times[i] - times[i - 1] > std::chrono::milliseconds(250), sender + ": two pings too close");
                shortest = std::min(shortest, times[i] - times[i - 1]);
             }
             c.Expect(shortest < std::chrono::milliseconds(700),
                      sender + ": shortest gap " +
                          std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(shortest).count()) +
                          " ms");
          }
          c.Expect(unshifted.ReceiveFor(10).empty(), "a ping on the port without the delta");
       });
}

TEST(DiscoveryNetworkTest, TheSimulatedSystemIsFoundWithItsUnitsAndLost)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          qorvcommon::SetCorePortDelta(TEST_PORT_DELTA);
          SimSystemFixture sim;
          c.Expect(sim.StartInProcess(StudioConfig({1001})).IsOK(), "sim start");

          SocketCallbackMechanism mechanism;
          CoreDiscoveryModule module(&mechanism);
          RecordingTarget first(&module);
          c.Expect(module.Start(PING_INTERVAL).IsOK(), "start");

          c.Expect(PumpUntil(
                       mechanism, [&] { return Has(first, "Studio:1"); }, 20000),
                   "Studio found");
          std::vector<MessageRef> units = LatestModInfos(first);
          if (units.size() == 1)
          {
             int32 serial = 0;
             String name;
             c.Expect(units[0]()->FindInt32("sernum", serial).IsOK() && (serial == 1001), "sernum");
             c.Expect(units[0]()->FindString("systemname", name).IsOK() && (name == "Studio"), "systemname");
             c.Expect(HasTrueSource(*units[0](), ""), "source");
          }

          // The unit answers through both interfaces, each stream naming its own sender: once every stream has
          // been heard (1.2 s without a report; a busy machine may hear one late), nothing more is reported while
          // the replies stay equal, and the unit stays one "modinfo".
          for (int i = 0; i < 16; i++)
          {
             const size_t before = first.GetCalls().size();
             (void)PumpUntil(
                 mechanism, [] { return false; }, 1200);
             if (first.GetCalls().size() == before) break;
          }
          const size_t settled = first.GetCalls().size();
          (void)PumpUntil(
              mechanism, [] { return false; }, 1600);
          c.Expect(first.GetCalls().size() == settled, "reported again while nothing changed");
          c.Expect(Count(first, "Studio:1") == first.GetCalls().size(), "one unit, one modinfo");

          // A second unit answers: one result with two units, which a target attached now gets from the cache.
          c.Expect(sim.GetSystem()->Restart(Serials({1001u, 1002u})).IsOK(), "restart with two units");
          c.Expect(PumpUntil(
                       mechanism, [&] { return Has(first, "Studio:2"); }, 20000),
                   "second unit");
          RecordingTarget second(&module);
          c.Expect(PumpUntil(
                       mechanism, [&] { return Has(second, "Studio:2"); }, 20000),
                   "cache for a late target");
          c.Expect(second.GetCalls().front() == "Studio:2", "the cache comes first");

          // Silence: gone, for both targets.
          sim.GetSystem()->SetAnswerPings(false);
          c.Expect(PumpUntil(
                       mechanism, [&] { return Has(first, "Studio:gone") && Has(second, "Studio:gone"); }, 20000),
                   "Studio gone");
          c.Expect(module.GetSystemCache().IsEmpty(), "cache empty");

          // Back again, then a restart of discovery: found anew, with no notice of loss before.
          sim.GetSystem()->SetAnswerPings(true);
          c.Expect(PumpUntil(
                       mechanism, [&] { return Count(first, "Studio:2") >= 2; }, 20000),
                   "Studio back");
          module.Stop();
          first.Clear();
          c.Expect(module.Start(PING_INTERVAL).IsOK(), "restart");
          c.Expect(PumpUntil(
                       mechanism, [&] { return Has(first, "Studio:2"); }, 20000),
                   "found after the restart");
          c.Expect(Count(first, "Studio:gone") == 0, "no loss reported across the restart");
          c.Expect(!Has(first, "no interface"), "told that no interface can carry discovery");
          module.Stop();
       });
}

TEST(DiscoveryNetworkTest, ForgedSourcesAndJunkAreHandledAndSilenceExpiresInThreeToFourIntervals)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          qorvcommon::SetCorePortDelta(TEST_PORT_DELTA);
          const char* forged = "[fe80::bad]:1";
          Message reply(qorvcommon::DISCOVERY_REPLY_WHAT);
          (void)reply.AddInt32("sernum", 77);
          (void)reply.AddString("systemname", "Studio");
          (void)reply.AddString("source", forged);
          const std::vector<uint8> good = FlatBytes(reply);
          Message wrongWhat(reply);
          wrongWhat.what = qorvcommon::DISCOVERY_PING_WHAT;

          TestResponder responder(DiscoveryGroupOn("cv0"), TEST_DISCOVERY_PORT);
          c.Expect(responder.IsOK(), "responder");
          responder.SetAnswers({
              std::vector<uint8>{1, 2, 3},                                      // random
              std::vector<uint8>(good.begin(), good.begin() + good.size() / 2), // truncated
              std::vector<uint8>(good.begin(), good.end() - 1),                 // one byte short
              FlatBytes(wrongWhat),                                             // not a reply
              std::vector<uint8>(5000, 0x50),                                   // longer than the buffer
              good,
          });
          responder.Start();

          SocketCallbackMechanism mechanism;
          CoreDiscoveryModule module(&mechanism);
          RecordingTarget target(&module);
          c.Expect(module.Start(PING_INTERVAL).IsOK(), "start");
          c.Expect(PumpUntil(
                       mechanism, [&] { return Has(target, "Studio:1"); }, 20000),
                   "Studio found");
          const std::vector<MessageRef> units = LatestModInfos(target);
          c.Expect((units.size() == 1) && HasTrueSource(*units[0](), forged),
                   "the true sender replaces the forged one");

          (void)PumpUntil(
              mechanism, [] { return false; }, 600);
          const Clock::time_point lastReply = responder.StopAnswering();
          c.Expect(PumpUntil(
                       mechanism, [&] { return Has(target, "Studio:gone"); }, 20000),
                   "Studio gone");
          // Three to four intervals after the last reply. The exact rule is judged by the discovery's own clock in
          // DiscoveryManagerTest; here, end to end on a machine that may be busy, the upper bound is generous (twice
          // the four intervals) and still far below a system that is never or much later given up.
          const double goneAfterMs = std::chrono::duration<double, std::milli>(Clock::now() - lastReply).count();
          c.Expect(goneAfterMs >= 1490, "gone too early: " + std::to_string(goneAfterMs) + " ms");
          c.Expect(goneAfterMs <= 4000, "gone too late: " + std::to_string(goneAfterMs) + " ms");
          const std::vector<std::string> calls = target.GetCalls();
          c.Expect((calls.back() == "Studio:gone") && (Count(target, "Studio:1") == calls.size() - 1),
                   "one unit until it is gone");
          module.Stop();
          responder.Stop();
       });
}

TEST(DiscoveryNetworkTest, InjectedSleepWakeAndInterfaceChanges)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          qorvcommon::SetCorePortDelta(TEST_PORT_DELTA);
          SimSystemFixture sim;
          c.Expect(sim.StartInProcess(StudioConfig({1001})).IsOK(), "sim start");
          GroupListener capture(DiscoveryGroupOn("cv0"), TEST_DISCOVERY_PORT);

          SocketCallbackMechanism mechanism;
          CoreDiscoveryModule module(&mechanism);
          RecordingTarget target(&module);
          c.Expect(module.Start(PING_INTERVAL).IsOK(), "start");
          c.Expect(PumpUntil(
                       mechanism, [&] { return Has(target, "Studio:1"); }, 20000),
                   "Studio found");

          // Every reply stream heard: 1.2 s without a report (a busy machine may hear one late).
          for (int i = 0; i < 16; i++)
          {
             const size_t before = target.GetCalls().size();
             (void)PumpUntil(
                 mechanism, [] { return false; }, 1200);
             if (target.GetCalls().size() == before) break;
          }
          DetectNetworkConfigChangesThread::ReportSleepState(true);
          c.Expect(PumpUntil(
                       mechanism, [&] { return Has(target, "sleep"); }, 20000),
                   "sleep");
          DetectNetworkConfigChangesThread::ReportSleepState(false);
          c.Expect(PumpUntil(
                       mechanism, [&] { return Has(target, "wake"); }, 20000),
                   "wake");

          // The pings' senders before and after a change of the interfaces: the sessions are made anew, and the
          // system is neither lost nor reported again.
          const std::vector<std::string> callsBefore = target.GetCalls();
          std::map<std::string, int> before;
          for (const auto until = Clock::now() + std::chrono::seconds(20); before.empty() && (Clock::now() < until);)
             for (const ReceivedDatagram& d : capture.ReceiveFor(1100)) before[d.source.ToString().Cstr()]++;
          c.Expect(!before.empty(), "pings before the change");
          DetectNetworkConfigChangesThread::ReportInterfacesChanged(Hashtable<String, Void>());
          (void)PumpUntil(
              mechanism, [] { return false; }, 4000); // the watcher waits 3 s for quiet
          (void)capture.ReceiveFor(10);
          std::map<std::string, int> after;
          const auto deadline = Clock::now() + std::chrono::milliseconds(20000);
          while ((Clock::now() < deadline) && (after.size() < before.size()))
          {
             ReceivedDatagram d;
             if ((capture.ReceiveOne(d, 50)) && (before.count(d.source.ToString().Cstr()) == 0))
                after[d.source.ToString().Cstr()]++;
          }
          c.Expect(after.size() == before.size(), "new senders after the change: " + std::to_string(after.size()));
          (void)PumpUntil(
              mechanism, [] { return false; }, 600);
          std::string calls;
          for (const std::string& call : target.GetCalls()) calls += call + " ";
          c.Expect(target.GetCalls() == callsBefore, "no report caused by the change: " + calls);
          module.Stop();
       });
}

TEST(DiscoveryNetworkTest, WithLoopbackAloneEachModuleTellsItsTargetsAndLogsOnlyDetail)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          // Loopback alone (the veth pair goes with either end), as on a computer with no network.
          c.Expect(corvid_test::RunCommand("ip link del cv0"), "ip link del");
          LogCapture log;
          SocketCallbackMechanism mechanism;
          CoreDiscoveryModule first(&mechanism), second(&mechanism);
          RecordingTarget a(&first), b(&first), other(&second);
          c.Expect(first.Start(PING_INTERVAL).IsOK() && second.Start(PING_INTERVAL).IsOK(), "start");
          c.Expect(PumpUntil(
                       mechanism,
                       [&] { return Has(a, "no interface") && Has(b, "no interface") && Has(other, "no interface"); },
                       20000),
                   "every target told");
          first.Stop();
          second.Stop();
          c.Expect((Count(a, "no interface") == 1) && (Count(other, "no interface") == 1), "told once each");

          // The reason is there for whoever logs debug lines; nothing of discovery is logged above that (the
          // network watcher's own lines about this sandbox aside).
          int numDetail = 0;
          for (const LogCapture::Event& e : log.events)
          {
             const bool ofDiscovery =
                 (e.text.find("iscovery") != std::string::npos) || (e.text.find("ulticast") != std::string::npos);
             if ((ofDiscovery) && (e.level <= LOG_LEVEL_INFO)) c.Expect(false, "logged: " + e.text);
             numDetail += (e.text.find("Unable to add socket to multicast discovery group") != std::string::npos);
          }
          c.Expect(numDetail >= 2, "the join's error at debug level, for each module");
       });
}

TEST(DiscoveryNetworkTest, WhenAnInterfaceComesUpTheTargetsAreToldItCanCarryDiscoveryAgain)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          qorvcommon::SetCorePortDelta(TEST_PORT_DELTA);
          c.Expect(corvid_test::RunCommand("ip link del cv0"), "ip link del");
          SocketCallbackMechanism mechanism;
          CoreDiscoveryModule module(&mechanism);
          RecordingTarget target(&module);
          c.Expect(module.Start(PING_INTERVAL).IsOK(), "start");
          c.Expect(PumpUntil(
                       mechanism, [&] { return Has(target, "no interface"); }, 20000),
                   "told that no interface can carry discovery");

          // The network watcher tells the discovery of the new interface (after its 3 s of quiet).
          c.Expect(corvid_test::RunCommand("ip link add cv0 type veth peer name cv1 && ip link set cv0 up && "
                                           "ip link set cv1 up"),
                   "ip link add");
          c.Expect(PumpUntil(
                       mechanism, [&] { return Has(target, "interface"); }, 30000),
                   "told that an interface can carry discovery again");
          c.Expect(!module.HasNoInterface(), "the module knows it");

          // And the systems on it are found.
          SimSystemFixture sim;
          c.Expect(sim.StartInProcess(StudioConfig({1001})).IsOK(), "sim start");
          c.Expect(PumpUntil(
                       mechanism, [&] { return Has(target, "Studio:1"); }, 20000),
                   "Studio found on the new interface");
          module.Stop();
       });
}
