// Hosts delete an instance on a thread of their own (JUCE's LV2 client does, in the host's clean-up) while the
// message thread runs on: whatever step of the instance the message thread is in, the deletion waits for that step
// (and needs nothing more of the message thread), no step of the instance runs afterwards, and what instances share
// (the discovery, the wake of the message thread, the parameter watcher) goes on serving the others. Against the
// simulated system playing channel 1, in a private network; under AddressSanitizer a step that went on with a
// deleted instance fails the private network's process.
#include <atomic>
#include <chrono>
#include <deque>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvid/system/SetupSystem.h"
#include "plugin/PluginProcessor.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/PluginTestEnvironment.h"
#include "support/PrivateNetwork.h"
#include "support/SimSystemFixture.h"
#include "tessera/SharedDiscovery.h"
#include "tessera/TesseraChannelAddresses.h"
#include "util/PluginLog.h"

namespace plugin_removal_test
{

using corvid_test::Checks;
using corvid_test::SimSystemFixture;

const bool isolated = isolatePluginTestProcess();

constexpr corvid::int16 removalPortDelta = 217;
constexpr int xIndex = 0; // the host's first parameter

/** The show, its channel 1 playing. */
simsystem::SimSystemConfig playingShow()
{
   simsystem::SimSystemConfig config =
       corvid_test::PrivateNetworkSystemConfig("Show", removalPortDelta, 0x00020000, 1, 5170);
   config.playShow = true;
   return config;
}

/** An instance made the way JUCE's LV2 client makes one. */
std::unique_ptr<PluginProcessor> makeLv2Instance()
{
   juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_LV2;
   juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_LV2);
   std::unique_ptr<PluginProcessor> made(dynamic_cast<PluginProcessor*>(createPluginFilter()));
   juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
   juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
   return made;
}

/** Holds the message thread inside one step of an instance while a host thread deletes the instance, and tells
 *  what the deletion did meanwhile. */
class HeldStep
{
public:
   explicit HeldStep(std::unique_ptr<PluginProcessor>& instance) : victim(instance) {}
   ~HeldStep()
   {
      if (host.joinable()) host.join();
   }

   void arm() { armed = true; }

   /** From inside the step, on the message thread (once): the host deletes the instance meanwhile. */
   void holdHere()
   {
      if (!juce::MessageManager::existsAndIsCurrentThread() || !armed.exchange(false)) return;
      removedLogged() = false;
      host = std::thread(
          [this]
          {
             started = true;
             victim.reset();
             deleted = true;
          });
      while (!started) std::this_thread::yield();
      // Long enough for the deletion to reach whatever waits for the step, however busy the machine.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
      while (!deleted && !removedLogged() && std::chrono::steady_clock::now() < until)
         std::this_thread::sleep_for(std::chrono::milliseconds(1));
      takenApartMeanwhile = deleted || removedLogged();
      held = true;
   }

   bool wasHeld() const { return held; }

   /** After the step: the deletion ends without the message thread (a generous wait), or the loop is run until it
    *  does; false in the second case. */
   bool deletionEndsByItself(JuceMessageLoop& loop)
   {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!deleted && std::chrono::steady_clock::now() < until)
         std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const bool byItself = deleted;
      (void)loop.pumpUntil([this] { return deleted.load(); }, 60000);
      return byItself;
   }

   bool takenApartMeanwhile = false;

   /** Set when the plug-in logs that an instance went (its deletion got past waiting for its steps). */
   static std::atomic<bool>& removedLogged()
   {
      static std::atomic<bool> seen{false};
      return seen;
   }

private:
   std::unique_ptr<PluginProcessor>& victim;
   std::atomic<bool> armed{false}, started{false}, deleted{false};
   bool held = false;
   std::thread host;
};

/** Sees each line the plug-in logs: notes an instance's removal, and holds the step that logs the line it waits
 *  for. */
struct LogWatch
{
   static std::atomic<HeldStep*>& holdOn()
   {
      static std::atomic<HeldStep*> step{nullptr};
      return step;
   }
   static std::string& text()
   {
      static std::string waitedFor;
      return waitedFor;
   }
   static bool tap(PluginLog::Level, const char*, int, fmt::string_view line)
   {
      const std::string_view seen(line.data(), line.size());
      if (seen.find("Removed plugin instance") != std::string_view::npos) HeldStep::removedLogged() = true;
      HeldStep* step = holdOn().load();
      if (step != nullptr && seen.find(text()) != std::string_view::npos) step->holdHere();
      return false; // written on as usual
   }
};

