// A connection to the simulated system in a private network with a non-zero port delta: by name (the name query
// finds the bank), by address, keepalive echoes, the ping checker cutting a silent link, and reconnection.
#include <gtest/gtest.h>
#include <net/if.h>

#include <atomic>
#include <chrono>

#include "ConnectionTestSupport.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/glue/CompleteCoreConnectionGateways.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "support/PrivateNetwork.h"
#include "support/SimSystemFixture.h"

using namespace connection_test;
using corvid_test::Checks;
using corvid_test::SimSystemFixture;
using simsystem::LinkKind;

namespace
{

constexpr int16 STUDIO_PORT_DELTA = 211;
constexpr uint32 PORT_KEY = 0x00030000;

simsystem::SimSystemConfig StudioConfig()
{
   simsystem::SimSystemConfig config =
       corvid_test::PrivateNetworkSystemConfig("Studio", STUDIO_PORT_DELTA, PORT_KEY, 0, 1234);
   return config;
}

/** A '!Pr5' with "ccs_kip" true: the echo of a keepalive. */
bool IsKeepaliveEcho(const MessageRef& m)
{
   bool kip = false;
   return (m()) && (m()->what == CORE_KEEPALIVE_ECHO_WHAT) && m()->FindBool("ccs_kip", kip).IsOK() && kip;
}

bool BothConnected(RecordingGateways& g, size_t times)
{
   return (g.mixer.Count("connected") >= times) && (g.automation.Count("connected") >= times);
}

} // namespace

TEST(ConnectionNetworkTest, ByNameFindsTheBankAndPingCheckerCutsASilentLink)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SetCorePortDelta(STUDIO_PORT_DELTA);
          SimSystemFixture sim;
          if (sim.StartInProcess(StudioConfig()).IsError()) return c.Expect(false, "simulated system starts");
          simsystem::SimSystem& sys = *sim.GetSystem();

          SocketCallbackMechanism mechanism;
          {
             CoreConnectionModule module(&mechanism, String("Studio"), &RecordingGateways::Make);
             RecordingGateways& g = GatewaysOf(module);
             c.Expect(module.Start().IsOK(), "start");
             c.Expect(PumpUntil(
                          mechanism, [&] { return BothConnected(g, 1); }, 15000),
                      "both links connect by name");
             c.Expect(module.GetConnectionAddress().GetPortKey() == PORT_KEY, "the bank of the reply's portkey");
             // The client's connect completes in the kernel before the system's loop has accepted it (a busy
             // machine may take a while).
             c.Expect(PumpUntil(
                          mechanism,
                          [&] {
                             return (sys.GetNumLinks(LinkKind::ControlPoints) == 1) &&
                                    (sys.GetNumLinks(LinkKind::Automation) == 1);
                          },
                          20000),
                      "one connection per link port");

             // Automation messages travel wrapped and come out unwrapped on the automation link; an echo whose
             // "ccs_kip" is false is no keepalive echo and reaches the gateway.
             MessageRef probe = GetMessageFromPool(CORE_KEEPALIVE_WHAT);
             (void)probe()->AddBool("ccs_kip", false);
             (void)probe()->AddInt32("probe", 7);
             c.Expect(module.GetImplementation()->SendMessageToNetwork(probe, CORE_AUTOMATION_LINK_COOKIE).IsOK(),
                      "send");
             c.Expect(PumpUntil(
                          mechanism, [&] { return g.automation.Count("msg:21507235") == 1; }, 20000),
                      "the echo comes back on the automation link");
             c.Expect(g.mixer.Count("msg:21507235") == 0, "and not on the control-point link");

             // Quiet links send keepalives whose echoes never reach a gateway.
             PumpFor(mechanism, 2500);
             for (const MessageRef& m : g.mixer.messages) c.Expect(!IsKeepaliveEcho(m), "no keepalive echo");
             for (const MessageRef& m : g.automation.messages) c.Expect(!IsKeepaliveEcho(m), "no keepalive echo");
             c.Expect(g.mixer.Count("disconnected") == 0, "an answering system stays connected");

             // Silent system: 2 s until the ping checker, 1 s of unanswered pings, then the cut.
             sys.SetAnswerPings(false);
             sys.SetLinkSilent(LinkKind::ControlPoints, true);
             sys.SetLinkSilent(LinkKind::Automation, true);
             const auto silentSince = std::chrono::steady_clock::now();
             c.Expect(PumpUntil(
                          mechanism, [&] { return g.mixer.Count("disconnected") >= 1; }, 20000),
                      "the ping checker cuts the silent link");
             const auto ms =
                 std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - silentSince)
                     .count();
             // Not before the silence limit and the pings have run: the last echo came up to a second before (more when
             // a busy machine sent the keepalive late, hence the margin).
             c.Expect(ms >= 1500, "not before the silence limit and the pings have run: " + std::to_string(ms) + " ms");
             // The automation link is silent too: its own checker cuts it (on a busy machine maybe a while after
             // the control-point link's), before the system answers again.
             c.Expect(PumpUntil(
                          mechanism, [&] { return g.automation.Count("disconnected") >= 1; }, 20000),
                      "the ping checker cuts the silent automation link");

             sys.SetLinkSilent(LinkKind::ControlPoints, false);
             sys.SetLinkSilent(LinkKind::Automation, false);
             sys.SetAnswerPings(true);
             c.Expect(PumpUntil(
                          mechanism, [&] { return BothConnected(g, 2); }, 20000),
                      "both links come back when the system answers again");
             c.Expect(module.GetConnectionAddress().GetPortKey() == PORT_KEY, "the same bank again");
          } // destruction joins the threads
       });
}

