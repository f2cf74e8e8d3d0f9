// The simulated system's fault switches, and the program run as a child process with its command-line switches.
#include <algorithm>
#include <cstdint>
#include <functional>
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

// The message codes of a keepalive and of its echo on a link; the ping-checker port does not use
// them.
const uint32 PING = 0x21506339, PONG = 0x21507235;

// An ordinary ping marked as a keepalive by its flag. KeepaliveEchoed uses it to find out whether
// a link is being served.
MessageRef Keepalive()
{
   MessageRef m = GetMessageFromPool(PING);
   (void)m()->AddBool("ccs_kip", true);
   return m;
}

// A due answer gets a generous wait (a busy machine may take seconds); a check that none comes passes a short one.
constexpr int DUE_MS = 10000;

// False means either that the send failed or that no echo came in time. A caller that expects a
// silent but living link must therefore also ask whether the client is disconnected.
bool KeepaliveEchoed(LinkClient& client, int timeoutMs = DUE_MS)
{
   return client.Send(Keepalive()).IsOK() && (client.WaitForWhat(PONG, timeoutMs)() != nullptr);
}

// The serial numbers of the discovery replies, in order: the wait ends once `expected` replies came (and a short
// while after, for a surplus), else after timeoutMs.
std::string DiscoverSerials(const SimSystemConfig& config, size_t expected = 2, int timeoutMs = DUE_MS)
{
   MessageRef ping = GetMessageFromPool(DISCOVERY_PING);
   (void)ping()->AddInt32("dtype", 1);
   // A new socket for each call, so replies left over from an earlier question cannot slip into
   // this answer.
   DatagramClient client;
   (void)client.SendMessageTo(*ping(), GroupOnClientSide(qorvcommon::GetDiscoveryMulticastBaseAddress()),
                              ComputeDiscoveryPort(config));
   std::string s;
   for (const MessageRef& r : client.ReceiveMessages(timeoutMs, expected))
   {
      int32 sn = 0;
      // Serials are sent as int32; the cast brings back those above 2147483647, such as the second
      // test unit's 2147483650.
      if (r()->FindInt32("sernum", sn).IsOK()) s += std::to_string(static_cast<uint32>(sn)) + " ";
   }
   return s;
}

// No discovery reply within a short wait.
bool DiscoveryUnanswered(const SimSystemConfig& config, int windowMs = 200)
{
   // SIZE_MAX replies can never arrive, so the wait lasts the whole window instead of ending
   // early, and a reply at any moment within it makes the answer false.
   return DiscoverSerials(config, SIZE_MAX, windowMs).empty();
}

// Any datagram that comes back counts as a pong; its framing is checked in the discovery tests.
// Callers that expect no pong pass a short wait, or they would spend the full DUE_MS.
bool Pongs(const SimSystemConfig& config, int timeoutMs = DUE_MS)
{
   const ByteBufferRef ping = MakeFrame(GetMessageFromPool());
   DatagramClient client;
   (void)client.SendTo(ping()->GetBuffer(), ping()->GetNumBytes(), localhostIP_IPv6, ComputePingPort(config));
   return !client.Receive(timeoutMs).empty();
}

// Asks again until probe holds: a signalled child switches when it gets to run, which may be late on a busy
// machine.
bool Eventually(const std::function<bool()>& probe, int timeoutMs = 20000)
{
   // The deadline is looked at only after a probe has failed. The probe thus runs at least once,
   // and a slow one may end past the deadline and still succeed. The steady clock keeps changes of
   // the system time out of it.
   const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
   while (!probe())
      if (std::chrono::steady_clock::now() >= deadline) return false;
   return true;
}

// One switch covers both the discovery port and the ping-checker port. Both are shown to answer
// first, so the silence afterwards is the work of the switch and not of a system that never came
// up.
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
          c.Expect(DiscoveryUnanswered(config), "no discovery reply");
          c.Expect(!Pongs(config, 300), "no pong");
          sim.GetSystem()->SetAnswerPings(true);
          c.Expect(DiscoverSerials(config) == "4001 2147483650 " && Pongs(config), "answered again");
       });
}

