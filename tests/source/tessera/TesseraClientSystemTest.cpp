// The system client against the simulated system in a private network: discovery finds it, a connection by
// name follows channel 3, a value the system changes reaches the channel subscriber and a setter's value reaches
// the system's store; idle, the client leaves the message thread asleep. Clients share one discovery.
#include <net/if.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "corvid/system/SetupSystem.h"
#include "corvid/util/CpuCeiling.h"
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/ProcessThreads.h"
#include "source/support/RecordingChannelSubscriber.h"
#include "source/support/RecordingClientListener.h"
#include "source/support/SpdlogCapture.h"
#include "support/PrivateNetwork.h"
#include "support/SimSystemFixture.h"
#include "tessera/SharedDiscovery.h"
#include "tessera/TesseraChannelAddresses.h"
#include "tessera/TesseraClient.h"

using corvid_test::Checks;
using corvid_test::SimSystemFixture;
using qorvcommon::ControlPointAddress;
using qorvcommon::ControlPointValue;

namespace
{

// Used both for the simulated system and for the client side through `SetCorePortDelta`. The two
// must agree, or they would not meet on the same ports.
constexpr corvid::int16 studioPortDelta = 173;

// The system and module names set here come back in the listener's event text, "found Studio
// [Engine]", so changing one means changing the expectations too.
simsystem::SimSystemConfig studioConfig()
{
   simsystem::SimSystemConfig config =
       corvid_test::PrivateNetworkSystemConfig("Studio", studioPortDelta, 0x00020000, 0, 4321);
   config.moduleName = "Engine";
   return config;
}

} // namespace

TEST(TesseraClientSystemTest, DiscoversConnectsByNameAndFollowsChannel3BothWays)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          corvid::CompleteSetupSystem setup; // the processor's entry point holds one in the plug-in
          // Set before the system starts and before a client exists, so that both work with the
          // shifted ports.
          qorvcommon::SetCorePortDelta(studioPortDelta);
          SimSystemFixture sim;
          // The lambda returns nothing, so this records the failure and leaves; the later steps
          // all need a running system.
          if (sim.StartInProcess(studioConfig()).IsError()) return c.Expect(false, "simulated system starts");
          simsystem::SimSystem& sys = *sim.GetSystem();
          // The channel must be the one subscribed to below, as this address is used to read and
          // change the system's store.
          const ControlPointAddress rate = TesseraChannelAddresses::rate(3);
          // The store is read inside the system's own loop. If the read did not run, the result
          // would stay 0, which cannot pass for the -4 awaited later.
          auto storedRate = [&]
          {
             float v = 0.0f;
             (void)sys.RunInLoop([&] { v = sys.GetStore().GetValue(rate).GetValueFloat(); });
             return v;
          };

          JuceMessageLoop loop;
          TesseraClient client;
          RecordingClientListener listener;
          // Added before discovery starts, so that the first notice cannot be missed.
          client.addListener(&listener);
          client.startDiscovery();
          // Waiting pumps the message loop instead of sleeping, because the client's callbacks
          // need that loop to run. The wait ends as soon as the condition holds, or after 15
          // seconds.
          c.Expect(loop.pumpUntil([&] { return client.getKnownSystems().count("Studio") == 1; }, 15000),
                   "discovery finds the system");
          // The whole list is compared, so a repeated notice would fail as well as a missing one.
          c.Expect(listener.events == std::vector<std::string>{"found Studio [Engine]"}, "listeners are told once");

          // The channel is chosen before there is a connection; it is subscribed once the module
          // is announced. Declared after the client, the subscriber is also destroyed before it.
          RecordingChannelSubscriber subscriber(client, "test");
          subscriber.subscribeToChannel(3);
          client.connectWithSystemName("Studio");
          // Checked without pumping: the module is announced within the connect call, while its
          // links come up only later.
          c.Expect(listener.lastModule == client.getConnectionModule(), "the new module is announced");
          c.Expect(loop.pumpUntil([&] { return client.isConnected(); }, 15000), "both links connect");
          {
             // The capture starts after the first connect and ends with this block, so only the
             // second request's messages are counted.
             SpdlogCapture log;
             TesseraConnectionModule* connected = client.getConnectionModule();
             // The qualified call picks the base class's `GetMixerGateway`, whatever the derived
             // module declares. The cast gives null for another gateway type, which the check
             // below tests before using it.
             const auto* hub = dynamic_cast<const qorvcommon::BasicControlPointValueUpdateGateway*>(
                 connected->qorvcommon::CoreConnectionModule::GetMixerGateway());
             c.Expect((hub != nullptr) && (hub->GetReceivedSetCpuCeiling() == corvid::MESSAGE_THREAD_CPU_CEILING_NANOS),
                      "the system's messages may hold the message thread 30 ms at most");
             client.connectWithSystemName("Studio");
             c.Expect(client.getConnectionModule() == connected, "asking for the connected system keeps its module");
             c.Expect(log.count(PluginLog::Level::info, "Already connected to \"Studio\", not doing anything now") ==
                              1 &&
                          log.count(PluginLog::Level::info, "Already connecting") == 0,
                      "asking for the connected system logs that it is connected");
          }
          // The system answers the subscription with the current value.
          c.Expect(loop.pumpUntil(
                       [&]
                       {
                          // `rfind` from position 0 matches only at the start of the text. The
                          // system's initial rate is not fixed by this test, so any "rate " event
                          // will do.
                          return std::any_of(subscriber.events.begin(), subscriber.events.end(),
                                             [](const std::string& e) { return e.rfind("rate ", 0) == 0; });
                       }),
                   "the channel's rate arrives");

          ControlPointValue changed;
          // 2.5, like -4 below, is exact in binary, so the event text and the float comparison
          // need no tolerance.
          changed.SetValueFloat(2.5f);
          (void)sys.RunInLoop([&] { (void)sys.GetStore().SetValue(rate, changed); });
          c.Expect(loop.pumpUntil([&] { return subscriber.hasEvent("rate 2.5"); }),
                   "a value the system changes reaches the subscriber");

          subscriber.setTesseraRate(-4.0f);
          c.Expect(loop.pumpUntil([&] { return storedRate() == -4.0f; }), "a setter's value reaches the system");

          // Connected, subscribed and idle: nothing wakes the message thread. What is still under way settles
          // first: 300 ms without a wake (a busy machine may bring the last answers late).
          for (int i = 0; i < 60; i++)
          {
             // Each round compares the wake counter before and after 300 ms and stops at the first
             // quiet one. After 60 rounds, about 18 seconds, the measurement goes ahead anyway and
             // shows the wakes that remain.
             const corvid::uint64 before = corvid::JUCECallbackMechanism::GetNumMessageThreadWakes();
             loop.pump(300);
             if (corvid::JUCECallbackMechanism::GetNumMessageThreadWakes() == before) break;
          }
          // The counter already holds the wakes of connecting and settling, so only the difference
          // over the next 1500 ms counts.
          const corvid::uint64 idleStart = corvid::JUCECallbackMechanism::GetNumMessageThreadWakes();
          loop.pump(1500);
          const corvid::uint64 idleWakes = corvid::JUCECallbackMechanism::GetNumMessageThreadWakes() - idleStart;
          c.Expect(idleWakes == 0, "idle: " + std::to_string(idleWakes) + " wakes of the message thread");
          // The listener was declared after the client and is destroyed first, so it must be
          // removed while it still exists.
          client.removeListener(&listener);
       });
}

