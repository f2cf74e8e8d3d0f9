// Host automation against a live system. The host stand-in plays a DAW's part as Ardour does with a VST3: every value
// the plug-in reports comes into the host's control, and at its next audio block a lane in Play (or in Touch or
// Latch while untouched) sets its own value back wherever the two differ, transport rolling or not. With the
// transport standing, nothing of a lane reaches the system by itself: not when a session opens, not when the system
// comes back, not after another channel or another system is followed, not from a second instance on the channel.
// What the user moves in the host, and what a lane plays once the transport rolls, does reach it. Against simulated
// systems, in a private network.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvid/system/SetupSystem.h"
#include "plugin/PluginProcessor.h"
#include "qorvcommon/controlpoints/AddressWords.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/PluginTestEnvironment.h"
#include "support/PrivateNetwork.h"
#include "support/SimSystemFixture.h"

namespace plugin_host_automation_test
{

using corvid_test::Checks;
using corvid_test::SimSystemFixture;
using qorvcommon::ControlPointAddress;
using qorvcommon::ControlPointValue;

const bool isolated = isolatePluginTestProcess();

constexpr corvid::int16 automationPortDelta = 243;
constexpr int xIndex = 0; // the host's X, first of the plug-in's parameters

/** Where the system keeps a channel's position: its row's playback state, which holds the point. */
ControlPointAddress positionOf(int channelIndex)
{
   namespace tok = qorvcommon::tok;
   return ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::TimeBase, channelIndex);
}

/** What a system is told by its clients. */
class SystemWrites
{
public:
   struct Write
   {
      ControlPointAddress address;
      ControlPointValue value;
   };
   void note(const ControlPointAddress& address, const ControlPointValue& value)
   {
      const std::lock_guard<std::mutex> lock(mutex);
      writes.push_back({address, value});
   }
   std::vector<Write> take()
   {
      const std::lock_guard<std::mutex> lock(mutex);
      return std::exchange(writes, {});
   }
   static std::string text(const std::vector<Write>& writes)
   {
      std::string text;
      for (const Write& w : writes)
         text += std::string("\n   ") + w.address.ToString(true).Cstr() + " = " + w.value.ToString().Cstr();
      return text.empty() ? " nothing" : text;
   }

private:
   std::mutex mutex;
   std::vector<Write> writes;
};

/** A DAW's automation of one parameter, as Ardour has it. */
enum class Mode
{
   manual, // the lane does nothing
   play,   // the lane sets the control, whenever it differs
   touch,  // as play, but not while the plug-in's gesture is open
   latch,  // as touch (the transport never rolls while one is open here)
};

const char* nameOf(Mode mode)
{
   switch (mode)
   {
   case Mode::manual:
      return "Manual";
   case Mode::play:
      return "Play";
   case Mode::touch:
      return "Touch";
   case Mode::latch:
      return "Latch";
   }
   return "?";
}

/** The host: the plug-in's play head, a listener to what it reports, and an audio thread that runs its blocks,
 *  setting each lane's value before a block as a VST3 host's parameter changes are (JUCE's wrapper hands them to the
 *  parameters, then runs the block). */
class LaneHost : public juce::AudioPlayHead, private juce::AudioProcessorListener
{
public:
   explicit LaneHost(juce::AudioProcessor& p) : processor(p), shadow(p.getParameters().size())
   {
      for (size_t i = 0; i < shadow.size(); ++i) shadow[i].value = p.getParameters()[static_cast<int>(i)]->getValue();
      processor.setPlayHead(this);
      processor.addListener(this);
      audio = std::thread([this] { runBlocks(); });
   }
   ~LaneHost() override
   {
      stopping.store(true);
      audio.join();
      processor.removeListener(this);
      processor.setPlayHead(nullptr);
   }
   LaneHost(const LaneHost&) = delete;
   LaneHost& operator=(const LaneHost&) = delete;