/** What a host hears of an instance: X's changes counted, and the step that changes X or opens its gesture held
 *  when asked. */
struct HostSide : juce::AudioProcessorListener
{
   void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
   {
      if (index != xIndex || !juce::MessageManager::existsAndIsCurrentThread()) return;
      ++xChanges;
      if (step != nullptr && onXChange) step->holdHere();
   }
   void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
   {
      if (index != xIndex) return;
      ++xGesturesOpen;
      if (step != nullptr && !onXChange) step->holdHere();
   }
   void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override
   {
      if (index == xIndex) --xGesturesOpen; // on whatever thread: a listener of the processor itself hears it
   }
   void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

   std::atomic<int> xChanges{0};
   std::atomic<int> xGesturesOpen{0}; // begun minus ended
   HeldStep* step = nullptr;
   bool onXChange = true; // else the opening of X's gesture
};

/** A listener of the instance's system client that holds the step telling it of a system found. */
struct ClientSide : ITesseraClientSubscriber
{
   void coreSystemDiscovered(const juce::String&, const SystemInfo&) override
   {
      if (step != nullptr) step->holdHere();
   }
   HeldStep* step = nullptr;
};

/** Prepares the instance (its first use), has it follow channel 1 and connect to the show on the message thread, as
 *  its editor does, and waits until its X follows the playing channel. */
bool follows(JuceMessageLoop& loop, PluginProcessor& instance, const HostSide& host)
{
   instance.prepareToPlay(48000.0, 256);
   instance.getParameters().setSelectedChannelIndex(0, nullptr);
   instance.getClient().connectWithSystemName("Show");
   const int before = host.xChanges.load();
   return loop.pumpUntil([&] { return host.xChanges.load() >= before + 3; }, 20000);
}

corvid::status_t setStored(simsystem::SimSystem& system, const qorvcommon::ControlPointAddress& address,
                           const qorvcommon::ControlPointValue& value)
{
   return system.RunInLoop([&] { (void)system.GetStore().SetValue(address, value); });
}

enum class Step
{
   positionReport,
   touchReport,
   poll,
   discoveryUpdate,
   keptValueRecheck,
};