TEST(ConnectionNetworkTest, ByAddressReachesTheBankHasNoPingCheckerAndSurvivesCuts)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SetCorePortDelta(STUDIO_PORT_DELTA);
          SimSystemFixture sim;
          if (sim.StartInProcess(StudioConfig()).IsError()) return c.Expect(false, "simulated system starts");
          simsystem::SimSystem& sys = *sim.GetSystem();

          SocketCallbackMechanism mechanism;
          CoreConnectionModule module(&mechanism, IPAddressAndPortKey(String("[::1]:196608"), 0, false),
                                      &RecordingGateways::Make);
          RecordingGateways& g = GatewaysOf(module);
          c.Expect(module.Start().IsOK(), "start");
          c.Expect(PumpUntil(
                       mechanism, [&] { return BothConnected(g, 1); }, 10000),
                   "both links connect");
          c.Expect(module.GetConnectionAddress() == IPAddressAndPortKey(localhostIP, PORT_KEY), "address and bank");

          // No ping checker: a silent system is not cut by pings.
          sys.SetAnswerPings(false);
          sys.SetLinkSilent(LinkKind::ControlPoints, true);
          sys.SetLinkSilent(LinkKind::Automation, true);
          PumpFor(mechanism, 4000);
          c.Expect(g.mixer.Count("disconnected") == 0, "a link by address is not cut by a ping checker");
          sys.SetLinkSilent(LinkKind::ControlPoints, false);
          sys.SetLinkSilent(LinkKind::Automation, false);

          for (size_t i = 0; i < 50; i++)
          {
             // The client's connect completes in the kernel before the system's loop has accepted it: cut only
             // a link the system knows.
             if (!PumpUntil(
                     mechanism, [&] { return sys.GetNumLinks(LinkKind::ControlPoints) == 1; }, 20000))
                c.Expect(false, "the system accepted the link");
             if (sys.CutLink(LinkKind::ControlPoints).IsError()) c.Expect(false, "cut");
             if (!PumpUntil(
                     mechanism, [&] { return g.mixer.Count("connected") >= i + 2; }, 20000))
             {
                const int pulses = g.localPulses;
                PumpFor(mechanism, 500);
                c.Expect(false, "reconnect after cut " + std::to_string(i) + " (connection thread " +
                                    ((g.localPulses > pulses) ? "alive" : "stalled") + ", " +
                                    std::to_string(sys.GetNumLinks(LinkKind::ControlPoints)) + " links at the system)");
                break;
             }
          }
          c.Expect(g.mixer.Count("disconnected") == 50, "each cut reported once");
          c.Expect(g.automation.Count("disconnected") == 0, "the other link is not affected");

          module.Stop();
          c.Expect((g.mixer.Count("disconnected") == 51) && (g.automation.Count("disconnected") == 1),
                   "stop reports both links cut");
       });
}