TEST(TesseraClientSystemTest, ClientsShareOneDiscoveryAndALaterClientIsToldOfSystemsFoundBefore)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          corvid::CompleteSetupSystem setup;
          qorvcommon::SetCorePortDelta(studioPortDelta);
          SimSystemFixture sim;
          if (sim.StartInProcess(studioConfig()).IsError()) return c.Expect(false, "simulated system starts");
          JuceMessageLoop loop;
          // Counted once the simulated system and the message loop are running, so that what is
          // added later comes from the clients and their discovery.
          const int threadsBefore = countProcessThreads();

          TesseraClient first, second;
          RecordingClientListener firstListener, secondListener;
          first.addListener(&firstListener);
          second.addListener(&secondListener);
          first.startDiscovery();
          c.Expect(loop.pumpUntil([&] { return first.getKnownSystems().count("Studio") == 1; }, 15000),
                   "the first client finds the system");
          // Taken while one client follows the discovery, as the measure for the second client
          // joining.
          const int threadsWithOne = countProcessThreads();

          second.startDiscovery();
          // The second client starts only after the system is known, so it depends on being told
          // of earlier finds.
          c.Expect(loop.pumpUntil([&] { return second.getKnownSystems().count("Studio") == 1; }),
                   "the second client is told of the system found before");
          c.Expect(secondListener.events == std::vector<std::string>{"found Studio [Engine]"},
                   "the second client's listeners are told once");
          c.Expect(SharedDiscovery::getNumAlive() == 1, "one discovery serves both clients");
          // Equal counts show that joining adds no thread, beyond the single shared object checked
          // above.
          c.Expect(countProcessThreads() == threadsWithOne, "the second client starts no thread of its own");

          // The first client started the discovery, yet its leaving must not end it: the count
          // stays at 1 until the second client stops too.
          first.stopDiscovery();
          c.Expect(SharedDiscovery::getNumAlive() == 1, "the discovery runs on for the client that still follows it");
          second.stopDiscovery();
          c.Expect(SharedDiscovery::getNumAlive() == 0, "the discovery ends with its last client");
          // The discovery object is gone at once, but the process's thread count is given time to
          // fall back to the starting figure.
          c.Expect(loop.pumpUntil([&] { return countProcessThreads() == threadsBefore; }),
                   "its thread is gone: " + std::to_string(countProcessThreads()) + " threads, " +
                       std::to_string(threadsBefore) + " before");
          // Checked at the end, so a repeated notice caused by the second client joining or by
          // either one stopping would show up here.
          c.Expect(firstListener.events == std::vector<std::string>{"found Studio [Engine]"},
                   "the first client's listeners are told once");
          // Both listeners are destroyed before the clients, being declared after them, so they
          // are taken off first.
          first.removeListener(&firstListener);
          second.removeListener(&secondListener);
       });
}
