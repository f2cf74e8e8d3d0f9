// The simulated system's fault switches, and the program run as a child process with its command-line switches.
#include <algorithm>
#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "simsystem/DiscoveryResponderSession.h"
#include "simsystem/PingResponderSession.h"

using namespace simsystem_test;
using corvid_test::Checks;
using corvid_test::DatagramClient;
using corvid_test::LinkClient;
using corvid_test::SimSystemFixture;

namespace sim_fault_test
{

const uint32 PING = 0x21506339, PONG = 0x21507235;

MessageRef Keepalive()
{
   MessageRef m = GetMessageFromPool(PING);
   (void)m()->AddBool("ccs_kip", true);
   return m;
}

bool KeepaliveEchoed(LinkClient& client, int timeoutMs = 1000)
{
   return client.Send(Keepalive()).IsOK() && (client.WaitForWhat(PONG, timeoutMs)() != nullptr);
}

// The serial numbers of the discovery replies, in order.
std::string DiscoverSerials(const SimSystemConfig& config, int timeoutMs = 300)
{
   MessageRef ping = GetMessageFromPool(DISCOVERY_PING);
   (void)ping()->AddInt32("dtype", 1);
   DatagramClient client;
   (void)client.SendMessageTo(*ping(), GroupOnClientSide(qorvcommon::GetDiscoveryMulticastBaseAddress()),
                              ComputeDiscoveryPort(config));
   std::string s;
   for (const MessageRef& r : client.ReceiveMessages(timeoutMs))
   {
      int32 sn = 0;
      if (r()->FindInt32("sernum", sn).IsOK()) s += std::to_string(static_cast<uint32>(sn)) + " ";
   }
   return s;
}

bool Pongs(const SimSystemConfig& config)
{
   const ByteBufferRef ping = MakeFrame(GetMessageFromPool());
   DatagramClient client;
   (void)client.SendTo(ping()->GetBuffer(), ping()->GetNumBytes(), localhostIP_IPv6, ComputePingPort(config));
   return !client.Receive(300).empty();
}

TEST(SimSystemFaultTest, PingsGoUnansweredWhileSwitchedOff)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const SimSystemConfig config = MakeTestConfig();
          SimSystemFixture sim;
          c.Expect(sim.StartInProcess(config).IsOK(), "start");
          c.Expect(DiscoverSerials(config) == "4001 2147483650 " && Pongs(config), "answered at first");
          sim.GetSystem()->SetAnswerPings(false);
          c.Expect(DiscoverSerials(config, 200).empty(), "no discovery reply");
          c.Expect(!Pongs(config), "no pong");
          sim.GetSystem()->SetAnswerPings(true);
          c.Expect(DiscoverSerials(config) == "4001 2147483650 " && Pongs(config), "answered again");
       });
}

TEST(SimSystemFaultTest, RestartAnswersWithTheNewSerials)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const SimSystemConfig config = MakeTestConfig();
          SimSystemFixture sim;
          c.Expect(sim.StartInProcess(config).IsOK(), "start");
          LinkClient link;
          c.Expect(link.Connect(localhostIP_IPv6, ComputeLinkPort(config, LinkKind::ControlPoints)).IsOK(), "connect");
          c.Expect(sim.GetSystem()->Restart(QueueOf<uint32>({777})).IsOK(), "restart");
          c.Expect(DiscoverSerials(config) == "777 ", "the new unit answers: " + DiscoverSerials(config));
          c.Expect(link.BreaksWithin(500), "the old link was cut by the restart");
          c.Expect(sim.GetSystem()->Restart(Queue<uint32>()) == B_BAD_ARGUMENT, "a system needs a unit");
       });
}

TEST(SimSystemFaultTest, LinkFaultsHitOnlyTheirLink)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const SimSystemConfig config = MakeTestConfig();
          SimSystemFixture sim;
          c.Expect(sim.StartInProcess(config).IsOK(), "start");
          simsystem::SimSystem& system = *sim.GetSystem();

          const struct
          {
             const char* name;
             std::function<void()> apply;
             bool breaks; // the faulty link is cut (else it only stops answering)
          } faults[] = {
              {"silent", [&] { system.SetLinkSilent(LinkKind::ControlPoints, true); }, false},
              {"cut", [&] { c.Expect(system.CutLink(LinkKind::ControlPoints).IsOK(), "cut"); }, true},
              {"garbage", [&] { c.Expect(system.SendGarbage(LinkKind::ControlPoints).IsOK(), "garbage"); }, true},
              {"oversized frame",
               [&] { c.Expect(system.SendOversizedFrame(LinkKind::ControlPoints).IsOK(), "oversized"); }, true},
          };
          for (const auto& f : faults)
          {
             const std::string name(f.name);
             LinkClient faulty, other;
             if (!faulty.Connect(localhostIP_IPv6, ComputeLinkPort(config, LinkKind::ControlPoints)).IsOK() ||
                 !other.Connect(localhostIP_IPv6, ComputeLinkPort(config, LinkKind::Automation)).IsOK())
             {
                c.Expect(false, name + ": connect");
                continue;
             }
             c.Expect(KeepaliveEchoed(faulty) && KeepaliveEchoed(other), name + ": both links answer first");
             f.apply();
             if (f.breaks)
                c.Expect(faulty.BreaksWithin(1000), name + ": the link breaks");
             else
                c.Expect(!KeepaliveEchoed(faulty, 300) && !faulty.IsDisconnected(),
                         name + ": no echo, still connected");
             c.Expect(KeepaliveEchoed(other), name + ": the other link carries on");

             // Switched back, a fresh connection is served again.
             system.SetLinkSilent(LinkKind::ControlPoints, false);
             LinkClient again;
             c.Expect(again.Connect(localhostIP_IPv6, ComputeLinkPort(config, LinkKind::ControlPoints)).IsOK() &&
                          KeepaliveEchoed(again),
                      name + ": a new connection is served");
          }
       });
}