   /** A lane for the parameter: normalised values along the transport's time in seconds. */
   void setLane(int index, Mode mode, std::function<float(double)> lane)
   {
      const std::lock_guard<std::mutex> lock(mutex);
      shadow[static_cast<size_t>(index)].mode = mode;
      shadow[static_cast<size_t>(index)].lane = std::move(lane);
   }
   void setRolling(bool roll) { rolling.store(roll); }

   /** Message thread: the user moves the host's control, which the host hands to the plug-in's parameter as its
    *  controller does. As in Ardour: a control whose lane is in Play takes no move; in Touch or Latch the move is a
    *  touch, and the lane takes over again once it is let go (the transport standing). */
   void userMoves(int index, float normalised)
   {
      {
         const std::lock_guard<std::mutex> lock(mutex);
         Control& c = shadow[static_cast<size_t>(index)];
         if (c.mode == Mode::play) return;
         c.userTouching = true;
         c.value = normalised;
      }
      {
         const ScopedApplying applying;
         processor.getParameters()[index]->setValueNotifyingHost(normalised);
      }
      const std::lock_guard<std::mutex> lock(mutex);
      shadow[static_cast<size_t>(index)].userTouching = false;
   }

   /** How many values of the parameter the plug-in has reported. */
   int reportsOf(int index)
   {
      const std::lock_guard<std::mutex> lock(mutex);
      return shadow[static_cast<size_t>(index)].reports;
   }
   int blocksRun() const { return blocks.load(); }

   juce::Optional<PositionInfo> getPosition() const override
   {
      PositionInfo info;
      info.setIsPlaying(rolling.load());
      info.setTimeInSeconds(seconds.load());
      return info;
   }

private:
   struct Control
   {
      float value = 0.0f; // what the host takes the plug-in's value to be
      Mode mode = Mode::manual;
      std::function<float(double)> lane;
      bool touched = false;      // a gesture of the plug-in's is open
      bool userTouching = false; // the user holds the host's control
      int reports = 0;
   };
   /** The host's own changes are not reports of the plug-in's. */
   struct ScopedApplying
   {
      ScopedApplying() { applying = true; }
      ~ScopedApplying() { applying = false; }
   };

   void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
   {
      if (applying) return;
      const std::lock_guard<std::mutex> lock(mutex);
      shadow[static_cast<size_t>(index)].value = value;
      ++shadow[static_cast<size_t>(index)].reports;
   }
   void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
   void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { touch(index, true); }
   void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { touch(index, false); }
   void touch(int index, bool touched)
   {
      const std::lock_guard<std::mutex> lock(mutex);
      shadow[static_cast<size_t>(index)].touched = touched;
   }