TEST(ConnectionNetworkTest, DestroyingDuringTheNameSearchJoinsCleanly)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SetCorePortDelta(STUDIO_PORT_DELTA);
          SocketCallbackMechanism mechanism;
          for (int i = 0; i < 5; i++)
          {
             CoreConnectionModule module(&mechanism, String("Nobody"), &RecordingGateways::Make);
             c.Expect(module.Start().IsOK(), "start");
             PumpFor(mechanism, 100 * i);
             c.Expect(GatewaysOf(module).mixer.Count("connected") == 0, "no system, no connection");
          }
       });
}

TEST(ConnectionNetworkTest, CompleteGatewaysConnectAndShutDownCleanly)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SetCorePortDelta(STUDIO_PORT_DELTA);
          SimSystemFixture sim;
          if (sim.StartInProcess(StudioConfig()).IsError()) return c.Expect(false, "simulated system starts");
          simsystem::SimSystem& sys = *sim.GetSystem();

          SocketCallbackMechanism mechanism;
          CoreConnectionModule module(&mechanism, IPAddressAndPortKey(String("[::1]:196608"), 0, false),
                                      &MakeCompleteCoreConnectionGateways);
          c.Expect((module.GetMixerGateway() != nullptr) && (module.GetAutomationGateway() != nullptr), "gateways");
          c.Expect(module.Start().IsOK(), "start");
          c.Expect(PumpUntil(
                       mechanism, [&] { return module.GetConnectionAddress().GetPortKey() == PORT_KEY; }, 10000),
                   "the control-point link connects");
          c.Expect(PumpUntil(
                       mechanism, [&] { return sys.GetNumLinks(LinkKind::Automation) == 1; }, 10000),
                   "the automation link connects");
          module.Stop();
          c.Expect(module.GetConnectionAddress() == IPAddressAndPortKey(), "stopped");
       });
}

TEST(ConnectionNetworkTest, AValueWrittenDuringACutIsReportedNotSentAndOneWrittenAfterReachesTheSystem)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SetCorePortDelta(STUDIO_PORT_DELTA);
          SimSystemFixture sim;
          if (sim.StartInProcess(StudioConfig()).IsError()) return c.Expect(false, "simulated system starts");
          simsystem::SimSystem& sys = *sim.GetSystem();

          SocketCallbackMechanism mechanism;
          CoreConnectionModule module(&mechanism, IPAddressAndPortKey(String("[::1]:196608"), 0, false),
                                      &MakeCompleteCoreConnectionGateways);
          IControlPointValueUpdateGateway* gw = module.GetMixerGateway();
          if (gw == nullptr) return c.Expect(false, "gateway");
          const ControlPointAddress level(0x800A, 0x8018, 3);
          auto storedValue = [&]
          {
             int32 v = -1;
             (void)sys.RunInLoop([&] { v = sys.GetStore().GetValue(level).GetValueInt32(); });
             return v;
          };
          auto write = [&](int32 v)
          {
             ControlPointValue value;
             value.SetValueInt32(v);
             return gw->SetControlPointValues(ListAddressSet(level), ListValueSet(value), nullptr, MixerFlags());
          };

          c.Expect(module.Start().IsOK(), "start");
          c.Expect(PumpUntil(
                       mechanism, [&] { return gw->IsConnected() && (sys.GetNumLinks(LinkKind::ControlPoints) == 1); },
                       10000),
                   "connected");
          c.Expect(write(7).IsOK(), "a write on a live link is sent");
          c.Expect(PumpUntil(
                       mechanism, [&] { return storedValue() == 7; }, 20000),
                   "and reaches the system");

          for (int i = 0; i < 5; i++)
          {
             if (sys.CutLink(LinkKind::ControlPoints).IsError()) c.Expect(false, "cut");
             if (!PumpUntil(
                     mechanism, [&] { return !gw->IsConnected(); }, 20000))
                return c.Expect(false, "the cut is seen");
             c.Expect(write(100 + i).IsError(), "a write during the cut is reported as not sent");
             if (!PumpUntil(
                     mechanism, [&] { return gw->IsConnected() && (sys.GetNumLinks(LinkKind::ControlPoints) == 1); },
                     10000))
                return c.Expect(false, "reconnect");
             c.Expect(storedValue() == ((i == 0) ? 7 : 200 + i - 1), "the unsent write never arrives");
             c.Expect(write(200 + i).IsOK(), "a write after reconnection is sent");
             c.Expect(PumpUntil(
                          mechanism, [&] { return storedValue() == 200 + i; }, 20000),
                      "and reaches the system");
          }
          module.Stop();
       });
}