TEST(PluginRemovalTest, AnInstanceDeletedOnAHostThreadWaitsForItsRunningStepAndLeavesTheOthersServed)
{
   REQUIRE_ISOLATED_PLUGIN_PROCESS();
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          corvid::CompleteSetupSystem setup;
          qorvcommon::SetCorePortDelta(removalPortDelta);
          SimSystemFixture sim;
          if (sim.StartInProcess(playingShow()).IsError()) return c.Expect(false, "simulated system starts");
          simsystem::SimSystem& system = *sim.GetSystem();
          PluginLog::setTap(&LogWatch::tap);
          JuceMessageLoop loop;

          // Another instance of the process follows the same channel throughout.
          HostSide bystanderHost;
          std::unique_ptr<PluginProcessor> bystander = makeLv2Instance();
          bystander->addListener(&bystanderHost);
          c.Expect(follows(loop, *bystander, bystanderHost), "the other instance follows the channel");
          c.Expect(loop.pumpUntil([&] { return bystander->getClient().getKnownSystems().count("Show") == 1; }),
                   "the discovery knows the system");

          const struct
          {
             Step step;
             const char* name;
          } cases[] = {{Step::positionReport, "a position report being delivered"},
                       {Step::touchReport, "a touch report"},
                       {Step::poll, "a host change handed over"},
                       {Step::discoveryUpdate, "a discovery update"},
                       {Step::keptValueRecheck, "a kept value's recheck"}};
          std::deque<HostSide> hosts; // each outlives its instance
          std::deque<ClientSide> clientListeners;
          for (const auto& each : cases)
          {
             const std::string what = std::string(each.name) + ": ";
             std::unique_ptr<PluginProcessor> victim = makeLv2Instance();
             HostSide& host = hosts.emplace_back();
             ClientSide& clientListener = clientListeners.emplace_back();
             HeldStep held(victim);
             victim->addListener(&host);
             juce::AudioProcessorParameter* xParameter =
                 static_cast<juce::AudioProcessor&>(*victim).getParameters()[xIndex];
             if (each.step == Step::discoveryUpdate)
             {
                // Told of the system the discovery knows already, right after the instance's first use.
                clientListener.step = &held;
                victim->getClient().addListener(&clientListener);
                held.arm();
                victim->prepareToPlay(48000.0, 256);
             }
             else
             {
                if (!follows(loop, *victim, host))
                {
                   c.Expect(false, what + "the instance follows the channel");
                   continue;
                }
                switch (each.step)
                {
                case Step::positionReport:
                   host.step = &held;
                   held.arm();
                   break;
                case Step::touchReport:
                {
                   host.step = &held;
                   host.onXChange = false;
                   held.arm();
                   qorvcommon::ControlPointValue touched;
                   touched.SetValueBool(true);
                   (void)setStored(system, TesseraChannelAddresses::touchFlag(TesseraTouch::Subject::XY, 0), touched);
                   break;
                }
                case Step::poll:
                   LogWatch::text() = "Not sending host X that is not a finite number";
                   LogWatch::holdOn() = &held;
                   held.arm();
                   std::thread([&] { xParameter->setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN()); })
                       .join();
                   break;
                case Step::keptValueRecheck:
                {
                   // The host holds X while the channel moves: the positions reported meanwhile are kept; once
                   // the channel stopped moving and the host let go, the last one is set by the recheck.
                   xParameter->beginChangeGesture();
                   loop.pump(300);
                   qorvcommon::ControlPointValue paused;
                   paused.SetValueInt32(1);
                   (void)setStored(system, TesseraChannelAddresses::trajectoryStatus(0), paused);
                   loop.pump(300);
                   host.step = &held;
                   held.arm();
                   xParameter->endChangeGesture();
                   break;
                }
                case Step::discoveryUpdate:
                   break;
                }
             }
             c.Expect(loop.pumpUntil([&] { return held.wasHeld(); }, 20000), what + "the step is held");
             LogWatch::holdOn() = nullptr;
             c.Expect(!held.takenApartMeanwhile, what + "the instance was not taken apart while its step ran");
             c.Expect(held.deletionEndsByItself(loop), what + "the deletion ends without the message thread");
             loop.pump(50); // what the deletion handed over to the message thread runs
             // A touch still held: the instance ended X's gesture as it went, on the deleting thread.
             c.Expect(host.xGesturesOpen.load() == 0, what + "the host heard the end of every gesture it was given");

             // Whatever the case changed on the system goes back.
             if (each.step == Step::touchReport)
             {
                qorvcommon::ControlPointValue released;
                released.SetValueBool(false);
                (void)setStored(system, TesseraChannelAddresses::touchFlag(TesseraTouch::Subject::XY, 0), released);
             }
             if (each.step == Step::keptValueRecheck)
             {
                qorvcommon::ControlPointValue playing;
                playing.SetValueInt32(2);
                (void)setStored(system, TesseraChannelAddresses::trajectoryStatus(0), playing);
             }
          }

          // The other instance is still served by what the instances shared.
          const int before = bystanderHost.xChanges.load();
          c.Expect(loop.pumpUntil([&] { return bystanderHost.xChanges.load() >= before + 3; }, 20000),
                   "the other instance still follows the channel");
          c.Expect(SharedDiscovery::getNumAlive() == 1, "the discovery still runs for it");

          // The last instance goes on a host thread too: the discovery ends on the message thread.
          std::thread([&] { bystander.reset(); }).join();
          c.Expect(loop.pumpUntil([] { return SharedDiscovery::getNumAlive() == 0; }, 20000),
                   "the discovery ends once the last instance is gone");
          PluginLog::setTap(nullptr);
       });
}