   void runBlocks()
   {
      constexpr int blockSize = 256;
      juce::AudioBuffer<float> buffer(2, blockSize);
      juce::MidiBuffer midi;
      std::vector<std::pair<int, float>> due;
      due.reserve(shadow.size());
      while (!stopping.load())
      {
         due.clear();
         {
            const std::lock_guard<std::mutex> lock(mutex);
            for (size_t i = 0; i < shadow.size(); ++i)
            {
               Control& c = shadow[i];
               const bool touched = c.touched || c.userTouching;
               const bool plays =
                   c.mode == Mode::play || ((c.mode == Mode::touch || c.mode == Mode::latch) && !touched);
               if (!plays || !c.lane) continue;
               const float value = c.lane(seconds.load());
               if (value == c.value) continue;
               c.value = value;
               due.emplace_back(static_cast<int>(i), value);
            }
         }
         // Outside the lock: the framework calls the listeners under locks of its own.
         for (const auto& [index, value] : due)
         {
            const ScopedApplying applying;
            juce::AudioProcessorParameter& parameter = *processor.getParameters()[index];
            parameter.setValue(value);
            parameter.sendValueChangedMessageToListeners(value);
         }
         processor.processBlock(buffer, midi);
         if (rolling.load()) seconds.store(seconds.load() + blockSize / 48000.0);
         ++blocks;
         std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
   }

   juce::AudioProcessor& processor;
   std::mutex mutex;
   std::vector<Control> shadow; // guarded by mutex
   std::atomic<bool> rolling{false};
   std::atomic<double> seconds{0.0};
   std::atomic<int> blocks{0};
   std::atomic<bool> stopping{false};
   static thread_local bool applying;
   std::thread audio;
};

thread_local bool LaneHost::applying = false;

juce::AudioProcessor& asProcessor(PluginProcessor& instance)
{
   return instance;
}

/** A session saved with the instance following channel 1 of "Show". */
juce::MemoryBlock savedSession(JuceMessageLoop& loop, Checks& c)
{
   std::unique_ptr<PluginProcessor> instance(dynamic_cast<PluginProcessor*>(createPluginFilter()));
   instance->prepareToPlay(48000.0, 256);
   instance->getParameters().setSelectedChannelIndex(0, nullptr);
   instance->getClient().connectWithSystemName("Show");
   c.Expect(loop.pumpUntil([&] { return instance->getClient().isConnected(); }), "the saving instance connects");
   juce::MemoryBlock chunk;
   instance->getStateInformation(chunk);
   return chunk;
}

constexpr float laneX = 0.9f;        // X at 800: the lane's value while the transport stands
constexpr float userX = 0.3f;        // X at -400: the user's move of the host's control
constexpr float rolledLaneX = 0.75f; // X at 500: where the lane goes once the transport has rolled a while

/** Whether the writes are exactly positions of the channel with these X values (normalised, of -1000 ... 1000), in
 *  this order. */
bool positionsWithX(const std::vector<SystemWrites::Write>& writes, int channelIndex,
                    const std::vector<float>& normalisedXs)
{
   if (writes.size() != normalisedXs.size()) return false;
   for (size_t i = 0; i < writes.size(); ++i)
   {
      if (writes[i].address != positionOf(channelIndex)) return false;
      if (writes[i].value.GetValueType() != qorvcommon::VALUE_TYPE_TPTB) return false;
      const corvid::ConstRef<qorvcommon::TrajectoryPlaybackTimeBase>& held = writes[i].value.GetValueTPTB();
      if (held() == nullptr) return false;
      if (std::abs(held()->GetPoint().x() - (normalisedXs[i] * 2000.0f - 1000.0f)) > 0.5f) return false;
   }
   return true;
}

TEST(PluginHostAutomationTest, ALaneMovesTheSystemOnlyWhenTheUserOrTheRollingTransportAsks)
{
   REQUIRE_ISOLATED_PLUGIN_PROCESS();
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          corvid::CompleteSetupSystem setup;
          qorvcommon::SetCorePortDelta(automationPortDelta);
          SimSystemFixture showSim, otherSim;
          if (showSim.StartInProcess(corvid_test::PrivateNetworkSystemConfig("Show", automationPortDelta, 0, 1, 5301))
                  .IsError() ||
              otherSim.StartInProcess(corvid_test::PrivateNetworkSystemConfig("Other", automationPortDelta, 1, 1, 5302))
                  .IsError())
             return c.Expect(false, "the simulated systems start");
          simsystem::SimSystem& show = *showSim.GetSystem();
          simsystem::SimSystem& other = *otherSim.GetSystem();
          SystemWrites showWrites, otherWrites;
          show.SetWriteListener([&](const ControlPointAddress& a, const ControlPointValue& v)
                                { showWrites.note(a, v); });
          other.SetWriteListener([&](const ControlPointAddress& a, const ControlPointValue& v)
                                 { otherWrites.note(a, v); });
          JuceMessageLoop loop;
          const juce::MemoryBlock chunk = savedSession(loop, c);
          showWrites.take();

          // What goes out in each step, a lane on X in each of the modes that play while the transport stands (Manual
          // for comparison).
          const struct
          {
             Mode mode;
             std::vector<float> afterUserMove; // the user moves the host's X to userX, the transport standing
             std::vector<float> rolling;       // then the transport rolls
          } modes[] = {
              {Mode::play, {}, {laneX, rolledLaneX}}, // the move is not taken; the lane held back goes when rolling
              {Mode::touch, {userX, laneX}, {rolledLaneX}}, // the lane takes over when the move is let go
              {Mode::latch, {userX, laneX}, {rolledLaneX}},
              {Mode::manual, {userX}, {}},
          };
          for (const auto& row : modes)
          {
             const Mode mode = row.mode;
             const std::vector<float>& afterUserMove = row.afterUserMove;
             const std::vector<float>& whenRolling = row.rolling;
             const std::string modeName = std::string("X in ") + nameOf(mode) + ": ";
             std::unique_ptr<PluginProcessor> instance(dynamic_cast<PluginProcessor*>(createPluginFilter()));
             instance->prepareToPlay(48000.0, 256);
             TesseraClient& client = instance->getClient();
             AutomatedPluginParameters& parameters = instance->getParameters();
             auto host = std::make_unique<LaneHost>(asProcessor(*instance));
             // A flat lane until the transport has rolled half a second, then further right.
             host->setLane(xIndex, mode, [](double seconds) { return seconds < 0.5 ? laneX : rolledLaneX; });
             simsystem::SimSystem* connectedTo = &show;

             // Connected to the system, and (a lane holding the host's X elsewhere) X reported again since the count.
             const auto settled = [&](int reportsBefore)
             {
                return loop.pumpUntil(
                    [&]
                    {
                       return client.isConnected() &&
                              connectedTo->GetNumLinks(simsystem::LinkKind::ControlPoints) > 0 &&
                              (mode == Mode::manual || host->reportsOf(xIndex) > reportsBefore);
                    });
             };
             /** Lets the host run a good many blocks, and the message loop turn meanwhile. */
             const auto runBlocks = [&](int count)
             {
                const int from = host->blocksRun();
                loop.pumpUntil([&] { return host->blocksRun() > from + count; });
             };
             const struct
             {
                const char* what;
                std::function<void()> action;
             } standing[] = {
                 {"opening the session",
                  [&] { instance->setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize())); }},
                 {"the system restarting",
                  [&]
                  {
                     show.Stop();
                     loop.pumpUntil([&] { return !client.isConnected(); });
                     (void)show.Start();
                  }},
                 {"following channel 5", [&] { parameters.setSelectedChannelIndex(4, nullptr); }},
                 {"following another system",
                  [&]
                  {
                     connectedTo = &other;
                     client.connectWithSystemName("Other");
                  }},
             };
             for (const auto& step : standing)
             {
                const std::string what = modeName + step.what + ": ";
                const int reportsBefore = host->reportsOf(xIndex);
                step.action();
                c.Expect(settled(reportsBefore), what + "the plug-in connects and reports the channel's X");
                runBlocks(100);
                loop.pump(300); // anything late
                const auto reached = showWrites.take();
                const auto reachedOther = otherWrites.take();
                c.Expect(reached.empty() && reachedOther.empty(),
                         what + "nothing reaches the systems, yet they were told:" + SystemWrites::text(reached) +
                             SystemWrites::text(reachedOther));
             }