// A restart swaps the two units for the single one given, and links opened before it do not
// survive.
TEST(SimSystemFaultTest, RestartAnswersWithTheNewSerials)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const SimSystemConfig config = MakeTestConfig();
          SimSystemFixture sim;
          c.Expect(sim.StartInProcess(config).IsOK(), "start");
          // Connected before the restart, so that there is an old link to be cut.
          LinkClient link;
          c.Expect(link.Connect(localhostIP_IPv6, ComputeLinkPort(config, LinkKind::ControlPoints)).IsOK(), "connect");
          c.Expect(sim.GetSystem()->Restart(QueueOf<uint32>({777})).IsOK(), "restart");
          // One unit means one reply; with the default of two expected, the call would wait until
          // its timeout.
          c.Expect(DiscoverSerials(config, 1) == "777 ", "the new unit answers: " + DiscoverSerials(config, 1));
          c.Expect(link.BreaksWithin(DUE_MS), "the old link was cut by the restart");
          // An empty list of serials is refused with an error rather than leaving a system without
          // units.
          c.Expect(sim.GetSystem()->Restart(Queue<uint32>()) == B_BAD_ARGUMENT, "a system needs a unit");
       });
}

// Puts each fault on the control-points link while an automation link stays open beside it. Every
// round shows three things: the faulty link fails in the expected way, the other one still
// answers, and a new connection works afterwards.
TEST(SimSystemFaultTest, LinkFaultsHitOnlyTheirLink)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const SimSystemConfig config = MakeTestConfig();
          SimSystemFixture sim;
          c.Expect(sim.StartInProcess(config).IsOK(), "start");
          simsystem::SimSystem& system = *sim.GetSystem();

          // The faults are stored as functions and run one by one inside the loop, once the links
          // of that round are up. Except for the silent one, each of them ends in a broken
          // connection.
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
             // Opened anew for every fault, as most faults leave the first link broken.
             LinkClient faulty, other;
             if (!faulty.Connect(localhostIP_IPv6, ComputeLinkPort(config, LinkKind::ControlPoints)).IsOK() ||
                 !other.Connect(localhostIP_IPv6, ComputeLinkPort(config, LinkKind::Automation)).IsOK())
             {
                // Records the failure and goes on, so one failed connection does not hide the
                // results of the remaining faults.
                c.Expect(false, name + ": connect");
                continue;
             }
             // Without this first exchange, a link that was never served would pass for one
             // silenced by the fault.
             c.Expect(KeepaliveEchoed(faulty) && KeepaliveEchoed(other), name + ": both links answer first");
             f.apply();
             if (f.breaks)
                c.Expect(faulty.BreaksWithin(DUE_MS), name + ": the link breaks");
             else
                c.Expect(!KeepaliveEchoed(faulty, 300) && !faulty.IsDisconnected(),
                         name + ": no echo, still connected");
             // Asked after the fault has shown its effect, so the other link is known to outlive
             // it.
             c.Expect(KeepaliveEchoed(other), name + ": the other link carries on");

             // Switched back, a fresh connection is served again.
             system.SetLinkSilent(LinkKind::ControlPoints, false);
             // The faulty client is still in scope, so the new connection is made beside whatever
             // remains of the old one.
             LinkClient again;
             c.Expect(again.Connect(localhostIP_IPv6, ComputeLinkPort(config, LinkKind::ControlPoints)).IsOK() &&
                          KeepaliveEchoed(again),
                      name + ": a new connection is served");
          }
       });
}