// Instances made, first used, connected and following the playing channel, then deleted on host threads at random
// moments while the message thread runs on: some while their connection is being set up, some while reports flow,
// some with a host change of theirs on its way to the message thread. Meanwhile the user of another instance's
// editor switches its channel and picks the system again and again, which changes what its connection takes of the
// meter streams that the connections share.
TEST(PluginRemovalTest, TwoHundredInstancesFollowingAPlayingChannelAreDeletedOnHostThreads)
{
   REQUIRE_ISOLATED_PLUGIN_PROCESS();
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          corvid::CompleteSetupSystem setup;
          qorvcommon::SetCorePortDelta(removalPortDelta);
          SimSystemFixture sim;
          if (sim.StartInProcess(playingShow()).IsError()) return c.Expect(false, "simulated system starts");
          JuceMessageLoop loop;
          using Clock = std::chrono::steady_clock;

          constexpr int total = 200;
          constexpr int atOnce = 8;
          struct Live
          {
             std::unique_ptr<PluginProcessor> instance;
             const HostSide* host;
             int changesBeforeDeletion; // of its X; 0: while its connection is being set up
             Clock::time_point made;
          };
          std::mt19937 random(69);
          std::deque<HostSide> hosts; // each outlives its instance
          std::vector<Live> live;
          std::vector<std::thread> hostThreads;
          std::atomic<int> deleted{0};
          int made = 0, followed = 0, neverFollowed = 0, editorMoves = 0;
          HostSide& editedHost = hosts.emplace_back();
          std::unique_ptr<PluginProcessor> edited = makeLv2Instance();
          edited->addListener(&editedHost);
          c.Expect(follows(loop, *edited, editedHost), "the edited instance follows the channel");
          auto nextEditorMove = Clock::now();
          const auto deadline = Clock::now() + std::chrono::minutes(3);
          while ((made < total || !live.empty()) && Clock::now() < deadline)
          {
             if (Clock::now() >= nextEditorMove)
             {
                // As the editor does on the message thread: another channel, and now and then the system again.
                edited->getParameters().setSelectedChannelIndex(++editorMoves % 2, nullptr);
                if (editorMoves % 8 == 0)
                {
                   edited->getClient().disconnect();
                   edited->getClient().connectWithSystemName("Show");
                }
                nextEditorMove = Clock::now() + std::chrono::milliseconds(20);
             }
             while (made < total && static_cast<int>(live.size()) < atOnce)
             {
                std::unique_ptr<PluginProcessor> instance = makeLv2Instance();
                HostSide& host = hosts.emplace_back();
                instance->addListener(&host);
                instance->prepareToPlay(48000.0, 256);
                instance->getParameters().setSelectedChannelIndex(0, nullptr);
                instance->getClient().connectWithSystemName("Show");
                live.push_back({std::move(instance), &host, static_cast<int>(random() % 4), Clock::now()});
                ++made;
             }
             loop.pump(1);
             for (auto it = live.begin(); it != live.end();)
             {
                const int changes = it->host->xChanges.load();
                const bool waitedEnough = Clock::now() - it->made > std::chrono::seconds(20);
                if (changes < it->changesBeforeDeletion && !waitedEnough)
                {
                   ++it;
                   continue;
                }
                if (it->changesBeforeDeletion > 0) ++(changes >= it->changesBeforeDeletion ? followed : neverFollowed);
                juce::AudioProcessorParameter* y = static_cast<juce::AudioProcessor&>(*it->instance).getParameters()[1];
                const bool hostChange = random() % 2 == 0;
                const float value = static_cast<float>(random() % 1000) / 1000.0f;
                const auto pause = std::chrono::microseconds(random() % 3000);
                hostThreads.emplace_back(
                    [instance = std::move(it->instance), y, hostChange, value, pause, &deleted]() mutable
                    {
                       if (hostChange) y->setValueNotifyingHost(value);
                       std::this_thread::sleep_for(pause);
                       instance.reset();
                       ++deleted;
                    });
                it = live.erase(it);
             }
          }
          c.Expect(made == total && live.empty(), "every instance was made and handed to a host thread in time");
          c.Expect(neverFollowed == 0, "every instance waited for followed the channel");
          c.Expect(followed > 0, "instances went while following the channel");
          // The message loop runs on meanwhile, as the LV2 client's does.
          c.Expect(loop.pumpUntil([&] { return deleted.load() == static_cast<int>(hostThreads.size()); }, 60000),
                   "every deletion ends");
          for (std::thread& thread : hostThreads) thread.join();
          live.clear();
          c.Expect(editorMoves > 20, "the edited instance moved meanwhile");
          edited.reset();
          c.Expect(loop.pumpUntil([] { return SharedDiscovery::getNumAlive() == 0; }, 20000),
                   "the discovery ends with the last instance");
       });
}

} // namespace plugin_removal_test
