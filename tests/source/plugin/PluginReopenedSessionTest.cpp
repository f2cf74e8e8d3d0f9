// A session reopened in a host: the plug-in's saved state names the system and the followed channel (snapshot
// recalls and the mix level armed), while the host brings back its own saved values of the ten host parameters,
// which differ from the system's channel. Whatever the order in which the host hands over the two, on whatever thread,
// and also while the connection is still being made, nothing reaches the system by itself: the parameters come to
// mirror the system's channel, and only a move made afterwards goes out. That holds too when the message thread acts
// on the host thread's values only once the connection is up (a busy machine): what decides is the connection when
// the host set them. Against the simulated system, in a private network.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvid/system/SetupSystem.h"
#include "plugin/ParameterChangePoller.h"
#include "plugin/PluginProcessor.h"
#include "qorvcommon/gateways/IControlPointValueUpdateGateway.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/PluginTestEnvironment.h"
#include "support/PrivateNetwork.h"
#include "support/SimSystemFixture.h"

namespace plugin_reopened_session_test
{

using corvid_test::Checks;
using corvid_test::SimSystemFixture;

const bool isolated = isolatePluginTestProcess();

constexpr corvid::int16 reopenPortDelta = 241;
constexpr float savedHostValue = 0.3f; // every host parameter as the host saved it (normalised)

/** What the system is told by its clients, as "address = value" lines. */
class SystemWrites
{
public:
   void note(const qorvcommon::ControlPointAddress& address, const qorvcommon::ControlPointValue& value)
   {
      const std::lock_guard<std::mutex> lock(mutex);
      lines.push_back(std::string(address.ToString(true).Cstr()) + " = " + value.ToString().Cstr());
   }
   std::vector<std::string> take()
   {
      const std::lock_guard<std::mutex> lock(mutex);
      return std::exchange(lines, {});
   }

private:
   std::mutex mutex;
   std::vector<std::string> lines;
};

std::string joined(const std::vector<std::string>& lines)
{
   std::string text;
   for (const std::string& line : lines) text += "\n   " + line;
   return text.empty() ? " nothing" : text;
}

/** Notes when the instance's client has made its connection module (the connection is being made), and tells
 *  whether that connection's control-point link is up. */
struct ModuleWatch : ITesseraClientSubscriber
{
   void coreConnectionModuleCreated(ITesseraConnectionModule& module) override
   {
      made = true;
      gateway = module.GetMixerGateway();
   }
   bool linkUp() const { return gateway != nullptr && gateway->IsConnected(); }
   bool made = false;
   qorvcommon::IControlPointValueUpdateGateway* gateway = nullptr;
};

juce::AudioProcessor& asProcessor(PluginProcessor& instance)
{
   return instance;
}

/** The host brings back its saved value of every parameter, on the message thread or on a thread of its own. */
void hostRestoresItsValues(PluginProcessor& instance, bool onHostThread)
{
   const auto restore = [&]
   {
      for (juce::AudioProcessorParameter* parameter : asProcessor(instance).getParameters())
         parameter->setValueNotifyingHost(savedHostValue);
   };
   if (!onHostThread) return restore();
   std::thread host(restore);
   host.join();
}

/** The session as saved: an instance that followed channel 1 of the show with every recall and the mix level armed.
 *  retSystemX: its X once it mirrors the channel (normalised), the show's channel standing away from the centre. */
juce::MemoryBlock savedSession(JuceMessageLoop& loop, Checks& c, float& retSystemX)
{
   std::unique_ptr<PluginProcessor> instance(dynamic_cast<PluginProcessor*>(createPluginFilter()));
   instance->prepareToPlay(48000.0, 256);
   AutomatedPluginParameters& state = instance->getParameters();
   state.setSelectedChannelIndex(0, nullptr);
   state.setMixSnapshotsEnabled(true);
   state.setChannelSnapshotsEnabled(true);
   state.setSystemSnapshotsEnabled(true);
   state.setMixLevelEnabled(true);
   instance->getClient().connectWithSystemName("Show");
   const juce::AudioProcessorParameter& x = *asProcessor(*instance).getParameters()[0];
   const float centre = x.getValue();
   c.Expect(loop.pumpUntil([&] { return instance->getClient().isConnected() && x.getValue() != centre; }),
            "the saving instance connects and follows the channel");
   retSystemX = x.getValue();
   juce::MemoryBlock chunk;
   instance->getStateInformation(chunk);
   return chunk;
}

TEST(PluginReopenedSessionTest, NothingReachesTheSystemUntilTheHostMovesAParameter)
{
   REQUIRE_ISOLATED_PLUGIN_PROCESS();
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          corvid::CompleteSetupSystem setup;
          qorvcommon::SetCorePortDelta(reopenPortDelta);
          SimSystemFixture sim;
          if (sim.StartInProcess(corvid_test::PrivateNetworkSystemConfig("Show", reopenPortDelta, 0, 1, 5241))
                  .IsError())
             return c.Expect(false, "simulated system starts");
          simsystem::SimSystem& system = *sim.GetSystem();
          SystemWrites writes;
          system.SetWriteListener([&](const qorvcommon::ControlPointAddress& a, const qorvcommon::ControlPointValue& v)
                                  { writes.note(a, v); });
          JuceMessageLoop loop;
          float systemX = 0.0f;
          const juce::MemoryBlock chunk = savedSession(loop, c, systemX);
          c.Expect(writes.take().empty(), "the saving instance, never moved, wrote nothing");

          enum class Order
          {
             valuesThenState,
             stateThenValues,
             valuesWhileConnecting,
             stateThenValuesActedOnOnceConnected, // the host thread's values handed over only once the link is up
          };
          const struct
          {
             const char* name;
             Order order;
             bool onHostThread;
          } cases[] = {
              {"the host's values first, on the message thread, then the state", Order::valuesThenState, false},
              {"the state first, then the host's values from a host thread", Order::stateThenValues, true},
              {"the state, then the host's values on the message thread", Order::stateThenValues, false},
              {"the host's values from a host thread while the connection is being made", Order::valuesWhileConnecting,
               true},
              {"the host's values on the message thread while the connection is being made",
               Order::valuesWhileConnecting, false},
              {"the state first, then the host's values from a host thread, acted on only once connected",
               Order::stateThenValuesActedOnOnceConnected, true},
          };
          std::unique_ptr<PluginProcessor> last;
          for (const auto& each : cases)
          {
             const std::string what = std::string(each.name) + ": ";
             last.reset();
             std::unique_ptr<PluginProcessor> instance(dynamic_cast<PluginProcessor*>(createPluginFilter()));
             ModuleWatch moduleWatch;
             instance->getClient().addListener(&moduleWatch);
             juce::AudioProcessorParameter& x = *asProcessor(*instance).getParameters()[0];

             if (each.order == Order::valuesThenState) hostRestoresItsValues(*instance, each.onHostThread);
             if (each.order == Order::valuesWhileConnecting) system.SetAnswerPings(false); // the system is not found
             instance->setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
             if (each.order == Order::stateThenValues) hostRestoresItsValues(*instance, each.onHostThread);
             if (each.order == Order::stateThenValuesActedOnOnceConnected)
             {
                const std::shared_ptr<ParameterChangePoller> poller = ParameterChangePoller::acquire();
                poller->holdDeliveries(true);
                hostRestoresItsValues(*instance, each.onHostThread);
                c.Expect(loop.pumpUntil([&] { return moduleWatch.linkUp(); }), what + "the link comes up");
                poller->holdDeliveries(false);
             }
             if (each.order == Order::valuesWhileConnecting)
             {
                c.Expect(loop.pumpUntil([&] { return moduleWatch.made; }), what + "the connection is being made");
                hostRestoresItsValues(*instance, each.onHostThread);
                loop.pump(500); // handed over and acted on, the system still unfound
                c.Expect(!instance->getClient().isConnected(), what + "not connected yet");
                system.SetAnswerPings(true);
             }

             // Connected, and the host's X mirrors the system's channel; then a while longer for anything late.
             const auto mirrored = [&] { return instance->getClient().isConnected() && x.getValue() == systemX; };
             c.Expect(loop.pumpUntil(mirrored), what + "the host's X comes to mirror the system's channel, reads " +
                                                    x.getCurrentValueAsText().toStdString() +
                                                    (instance->getClient().isConnected() ? "" : ", not connected"));
             loop.pump(1500);
             const std::vector<std::string> reached = writes.take();
             c.Expect(reached.empty(),
                      what + "nothing reaches the system by itself, yet it was told:" + joined(reached));
             instance->getClient().removeListener(&moduleWatch);
             last = std::move(instance);
          }

          // A move the host makes afterwards goes out, made on the message thread or handed over from a host thread on
          // the link it was made on: the writes above would have been seen.
          juce::AudioProcessorParameter& x = *asProcessor(*last).getParameters()[0];
          const auto moveReaches = [&](float value, bool onHostThread)
          {
             const auto move = [&] { x.setValueNotifyingHost(value); };
             if (onHostThread)
                std::thread(move).join();
             else
                move();
             return loop.pumpUntil([&] { return !writes.take().empty(); });
          };
          c.Expect(moveReaches(0.75f, false), "a move of the host's X after the reopening reaches the system");
          c.Expect(moveReaches(0.25f, true),
                   "a move of the host's X from a host thread after the reopening reaches the system");
          last.reset();
          loop.pump(100);
       });
}

} // namespace plugin_reopened_session_test