TEST(ConnectionNetworkTest, ANameReplyWithoutPortKeyPingsTheBankOfTheLinks)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SetCorePortDelta(STUDIO_PORT_DELTA);
          simsystem::SimSystemConfig config = StudioConfig();
          config.portKey = 0;
          config.omitNameReplyPortKey = true;
          SimSystemFixture sim;
          if (sim.StartInProcess(config).IsError()) return c.Expect(false, "simulated system starts");
          simsystem::SimSystem& sys = *sim.GetSystem();

          SocketCallbackMechanism mechanism;
          CoreConnectionModule module(&mechanism, String("Studio"), &RecordingGateways::Make);
          RecordingGateways& g = GatewaysOf(module);
          c.Expect(module.Start().IsOK(), "start");
          c.Expect(PumpUntil(
                       mechanism, [&] { return BothConnected(g, 1); }, 15000),
                   "both links connect on bank 0");

          // Quiet links but a system that answers pings: the ping checker must reach the system's own ping port,
          // or it would cut a healthy link a second after it starts.
          sys.SetLinkSilent(LinkKind::ControlPoints, true);
          sys.SetLinkSilent(LinkKind::Automation, true);
          PumpFor(mechanism, 4500);
          c.Expect(g.mixer.Count("disconnected") == 0, "answered pings keep the quiet link");
          module.Stop();
       });
}

TEST(ConnectionNetworkTest, FollowsTheSystemsMeterGeometryAndSubscribesToBothGateways)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SetCorePortDelta(STUDIO_PORT_DELTA);
          simsystem::SimSystemConfig config = StudioConfig();
          config.meterStreams = 1;
          SimSystemFixture sim;
          if (sim.StartInProcess(config).IsError()) return c.Expect(false, "simulated system starts");
          const simsystem::SimMeterGeometry& published = sim.GetSystem()->GetMeterGeometry();
          c.Expect(published.GetBlocks().GetNumItems() > 0, "the system publishes a geometry with blocks");

          SocketCallbackMechanism mechanism;
          CoreConnectionModule module(&mechanism, IPAddressAndPortKey(String("[::1]:196608"), 0, false),
                                      &MakeCompleteCoreConnectionGateways);
          const CoreConnectionImplementation* impl = module.GetImplementation();
          if ((impl == nullptr) || (module.GetAutomationGateway() == nullptr)) return c.Expect(false, "gateways");
          c.Expect(static_cast<const IAutomationSubscriber*>(impl)->GetAutomationGateway() ==
                       module.GetAutomationGateway(),
                   "registered with the automation gateway");
          c.Expect(impl->GetMeterGeometry() == MeterGeometry(), "no geometry before the link");

          c.Expect(module.Start().IsOK(), "start");
          c.Expect(PumpUntil(
                       mechanism,
                       [&]
                       {
                          const MeterGeometry& g = impl->GetMeterGeometry();
                          return (g.GetMulticastTarget() == published.GetTarget()) &&
                                 (g.GetSystemKey() == published.GetSystemKey()) &&
                                 (g.GetChunks().GetNumItems() == published.GetBlocks().GetNumItems());
                       },
                       10000),
                   "the system's meter geometry is followed");
          module.Stop();
       });
}