#ifdef SIMSYSTEM_PROGRAM
// Built only where SIMSYSTEM_PROGRAM gives the path of the program. It runs the real executable,
// so the switches are tested through the command line and their effect seen from outside.
TEST(SimSystemFaultTest, ProgramRunsAsAChildWithItsSwitches)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const SimSystemConfig config = MakeTestConfig();
          // Each row pairs the switches with what must still work. Pings and links are separate:
          // --no-pings leaves keepalives answered, and a silent link leaves discovery answered.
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
          // How fast the program starts is a figure of bench/tools/SimSystemStartBench, not a verdict here.
          for (const auto& tc : cases)
          {
             std::string label = "args:";
             for (const std::string& a : tc.args) label += " " + a;
             SimSystemFixture sim;
             c.Expect(sim.StartAsChild(SIMSYSTEM_PROGRAM, config, tc.args).IsOK(), label + ": start");
             if (tc.discovery)
                c.Expect(DiscoverSerials(config) == "4001 2147483650 ", label + ": discovery");
             else
                c.Expect(DiscoveryUnanswered(config), label + ": no discovery");
             LinkClient link;
             c.Expect(link.Connect(localhostIP_IPv6, ComputeLinkPort(config, LinkKind::ControlPoints)).IsOK(),
                      label + ": connect");
             // Compares the outcome with the expected one, so a silenced link passes only when no
             // echo came. That case waits 500 ms, while a due echo may take up to DUE_MS.
             c.Expect(KeepaliveEchoed(link, tc.keepalive ? DUE_MS : 500) == tc.keepalive, label + ": keepalive");
             // A result of 0 is required from every child, so a crash while shutting down fails
             // the case even if all its answers were right.
             c.Expect(sim.Stop() == 0, label + ": ends cleanly on SIGTERM");
          }

          // A bad option is refused with a usage hint, and --help explains every option.
          SimSystemFixture bad;
          // The option is known but its value is not a number; the refusal reaches the test as a
          // failed start.
          c.Expect(bad.StartAsChild(SIMSYSTEM_PROGRAM, config, {"--meter-streams", "lots"}).IsError(), "bad value");
          const std::string help = std::string(SIMSYSTEM_PROGRAM) + " --help";
          // A pipe opened for reading carries standard output only, so the help text has to be
          // printed there and not on standard error.
          FILE* f = popen(help.c_str(), "r");
          std::string text;
          if (f)
          {
             char buf[4096];
             size_t n;
             while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
             // Reached after the output was read to its end, so the program is not cut off while
             // writing. pclose gives the wait status, which is 0 only for a normal exit with code
             // 0.
             c.Expect(pclose(f) == 0, "--help succeeds");
          }
          // If the program could not be run, the text is still empty and each of these checks
          // fails, so that case does not pass unnoticed.
          for (const char* opt :
               {"--system-name", "--serial", "--port-delta", "--port-key", "--interface", "--listen", "--meter-streams",
                "--meter-period-us", "--compress-meters", "--no-pings", "--silent-link", "--no-meters", "--log-level"})
             c.Expect(text.find(opt) != std::string::npos, std::string("--help explains ") + opt);
       });
}

// SIGUSR1 toggles the answering of pings and SIGHUP cuts the links. A signal gives no
// acknowledgement, so each effect has to be observed from outside before the next signal is sent.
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
          // A second signal must not meet the first one still pending (they would merge): the switch is seen first.
          c.Expect(Eventually([&] { return DiscoveryUnanswered(config, 1000); }), "SIGUSR1: pings unanswered");
          (void)kill(sim.GetChildPid(), SIGUSR1);
          // Each try waits at most 500 ms and is repeated until the overall limit, so a child that
          // handles the signal late is simply asked again. One reply is enough here.
          c.Expect(Eventually([&] { return !DiscoverSerials(config, 2, 500).empty(); }), "SIGUSR1 again: answered");
          (void)kill(sim.GetChildPid(), SIGHUP);
          // The link opened at the start has been idle through both switches, so it is the signal
          // that must break it.
          c.Expect(link.BreaksWithin(DUE_MS), "SIGHUP: the link is cut");
          // After all three signals the child must still end with 0: none of them may have killed
          // it, which is their default effect on a process without handlers.
          c.Expect(sim.Stop() == 0, "ends cleanly");
       });
}
#endif

// How fast a system starts is a figure of bench/tools/SimSystemStartBench, not a verdict here.
TEST(SimSystemFaultTest, ASecondSystemOnBusyPortsIsRefused)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          const SimSystemConfig config = MakeTestConfig();
          SimSystemFixture first;
          c.Expect(first.StartInProcess(config).IsOK(), "start");
          // A second system on the same ports cannot listen on the links, and leaves nothing running.
          simsystem::SimSystem second(config);
          // Both halves matter: Start must report the failure, and nothing it had begun may be
          // left running.
          c.Expect(second.Start().IsError() && !second.IsRunning(), "busy link port refused");
          // Exactly the first system's two serials are accepted, so extra replies from a responder
          // left behind by the second would spoil the match.
          c.Expect(DiscoverSerials(config) == "4001 2147483650 ", "the first one is unharmed");
       });
}

} // namespace sim_fault_test