             // The user's move of the host's control reaches the system followed now, and what the lane does then.
             host->userMoves(xIndex, userX);
             std::vector<SystemWrites::Write> moved;
             const auto collectMoved = [&]
             {
                for (auto& w : otherWrites.take()) moved.push_back(w);
                return moved.size() >= afterUserMove.size();
             };
             loop.pumpUntil(collectMoved, 5000);
             runBlocks(100);
             collectMoved();
             c.Expect(positionsWithX(moved, 4, afterUserMove),
                      modeName + "after the user's move, channel 5 of the system is told other than expected:" +
                          SystemWrites::text(moved));

             // The transport rolls: a lane plays its value, and its next value when it comes.
             host->setRolling(true);
             std::vector<SystemWrites::Write> played;
             const auto collectPlayed = [&]
             {
                for (auto& w : otherWrites.take()) played.push_back(w);
                return played.size() >= whenRolling.size();
             };
             runBlocks(300); // past the lane's step at half a second
             loop.pumpUntil(collectPlayed, 5000);
             loop.pump(100);
             collectPlayed();
             c.Expect(positionsWithX(played, 4, whenRolling),
                      modeName +
                          "rolling, channel 5 of the system is told other than expected:" + SystemWrites::text(played));
             c.Expect(showWrites.take().empty(), modeName + "the system left is told nothing");
             host.reset();
             instance.reset();
             loop.pump(50);
          }
       });
}