namespace
{

/** A callback mechanism that counts how often the owner's thread is woken. */
class CountingMechanism : public SocketCallbackMechanism
{
public:
   std::atomic<uint32> wakes{0};

protected:
   void SignalDispatchThread() override
   {
      wakes++;
      SocketCallbackMechanism::SignalDispatchThread();
   }
};

/** Pumps until 300 ms pass without a wake of the owner's thread (at most 20 s); true when they did. */
bool PumpUntilQuiet(CountingMechanism& mechanism)
{
   for (int i = 0; i < 60; i++)
   {
      const uint32 before = mechanism.wakes.load();
      PumpFor(mechanism, 300);
      if (mechanism.wakes.load() == before) return true;
   }
   return false;
}

/** Counts the values of [System, Pulse] it receives. */
class PulseCounter : public IControlPointValueSubscriber
{
public:
   void ControlPointValueUpdated(const ControlPointAddress& /*address*/, const ControlPointValue& /*value*/) override
   {
      pulses++;
   }
   int pulses = 0;
};

} // namespace

// A connected connection that nothing changes never wakes the owner's thread: its local pulse runs only while a
// subscriber of [System, Pulse] (or a record that needs the clock) is there, every 50 ms then, and stops after.
TEST(ConnectionNetworkTest, AnIdleConnectionLeavesTheOwnersThreadAsleep)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          SetCorePortDelta(STUDIO_PORT_DELTA);
          SimSystemFixture sim;
          if (sim.StartInProcess(StudioConfig()).IsError()) return c.Expect(false, "simulated system starts");
          simsystem::SimSystem& sys = *sim.GetSystem();

          CountingMechanism mechanism;
          CoreConnectionModule module(&mechanism, IPAddressAndPortKey(String("[::1]:196608"), 0, false),
                                      &MakeCompleteCoreConnectionGateways);
          IControlPointValueUpdateGateway* gw = module.GetMixerGateway();
          if (gw == nullptr) return c.Expect(false, "gateway");
          c.Expect(module.Start().IsOK(), "start");
          c.Expect(PumpUntil(
                       mechanism,
                       [&]
                       {
                          return gw->IsConnected() && (sys.GetNumLinks(LinkKind::ControlPoints) == 1) &&
                                 (sys.GetNumLinks(LinkKind::Automation) == 1);
                       },
                       10000),
                   "connected");
          // The answers to the connection's own subscriptions: until a while passes without a wake (a busy machine
          // may bring them late).
          c.Expect(PumpUntilQuiet(mechanism), "the answers to the connection's own subscriptions came");

          // Idle for longer than a keepalive period: nothing reaches the owner's thread.
          const uint32 idleStart = mechanism.wakes.load();
          PumpFor(mechanism, 1500);
          c.Expect(mechanism.wakes.load() == idleStart,
                   "idle: " + std::to_string(mechanism.wakes.load() - idleStart) + " wakes of the owner's thread");

          // A subscriber of the pulse: it comes at once and every 50 ms. Ten take half a second, a busy machine
          // may take longer (the bound is generous, and far below the ten seconds of a pulse per keepalive period).
          PulseCounter counter;
          counter.SetMixerGateway(gw, false);
          const ListAddressSet pulseAddress(ControlPointAddress(0x8009, static_cast<int16>(0x80CD)));
          c.Expect(gw->AddMixerSubscription(pulseAddress, &counter).IsOK(), "subscribe to the pulse");
          const uint64 start = GetRunTime64();
          c.Expect(PumpUntil(
                       mechanism, [&] { return counter.pulses >= 10; }, 20000),
                   "pulses while subscribed");
          const uint64 tenPulses = GetRunTime64() - start;
          c.Expect((tenPulses >= 300000) && (tenPulses < 5000000),
                   "ten pulses took " + std::to_string(tenPulses / 1000) + " ms");

          // Without it the pulse stops again (after the one under way at most, which a busy machine may bring
          // late).
          c.Expect(gw->RemoveMixerSubscription(pulseAddress, &counter).IsOK(), "unsubscribe");
          c.Expect(PumpUntilQuiet(mechanism), "the pulse under way came");
          const uint32 afterStop = mechanism.wakes.load();
          PumpFor(mechanism, 500);
          c.Expect(mechanism.wakes.load() == afterStop,
                   "after the last subscriber: " + std::to_string(mechanism.wakes.load() - afterStop) + " wakes");
          counter.SetMixerGateway(nullptr, false);
          module.Stop();
       });
}