#ifdef SIMSYSTEM_PROGRAM
TEST(SimSystemFaultTest, ProgramRunsAsAChildWithItsSwitches)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const SimSystemConfig config = MakeTestConfig();
          const struct
          {
             std::vector<std::string> args;
             bool discovery;
             bool keepalive;
          } cases[] = {
              {{}, true, true},
              {{"--no-pings"}, false, true},
              {{"--silent-link", "controlpoints", "--no-meters"}, true, false},
          };
          long long fastestStartMs = 1000000;
          for (const auto& tc : cases)
          {
             std::string label = "args:";
             for (const std::string& a : tc.args) label += " " + a;
             SimSystemFixture sim;
             const auto start = std::chrono::steady_clock::now();
             c.Expect(sim.StartAsChild(SIMSYSTEM_PROGRAM, config, tc.args).IsOK(), label + ": start");
             const auto startMs =
                 std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                     .count();
             // Each start has a generous bound (a sanitizer build on a busy machine); the fastest of them must
             // show the real figure, below.
             c.Expect(startMs < 5000, label + ": ready in " + std::to_string(startMs) + " ms");
             fastestStartMs = std::min<long long>(fastestStartMs, startMs);
             c.Expect((DiscoverSerials(config) == "4001 2147483650 ") == tc.discovery, label + ": discovery");
             LinkClient link;
             c.Expect(link.Connect(localhostIP_IPv6, ComputeLinkPort(config, LinkKind::ControlPoints)).IsOK(),
                      label + ": connect");
             c.Expect(KeepaliveEchoed(link, 500) == tc.keepalive, label + ": keepalive");
             c.Expect(sim.Stop() == 0, label + ": ends cleanly on SIGTERM");
          }
          c.Expect(fastestStartMs < 1000, "the fastest start took " + std::to_string(fastestStartMs) + " ms");

          // A bad option is refused with a usage hint, and --help explains every option.
          SimSystemFixture bad;
          c.Expect(bad.StartAsChild(SIMSYSTEM_PROGRAM, config, {"--meter-streams", "lots"}).IsError(), "bad value");
          const std::string help = std::string(SIMSYSTEM_PROGRAM) + " --help";
          FILE* f = popen(help.c_str(), "r");
          std::string text;
          if (f)
          {
             char buf[4096];
             size_t n;
             while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
             c.Expect(pclose(f) == 0, "--help succeeds");
          }
          for (const char* opt :
               {"--system-name", "--serial", "--port-delta", "--port-key", "--interface", "--listen", "--meter-streams",
                "--meter-period-us", "--compress-meters", "--no-pings", "--silent-link", "--no-meters", "--log-level"})
             c.Expect(text.find(opt) != std::string::npos, std::string("--help explains ") + opt);
       });
}

TEST(SimSystemFaultTest, ChildSwitchesFaultsOnSignals)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const SimSystemConfig config = MakeTestConfig();
          SimSystemFixture sim;
          c.Expect(sim.StartAsChild(SIMSYSTEM_PROGRAM, config).IsOK(), "start");
          LinkClient link;
          c.Expect(link.Connect(localhostIP_IPv6, ComputeLinkPort(config, LinkKind::Automation)).IsOK() &&
                       KeepaliveEchoed(link),
                   "link up");
          c.Expect(!DiscoverSerials(config).empty(), "answers at first");
          (void)kill(sim.GetChildPid(), SIGUSR1);
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          c.Expect(DiscoverSerials(config, 200).empty(), "SIGUSR1: pings unanswered");
          (void)kill(sim.GetChildPid(), SIGUSR1);
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          c.Expect(!DiscoverSerials(config).empty(), "SIGUSR1 again: answered");
          (void)kill(sim.GetChildPid(), SIGHUP);
          c.Expect(link.BreaksWithin(1000), "SIGHUP: the link is cut");
          c.Expect(sim.Stop() == 0, "ends cleanly");
       });
}
#endif

TEST(SimSystemFaultTest, StartsInWellUnderASecondAndRefusesABusyPort)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const SimSystemConfig config = MakeTestConfig();
          SimSystemFixture first;
          const auto start = std::chrono::steady_clock::now();
          c.Expect(first.StartInProcess(config).IsOK(), "start");
          const auto ms =
              std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
          c.Expect(ms < 500, "started in " + std::to_string(ms) + " ms");
          // A second system on the same ports cannot listen on the links, and leaves nothing running.
          simsystem::SimSystem second(config);
          c.Expect(second.Start().IsError() && !second.IsRunning(), "busy link port refused");
          c.Expect(DiscoverSerials(config) == "4001 2147483650 ", "the first one is unharmed");
       });
}

} // namespace sim_fault_test