// Two instances follow one channel: the one with a lane in Play mirrors what the user moves with the other, and its
// host's answer stays in the host while the transport stands. Once it rolls, the lane plays.
TEST(PluginHostAutomationTest, TwoInstancesOnOneChannelLeaveEachOtherAloneWhileTheTransportStands)
{
   REQUIRE_ISOLATED_PLUGIN_PROCESS();
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          corvid::CompleteSetupSystem setup;
          qorvcommon::SetCorePortDelta(automationPortDelta);
          SimSystemFixture showSim;
          if (showSim.StartInProcess(corvid_test::PrivateNetworkSystemConfig("Show", automationPortDelta, 0, 1, 5303))
                  .IsError())
             return c.Expect(false, "the simulated system starts");
          simsystem::SimSystem& show = *showSim.GetSystem();
          SystemWrites writes;
          show.SetWriteListener([&](const ControlPointAddress& a, const ControlPointValue& v) { writes.note(a, v); });
          JuceMessageLoop loop;

          struct Instance
          {
             std::unique_ptr<PluginProcessor> processor{dynamic_cast<PluginProcessor*>(createPluginFilter())};
             std::unique_ptr<LaneHost> host;
          };
          Instance laned, moved;
          for (Instance* each : {&laned, &moved})
          {
             each->processor->prepareToPlay(48000.0, 256);
             each->host = std::make_unique<LaneHost>(asProcessor(*each->processor));
             each->processor->getParameters().setSelectedChannelIndex(0, nullptr);
             each->processor->getClient().connectWithSystemName("Show");
          }
          laned.host->setLane(xIndex, Mode::play, [](double) { return laneX; });
          c.Expect(loop.pumpUntil(
                       [&]
                       {
                          return laned.processor->getClient().isConnected() &&
                                 moved.processor->getClient().isConnected() && laned.host->reportsOf(xIndex) > 0;
                       }),
                   "both instances connect, and the laned one reports the channel's X");
          const auto runBlocks = [&](int count)
          {
             const int from = laned.host->blocksRun();
             loop.pumpUntil([&] { return laned.host->blocksRun() > from + count; });
          };
          runBlocks(100);
          c.Expect(writes.take().empty(), "connecting, neither instance tells the system anything");

          const int reportsBefore = laned.host->reportsOf(xIndex);
          moved.host->userMoves(xIndex, userX);
          c.Expect(loop.pumpUntil([&] { return laned.host->reportsOf(xIndex) > reportsBefore; }),
                   "the laned instance reports the other's move to its host");
          runBlocks(100);
          loop.pump(300);
          const auto standing = writes.take();
          c.Expect(positionsWithX(standing, 0, {userX}),
                   "the transport standing, the system is told the user's move alone; it was told:" +
                       SystemWrites::text(standing));

          laned.host->setRolling(true);
          std::vector<SystemWrites::Write> played;
          loop.pumpUntil(
              [&]
              {
                 for (auto& w : writes.take()) played.push_back(w);
                 return !played.empty();
              },
              5000);
          runBlocks(100);
          for (auto& w : writes.take()) played.push_back(w);
          c.Expect(positionsWithX(played, 0, {laneX}),
                   "rolling, the lane plays its value on the channel; the system was told:" +
                       SystemWrites::text(played));
          for (Instance* each : {&laned, &moved}) each->host.reset();
       });
}

} // namespace plugin_host_automation_test
