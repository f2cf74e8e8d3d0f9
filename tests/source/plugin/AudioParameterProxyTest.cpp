#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "plugin/AudioParameterProxy.h"
#include "plugin/DiscreteAudioParameterInt.h"
#include "source/support/BareAudioProcessor.h"
#include "source/support/HostRecordingProcessor.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/RealtimeScope.h"

namespace
{

class AudioParameterProxyTest : public ::testing::Test
{
protected:
   AudioParameterProxyTest()
       : x(processor.add(
             std::make_unique<juce::AudioParameterFloat>(juce::ParameterID("QVR_X"), "X", -1000.0f, 1000.0f, 0.0f)))
   {
   }

   /** A proxy on X whose callback records the values it is called with and checks the thread. */
   std::unique_ptr<AudioParameterProxy> recordingProxy()
   {
      return std::make_unique<AudioParameterProxy>(x,
                                                   [this](float v)
                                                   {
                                                      EXPECT_TRUE(juce::MessageManager::existsAndIsCurrentThread());
                                                      calls.push_back(v);
                                                   });
   }

   /** What the host does when the user or automation moves the parameter. */
   void hostSets(float normalised) { x.setValueNotifyingHost(normalised); }
   /** The parameter's value as the host has it, normalised. */
   float hostValue() const { return static_cast<const juce::AudioProcessorParameter&>(x).getValue(); }
   /** The same from a host thread of its own. */
   void hostSetsOnAnotherThread(float normalised)
   {
      std::thread([&] { hostSets(normalised); }).join();
   }

   JuceMessageLoop loop;
   HostRecordingProcessor processor;
   juce::AudioParameterFloat& x;
   std::vector<float> calls;
   // The poller all proxies share. The tests make the message thread poll it when they want, and never pump the
   // loop meanwhile, so no poll the watcher asks for can come in between.
   const std::shared_ptr<ParameterChangePoller> poller = ParameterChangePoller::acquire();
};

} // namespace

TEST_F(AudioParameterProxyTest, OwnerSetsReachTheHostWithTheirGesturesAndNeverComeBack)
{
   auto proxy = recordingProxy();

   proxy->setValueAsCompleteGesture(0.0f); // the value X has already
   proxy->setValueAsPartOfGesture(0.0f);
   EXPECT_TRUE(processor.events().empty());

   proxy->setValueAsCompleteGesture(500.0f);
   EXPECT_EQ(processor.eventTexts(), (std::vector<std::string>{"begin QVR_X", "QVR_X=0.750000", "end QVR_X"}));
   processor.clearEvents();

   proxy->setValueAsPartOfGesture(-5000.0f); // clamped to the range start
   EXPECT_EQ(processor.eventTexts(), std::vector<std::string>{"QVR_X=0.000000"});
   EXPECT_FLOAT_EQ(proxy->getValue(), -1000.0f);

   poller->poll();
   EXPECT_TRUE(calls.empty());
}

TEST_F(AudioParameterProxyTest, StartsFromTheParametersValueSoTheFirstChangeToTheRangeStartIsDelivered)
{
   auto proxy = recordingProxy();
   EXPECT_FLOAT_EQ(proxy->getValue(), 0.0f); // X's default, not the start of its range

   hostSets(0.0f);
   EXPECT_EQ(calls, std::vector<float>{-1000.0f});
   EXPECT_FLOAT_EQ(proxy->getValue(), -1000.0f);

   hostSets(0.0f); // the same value again
   EXPECT_EQ(calls.size(), 1u);
}

TEST_F(AudioParameterProxyTest, AnOwnerSetThatChangesNothingStillFollowsTheParameter)
{
   auto proxy = recordingProxy();
   hostSets(0.25f);
   proxy->setValueAsPartOfGesture(-500.0f); // the system's answer to it
   calls.clear();
   processor.clearEvents();

   // The parameter moves without telling its listeners (a wrapper restoring values), and then the system
   // reports the same value: nothing is sent to the host, but the proxy now knows the parameter's value...
   static_cast<juce::AudioProcessorParameter&>(x).setValue(0.75f);
   proxy->setValueAsPartOfGesture(500.0f);
   EXPECT_TRUE(processor.events().empty());

   // ...so the host moving it back to where it was is a change that reaches the owner.
   hostSets(0.25f);
   EXPECT_EQ(calls, std::vector<float>{-500.0f});
}

// While the host moves the parameter, values the owner sets (the system's reports, echoes of older host changes
// among them) do not move it back: not while a gesture someone else opened is open, not while a host change waits
// to be handed over, and not until the system answered the host's last change or the wait for the answer is over.
TEST_F(AudioParameterProxyTest, TheOwnerDoesNotMoveBackAParameterTheHostIsMoving)
{
   enum class Moving
   {
      Gesture,
      ChangeNotHandedOver,
      ChangeNotAnswered
   };
   const struct
   {
      const char* what;
      Moving moving;
   } cases[] = {{"open gesture", Moving::Gesture},
                {"change on another thread not yet polled", Moving::ChangeNotHandedOver},
                {"change sent, no answer yet", Moving::ChangeNotAnswered}};
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.what);
      auto proxy = recordingProxy();
      proxy->setValueAsPartOfGesture(-600.0f); // the system's value before the host moves
      ASSERT_FALSE(proxy->isHostMoving());
      switch (c.moving)
      {
      case Moving::Gesture:
         x.beginChangeGesture(); // the editor or the host's own control grabs it
         break;
      case Moving::ChangeNotHandedOver:
         hostSetsOnAnotherThread(0.8f);
         break;
      case Moving::ChangeNotAnswered:
         hostSets(0.8f);
         break;
      }
      EXPECT_TRUE(proxy->isHostMoving());
      const float hostHas = hostValue();
      proxy->setValueAsPartOfGesture(-200.0f); // the echo of an older write
      EXPECT_EQ(hostValue(), hostHas);

      // Once the host lets go (the gesture ends, the change is handed over and answered), the owner moves it.
      if (c.moving == Moving::Gesture) x.endChangeGesture();
      if (c.moving == Moving::ChangeNotHandedOver)
      {
         poller->poll();
         EXPECT_EQ(calls.back(), 600.0f);
         proxy->setValueAsPartOfGesture(-200.0f);
         EXPECT_EQ(hostValue(), hostHas); // handed over now, still not answered
      }
      if (c.moving != Moving::Gesture)
      {
         proxy->setValueAsPartOfGesture(600.0f); // the answer
         EXPECT_FLOAT_EQ(hostValue(), 0.8f);
      }
      EXPECT_FALSE(proxy->isHostMoving());
      proxy->setValueAsPartOfGesture(-200.0f);
      EXPECT_FLOAT_EQ(hostValue(), 0.4f);
      calls.clear();
   }

   // No answer at all (the system echoes nothing to its writer): once the wait is over, the owner moves it again.
   auto proxy = recordingProxy();
   hostSets(0.9f);
   proxy->setValueAsPartOfGesture(0.0f);
   EXPECT_FLOAT_EQ(hostValue(), 0.9f);
   std::this_thread::sleep_for(
       std::chrono::milliseconds(static_cast<int>(AudioParameterProxy::answerWaitMilliseconds) + 20));
   EXPECT_FALSE(proxy->isHostMoving());
   proxy->setValueAsPartOfGesture(0.0f);
   EXPECT_FLOAT_EQ(hostValue(), 0.5f);
}

// The last value the owner set while the host moved the parameter is kept (the system's correction of the host's
// change, or another controller's move), and wins once the host has stopped: its gesture ended, or the wait for the
// answer to its last change passed. A host change newer than the kept value drops it.
TEST_F(AudioParameterProxyTest, TheLastValueKeptWhileTheHostMovedWinsOnceItStops)
{
   const int wait = static_cast<int>(AudioParameterProxy::answerWaitMilliseconds);
   const auto pumpUntilHostHas = [&](float normalised)
   { return loop.pumpUntil([&] { return hostValue() == normalised; }, 10 * wait); };
   auto proxy = recordingProxy();

   // A gesture of the host's: held however long it stays open, then the last value wins.
   x.beginChangeGesture();
   proxy->setValueAsPartOfGesture(-200.0f);
   proxy->setValueAsPartOfGesture(200.0f);
   loop.pump(wait + 50);
   EXPECT_FLOAT_EQ(hostValue(), 0.5f);
   EXPECT_TRUE(proxy->hasHeldValue());
   x.endChangeGesture();
   EXPECT_TRUE(pumpUntilHostHas(0.6f));
   EXPECT_FALSE(proxy->hasHeldValue());

   // The system corrects the host's 900 to 500: not while the wait runs, then the host follows, and the
   // correction is not handed back to the owner.
   calls.clear();
   hostSets(0.95f);
   proxy->setValueAsPartOfGesture(500.0f);
   EXPECT_FLOAT_EQ(hostValue(), 0.95f);
   EXPECT_TRUE(pumpUntilHostHas(0.75f));
   EXPECT_EQ(calls, std::vector<float>{900.0f});

   // A value set as a complete gesture comes with its gesture.
   hostSets(0.1f);
   proxy->setValueAsCompleteGesture(0.0f);
   processor.clearEvents();
   EXPECT_TRUE(pumpUntilHostHas(0.5f));
   EXPECT_EQ(processor.eventTexts(), (std::vector<std::string>{"begin QVR_X", "QVR_X=0.500000", "end QVR_X"}));

   // Older than a host change made after it, on the message thread or handed over from another: dropped.
   hostSets(0.9f);
   proxy->setValueAsPartOfGesture(-500.0f);
   hostSets(0.2f);
   hostSetsOnAnotherThread(0.3f);
   proxy->setValueAsPartOfGesture(-500.0f);
   poller->poll();
   EXPECT_FALSE(proxy->hasHeldValue());
   loop.pump(wait + 100);
   EXPECT_FLOAT_EQ(hostValue(), 0.3f);
}

// A host may delete the instance on a thread of its own while the message thread sets a kept value: the deletion
// waits for that to finish, and nothing of the proxy is used after it.
TEST_F(AudioParameterProxyTest, AProxyDeletedOnAHostThreadWhileItSetsAKeptValueWaitsForIt)
{
   // A parameter that runs a step once, the next time its value is read.
   struct ReadHookParameter : juce::AudioParameterFloat
   {
      using juce::AudioParameterFloat::AudioParameterFloat;
      float getValue() const override
      {
         if (onRead) std::exchange(onRead, nullptr)();
         return convertTo0to1(get()); // as the base class does
      }
      mutable std::function<void()> onRead;
   };
   auto& hooked =
       processor.add(std::make_unique<ReadHookParameter>(juce::ParameterID("QVR_Y"), "Y", -1000.0f, 1000.0f, 0.0f));
   auto proxy = std::make_unique<AudioParameterProxy>(hooked, [](float) {});

   hooked.beginChangeGesture();
   proxy->setValueAsCompleteGesture(200.0f);
   ASSERT_TRUE(proxy->hasHeldValue());
   std::atomic<bool> deleted{false};
   std::thread host;
   hooked.onRead = [&]
   {
      // On the message thread, setting the kept value: the host deletes the proxy meanwhile.
      host = std::thread(
          [&]
          {
             proxy.reset();
             deleted = true;
          });
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      while (!deleted && std::chrono::steady_clock::now() < until)
         std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_FALSE(deleted.load()) << "the proxy went while it was setting the kept value";
   };
   hooked.endChangeGesture();
   EXPECT_TRUE(loop.pumpUntil([&] { return deleted.load(); }, 10000));
   if (host.joinable()) host.join();
   EXPECT_FLOAT_EQ(hooked.convertFrom0to1(static_cast<const juce::AudioProcessorParameter&>(hooked).getValue()),
                   200.0f);
}

TEST_F(AudioParameterProxyTest, ChangesFromOtherThreadsCollapseIntoOneCallbackWithTheNewestValue)
{
   auto proxy = recordingProxy();
   std::thread(
       [&]
       {
          hostSets(0.1f);
          hostSets(0.2f);
          hostSets(0.3f);
       })
       .join();
   EXPECT_TRUE(calls.empty()); // never on the host's thread
   EXPECT_TRUE(poller->poll());
   EXPECT_FALSE(poller->poll());
   ASSERT_EQ(calls.size(), 1u);
   EXPECT_NEAR(calls[0], -400.0f, 0.01f);

   // A change on the message thread while one from another thread is pending runs at once, and only once.
   calls.clear();
   hostSetsOnAnotherThread(0.9f);
   hostSets(0.6f);
   ASSERT_EQ(calls.size(), 1u);
   EXPECT_NEAR(calls[0], 200.0f, 0.01f);
   poller->poll();
   EXPECT_EQ(calls.size(), 1u);
}

// A host answers the plug-in's own report of a value by setting its automation lane's value back, at its next audio
// block or inside the report itself. While the transport stands that answer reaches no owner, and neither does the
// report set back as it was; the answer is kept, and reaches the owner when the transport starts rolling. Rolling, a
// new value of the lane reaches it at once, the value it last sent does not. The host's other changes are its moves.
TEST_F(AudioParameterProxyTest, TheHostsAnswerToAReportReachesTheOwnerOnlyOnceTheTransportRolls)
{
   enum class Do
   {
      report,         // the owner reports the value
      reportAnswered, // the owner reports the value, and the host sets the lane's back inside the report
      reportHeldUp,   // the owner reports the value, held up before the host hears of it while the host runs on
      noAudio,        // first: the host has run no audio block yet (otherwise it has run one)
      hostBlock,      // the host sets the value on its audio thread, in the next block
      blocks,         // that many blocks pass, the transport standing
      roll,           // the transport starts rolling (one block)
      endGesture,     // the owner ends a gesture it began
   };
   struct Step
   {
      Do what;
      float value = 0.0f; // in X's range; a count for blocks
   };
   constexpr auto windowBlocks = static_cast<float>(AudioParameterProxy::answerWindowBlocks);
   const struct
   {
      const char* name;
      std::vector<Step> steps;
      std::vector<float> calls;
      bool heldAtEnd;
   } cases[] = {
       {"the answer in the next block, standing", {{Do::report, 500.0f}, {Do::hostBlock, 800.0f}}, {}, true},
       {"the answer inside the report, standing", {{Do::reportAnswered, 500.0f}}, {}, true},
       {"the answer goes once the transport rolls",
        {{Do::report, 500.0f}, {Do::hostBlock, 800.0f}, {Do::roll}},
        {800.0f},
        false},
       {"the report set back after the answer is no move",
        {{Do::report, 500.0f}, {Do::hostBlock, 800.0f}, {Do::hostBlock, 500.0f}, {Do::roll}},
        {800.0f},
        false},
       {"a second change after the answer is the host's move",
        {{Do::report, 500.0f}, {Do::hostBlock, 800.0f}, {Do::hostBlock, 100.0f}, {Do::roll}},
        {100.0f},
        false},
       {"a change long after the report is the host's move",
        {{Do::report, 500.0f}, {Do::blocks, windowBlocks + 1.0f}, {Do::hostBlock, 800.0f}},
        {800.0f},
        false},
       {"a change as late as the window allows is an answer",
        {{Do::report, 500.0f}, {Do::blocks, windowBlocks}, {Do::hostBlock, 800.0f}},
        {},
        true},
       {"the answer's blocks count from when the host hears of the report, however late",
        {{Do::reportHeldUp, 500.0f}, {Do::hostBlock, 800.0f}, {Do::blocks, windowBlocks}},
        {},
        true},
       {"a change long after a report held up is the host's move",
        {{Do::reportHeldUp, 500.0f}, {Do::blocks, windowBlocks + 1.0f}, {Do::hostBlock, 800.0f}},
        {800.0f},
        false},
       {"a newer report the host does not answer drops the answer kept",
        {{Do::report, 500.0f}, {Do::hostBlock, 800.0f}, {Do::report, 300.0f}, {Do::roll}},
        {},
        false},
       {"the end of the owner's gesture is answered as a report",
        {{Do::report, 500.0f}, {Do::blocks, windowBlocks + 1.0f}, {Do::endGesture}, {Do::hostBlock, 800.0f}},
        {},
        true},
       {"a change after the report before the host ran a block is its move",
        {{Do::noAudio}, {Do::report, 500.0f}, {Do::hostBlock, 800.0f}},
        {800.0f},
        false},
       {"rolling, a new value of the lane goes at once",
        {{Do::roll}, {Do::report, 500.0f}, {Do::hostBlock, 800.0f}},
        {800.0f},
        false},
       {"rolling, the lane's last value set back again goes no more",
        {{Do::roll}, {Do::hostBlock, 800.0f}, {Do::report, 800.0f}, {Do::report, 500.0f}, {Do::hostBlock, 800.0f}},
        {800.0f},
        false},
   };
   const auto normalised = [&](float value) { return x.convertTo0to1(value); };
   for (const auto& each : cases)
   {
      SCOPED_TRACE(each.name);
      HostTransport transport;
      calls.clear();
      hostSets(0.5f);
      auto proxy = std::make_unique<AudioParameterProxy>(
          x, [this](float v) { calls.push_back(v); }, nullptr, nullptr, &transport);
      bool rolling = false;
      const auto block = [&]
      {
         if (transport.blockBegins(rolling)) proxy->transportStarted();
         poller->poll();
      };
      if (each.steps.front().what != Do::noAudio) block(); // the host runs its audio
      // Answers the owner's report inside it, as a host may on the message thread.
      // Or holds the message thread up inside the report, before the host hears of it, while the host's audio runs.
      struct Answer : juce::AudioProcessorParameter::Listener
      {
         juce::AudioParameterFloat& parameter;
         std::function<void()> block;
         float value = -1.0f;
         int blocksHeldUp = 0;
         Answer(juce::AudioParameterFloat& p, std::function<void()> b) : parameter(p), block(std::move(b)) {}
         void parameterValueChanged(int, float) override
         {
            for (; blocksHeldUp > 0; --blocksHeldUp) block();
            const float answer = std::exchange(value, -1.0f);
            if (answer >= 0.0f) parameter.setValueNotifyingHost(answer);
         }
         void parameterGestureChanged(int, bool) override {}
      } answer(x, block);
      x.addListener(&answer);
      for (const Step& step : each.steps)
      {
         switch (step.what)
         {
         case Do::noAudio:
            break;
         case Do::report:
            proxy->setValueAsPartOfGesture(step.value);
            break;
         case Do::reportAnswered:
            answer.value = normalised(800.0f);
            proxy->setValueAsPartOfGesture(step.value);
            break;
         case Do::reportHeldUp:
            answer.blocksHeldUp = static_cast<int>(windowBlocks) * 4;
            proxy->setValueAsPartOfGesture(step.value);
            break;
         case Do::hostBlock:
            hostSetsOnAnotherThread(normalised(step.value));
            block();
            break;
         case Do::blocks:
            for (int i = 0; i < static_cast<int>(step.value); ++i) block();
            break;
         case Do::roll:
            rolling = true;
            block();
            break;
         case Do::endGesture:
            proxy->beginGesture();
            proxy->endGesture();
            break;
         }
      }
      x.removeListener(&answer);
      poller->poll();
      ASSERT_EQ(calls.size(), each.calls.size());
      for (size_t i = 0; i < calls.size(); ++i) EXPECT_NEAR(calls[i], each.calls[i], 0.1f);
      EXPECT_EQ(proxy->hasHeldAnswer(), each.heldAtEnd);
      // While an answer waits, the value sent beside another parameter's is the one reported, not the answer's.
      if (each.heldAtEnd) EXPECT_NEAR(proxy->getValueToSend(), 500.0f, 0.1f);
   }
}

// A host change is judged by the link live when the host made it: one made before the link live at its hand-over
// (a reopened session's host restoring its values while the connection is made, acted on only once it is up) is a
// restore and reaches no owner; the owner's value set meanwhile (the system's) is what the host gets.
TEST_F(AudioParameterProxyTest, AHostChangeMadeBeforeTheLinkLiveAtItsHandOverIsARestore)
{
   const struct
   {
      const char* name;
      bool onHostThread;
      std::uint32_t linkWhenMade, linkWhenActedOn;
      bool reachesOwner;
   } cases[] = {
       {"made before any link, acted on once one is up", true, 0, 7, false},
       {"made on one link, acted on once another is up", true, 7, 8, false},
       {"made on one link, acted on once the connection is replaced", true, 7, 0, false},
       {"made and acted on while the same link is up", true, 7, 7, true},
       {"made and acted on before any link (the owner decides)", true, 0, 0, true},
       {"made on the message thread before any link", false, 0, 7, true},
   };
   for (const auto& each : cases)
   {
      SCOPED_TRACE(each.name);
      hostSets(0.5f);
      calls.clear();
      std::atomic<std::uint32_t> link{each.linkWhenMade};
      AudioParameterProxy proxy(
          x, [&](float v) { calls.push_back(v); }, nullptr, &link);
      if (each.onHostThread)
         hostSetsOnAnotherThread(0.3f);
      else
         hostSets(0.3f);
      link.store(each.linkWhenActedOn);
      proxy.setValueAsPartOfGesture(500.0f); // the system's value, come in before the hand-over is acted on
      poller->poll();
      EXPECT_EQ(calls.size(), each.reachesOwner ? 1u : 0u);
      if (each.reachesOwner) continue;
      EXPECT_TRUE(loop.pumpUntil([&] { return hostValue() == 0.75f; })) << "the system's value reaches the host";
      EXPECT_TRUE(calls.empty());
   }
}

/** A thread of the host's (its UI thread) that runs what it is given, one call at a time, and returns when it has. */
class HostUiThread
{
public:
   HostUiThread() : thread([this] { serve(); }) {}
   ~HostUiThread()
   {
      {
         const std::lock_guard<std::mutex> guard(lock);
         ending = true;
      }
      changed.notify_all();
      thread.join();
   }

   void run(std::function<void()> call)
   {
      std::unique_lock<std::mutex> guard(lock);
      next = std::move(call);
      changed.notify_all();
      changed.wait(guard, [this] { return next == nullptr; });
   }

   std::thread::id id() const { return thread.get_id(); }

private:
   void serve()
   {
      std::unique_lock<std::mutex> guard(lock);
      while (true)
      {
         changed.wait(guard, [this] { return ending || next != nullptr; });
         if (next == nullptr) return;
         next();
         next = nullptr;
         changed.notify_all();
      }
   }

   std::mutex lock;
   std::condition_variable changed;
   std::function<void()> next; // guarded by lock
   bool ending = false;        // guarded by lock
   std::thread thread;
};

// JUCE's Linux VST3 client moves the message thread to the host's UI thread while an editor is open and back to a
// thread of its own when the last one closes: a host change is delivered at once only on the message thread of the
// moment, and handed over to it from any other, the thread that was the message thread before among them.
TEST_F(AudioParameterProxyTest, AChangeIsDeliveredOnTheMessageThreadOfTheMomentAfterTheMessageThreadMoves)
{
   HostUiThread ui;
   const std::thread::id loopThread = std::this_thread::get_id();
   std::vector<std::thread::id> deliveredOn;
   AudioParameterProxy proxy(x, [&](float) { deliveredOn.push_back(std::this_thread::get_id()); });
   hostSets(0.1f); // the message thread as the proxy was made
   ASSERT_EQ(deliveredOn, std::vector<std::thread::id>{loopThread});

   ui.run([] { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }); // an editor opens
   hostSets(0.2f); // no longer the message thread
   ui.run([&] { poller->poll(); });
   ui.run([&] { hostSets(0.3f); });
   juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); // the last editor closes
   ui.run([&] { hostSets(0.4f); });
   EXPECT_EQ(deliveredOn.size(), 3u) << "the change on the host's UI thread is handed over";
   poller->poll();

   EXPECT_EQ(deliveredOn, (std::vector<std::thread::id>{loopThread, ui.id(), ui.id(), loopThread}));
   EXPECT_NEAR(proxy.getValue(), x.convertFrom0to1(0.4f), 0.01f);
}

TEST_F(AudioParameterProxyTest, TheSharedWatcherHandsChangesOverWithoutBeingAsked)
{
   auto proxy = recordingProxy();
   AudioParameterProxy second(x, nullptr);
   EXPECT_EQ(&proxy->getPoller(), poller.get());
   EXPECT_EQ(&second.getPoller(), poller.get());
   poller->startWatching(); // as an instance's first use does
   hostSetsOnAnotherThread(0.3f);
   EXPECT_TRUE(loop.pumpUntil([&] { return !calls.empty(); }));
   EXPECT_NEAR(calls[0], -400.0f, 0.01f);
}

// While changes flow the watcher looks at least every millisecond, so that a host change waits at most that long to
// be handed over, and keeps looking so for a second after the last one; at rest it looks ten times a second at most.
TEST_F(AudioParameterProxyTest, ThePollerLooksFastWhileChangesFlowSlowsDownAtRestAndStopsWithNothingToWatch)
{
   using P = ParameterChangePoller;
   struct Counting : P::Receiver
   {
      void deliverChange() override { ++delivered; }
      int delivered = 0;
   } receiver, other;
   auto made = std::make_shared<P>(false); // no watcher thread: the test looks itself
   P& own = *made;
   own.startWatching();
   EXPECT_FALSE(own.isWatching());
   EXPECT_EQ(own.currentIntervalMicroseconds(), 0);
   own.add(receiver);
   own.add(other);
   EXPECT_LE(own.currentIntervalMicroseconds(), 1000);

   // The time the watcher stays fast after the last change, counted in its own looks.
   const auto fastMicroseconds = [&]
   {
      int microseconds = 0;
      for (int looks = 0; own.currentIntervalMicroseconds() <= 1000 && looks < 100000; ++looks)
      {
         microseconds += own.currentIntervalMicroseconds();
         own.look();
      }
      return microseconds;
   };
   EXPECT_GE(fastMicroseconds(), 1000000);
   EXPECT_GE(own.currentIntervalMicroseconds(), 100000);

   // A look that finds a change flagged asks the message thread to deliver it, once however often it looks before
   // the message thread gets to it; the delivery makes the watcher fast again.
   own.look();
   EXPECT_GE(own.currentIntervalMicroseconds(), 100000);
   EXPECT_EQ(own.getNumMessageThreadWakes(), 0);
   own.flag(receiver);
   own.look();
   own.look();
   own.look();
   EXPECT_EQ(own.getNumMessageThreadWakes(), 1);
   EXPECT_EQ(receiver.delivered, 0);
   loop.pump(20);
   EXPECT_EQ(receiver.delivered, 1);
   EXPECT_EQ(other.delivered, 0);
   EXPECT_LE(own.currentIntervalMicroseconds(), 1000);
   EXPECT_FALSE(own.poll());
   own.flag(other);
   own.look();
   EXPECT_EQ(own.getNumMessageThreadWakes(), 2);
   loop.pump(20);
   EXPECT_EQ(other.delivered, 1);

   // Quiet polls of the message thread count as quiet looks.
   for (int i = 0; i < P::pollsBeforeIdle; ++i) own.pollAndPace();
   EXPECT_GE(own.currentIntervalMicroseconds(), 100000);

   // A receiver removed with a change flagged is never called; without receivers the watcher stops looking, and
   // polling does not start it again.
   own.flag(receiver);
   own.remove(receiver);
   own.remove(other);
   EXPECT_EQ(own.currentIntervalMicroseconds(), 0);
   own.pollAndPace();
   EXPECT_EQ(own.currentIntervalMicroseconds(), 0);
   EXPECT_EQ(receiver.delivered, 1);
}

TEST_F(AudioParameterProxyTest, TheWatcherLeavesTheMessageThreadAsleepUntilAChangeComes)
{
   auto proxy = recordingProxy();
   poller->startWatching();
   const int before = poller->getNumMessageThreadWakes();
   std::this_thread::sleep_for(std::chrono::milliseconds(200)); // hundreds of looks at the active interval
   loop.pump(20);
   EXPECT_EQ(poller->getNumMessageThreadWakes(), before);
   hostSetsOnAnotherThread(0.3f);
   EXPECT_TRUE(loop.pumpUntil([&] { return !calls.empty(); }));
   EXPECT_GE(poller->getNumMessageThreadWakes(), before + 1);
}

TEST_F(AudioParameterProxyTest, WithoutCallbackOrOwnerNothingIsCalled)
{
   AudioParameterProxy silent(x, nullptr);
   hostSets(0.75f);
   hostSetsOnAnotherThread(0.8f);
   poller->poll();
   EXPECT_NEAR(silent.getValue(), 600.0f, 0.01f);

   auto doomed = recordingProxy();
   hostSetsOnAnotherThread(0.3f);
   doomed.reset(); // before the message thread gets to the flagged change
   poller->poll();
   EXPECT_TRUE(calls.empty());
   EXPECT_EQ(silent.getParamId(), "QVR_X");
}

TEST_F(AudioParameterProxyTest, HostThreadsAndTheMessageThreadWorkTogether)
{
   // Host threads automate four parameters while the message thread answers with owner sets of a fifth and runs
   // the callbacks: every callback runs on the message thread and the last one carries each thread's last value.
   constexpr int threads = 4, steps = 2000;
   std::vector<juce::AudioParameterFloat*> automated;
   std::vector<std::unique_ptr<AudioParameterProxy>> proxies;
   std::vector<std::atomic<float>> lastSeen(threads);
   for (int t = 0; t < threads; ++t)
   {
      auto& p = processor.add(std::make_unique<juce::AudioParameterFloat>(
          juce::ParameterID("P" + juce::String(t)), "P", juce::NormalisableRange<float>(0.0f, 1.0f), 0.0f));
      automated.push_back(&p);
      lastSeen[t] = -1.0f;
      proxies.push_back(std::make_unique<AudioParameterProxy>(p,
                                                              [&lastSeen, t](float v)
                                                              {
                                                                 EXPECT_TRUE(
                                                                     juce::MessageManager::existsAndIsCurrentThread());
                                                                 lastSeen[t] = v;
                                                              }));
   }
   auto owned = recordingProxy();

   std::atomic<int> finished{0};
   std::vector<std::thread> hostThreads;
   for (int t = 0; t < threads; ++t)
      hostThreads.emplace_back(
          [&, t]
          {
             for (int i = 1; i <= steps; ++i) automated[t]->setValueNotifyingHost(static_cast<float>(i) / steps);
             ++finished;
          });
   for (int i = 0; finished < threads; ++i)
   {
      owned->setValueAsPartOfGesture(static_cast<float>(i % 2000 - 1000));
      poller->poll();
   }
   for (std::thread& t : hostThreads) t.join();
   poller->poll(); // hands over what came after the last poll
   for (int t = 0; t < threads; ++t) EXPECT_EQ(lastSeen[t], 1.0f) << t;
   EXPECT_TRUE(calls.empty());
}

namespace
{

/** Parameters 0 to 1 of a processor that has no listeners of its own, as the host's audio thread sees them. */
struct Lanes
{
   explicit Lanes(int count)
   {
      for (int t = 0; t < count; ++t)
         parameters.push_back(&host.add(std::make_unique<juce::AudioParameterFloat>(
             juce::ParameterID("P" + juce::String(t)), "P", juce::NormalisableRange<float>(0.0f, 1.0f), 0.0f)));
   }
   struct Host : BareAudioProcessor
   {
      template <typename P>
      P& add(std::unique_ptr<P> p)
      {
         P& held = *p;
         addParameter(p.release());
         return held;
      }
   } host;
   std::vector<juce::AudioParameterFloat*> parameters;
};

} // namespace

// Host threads automate while the message thread is held inside the hand-over (in a callback, under the poller's
// lock): their path takes no lock, allocates nothing and makes no system call, so none of them waits for it.
TEST_F(AudioParameterProxyTest, HostThreadsNeverLockAllocateOrCallTheSystemWhileTheMessageThreadHoldsItsLocks)
{
   if (!RealtimeScope::canWatchSystemCalls()) GTEST_SKIP() << "this kernel cannot report system calls";
   constexpr int lanes = 4, steps = 5000;
   Lanes automated(lanes);
   const std::atomic<std::uint32_t> liveLink{3}; // read at each change, as an instance's parameters do
   std::vector<std::vector<float>> received(lanes);
   std::atomic<bool> go{false};
   std::atomic<int> finished{0};
   bool allFinishedWhileHeld = false;
   std::vector<std::unique_ptr<AudioParameterProxy>> proxies;
   for (int t = 0; t < lanes; ++t)
      proxies.push_back(std::make_unique<AudioParameterProxy>(
          *automated.parameters[t],
          [&, t](float v)
          {
             EXPECT_TRUE(juce::MessageManager::existsAndIsCurrentThread());
             received[t].push_back(v);
             if (t != 0 || received[0].size() != 1) return;
             go = true;
             const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             while (finished < lanes && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
             allFinishedWhileHeld = finished == lanes;
          },
          nullptr, &liveLink));

   struct Seen
   {
      int systemCalls = -1, allocations = -1;
      std::string text;
   };
   std::vector<Seen> seen(lanes);
   std::vector<std::thread> hostThreads;
   for (int t = 0; t < lanes; ++t)
      hostThreads.emplace_back(
          [&, t]
          {
             // Bounded, so that a change that never reaches the poller fails the test rather than hanging it.
             const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             while (!go && std::chrono::steady_clock::now() < until) std::this_thread::yield();
             RealtimeScope scope;
             for (int i = 1; i <= steps; ++i) automated.parameters[t]->setValueNotifyingHost(float(i) / steps);
             scope.stop();
             seen[t] = {scope.systemCalls(), scope.allocations(), scope.describe()};
             ++finished;
          });

   // Lane 0's first change: its callback holds the message thread until the host threads are done.
   std::thread([&] { automated.parameters[0]->setValueNotifyingHost(0.5f / steps); }).join();
   poller->poll();
   for (std::thread& t : hostThreads) t.join();

   EXPECT_TRUE(allFinishedWhileHeld);
   for (int t = 0; t < lanes; ++t)
   {
      EXPECT_EQ(seen[t].systemCalls, 0) << "lane " << t << ": " << seen[t].text;
      if (RealtimeScope::canWatchAllocations())
      {
         EXPECT_EQ(seen[t].allocations, 0) << "lane " << t << ": " << seen[t].text;
      }
   }
   // Once free, the message thread hands over each lane's newest value (lane 0's on its next poll).
   poller->poll();
   for (int t = 0; t < lanes; ++t)
   {
      ASSERT_FALSE(received[t].empty()) << t;
      EXPECT_EQ(received[t].back(), 1.0f) << t;
   }
}

// The audio thread's part in telling a host's answer from its moves: blocks counted, the answer told as it comes, the
// transport's start looking for a kept answer. It takes no lock, allocates nothing and makes no system call; the
// answer made just before the transport started (not yet handed over then) still goes out once it has.
TEST_F(AudioParameterProxyTest, TheAudioThreadTellsAnswersAndTheTransportsStartWithoutLockAllocationOrSystemCall)
{
   if (!RealtimeScope::canWatchSystemCalls()) GTEST_SKIP() << "this kernel cannot report system calls";
   Lanes automated(1); // a host that records nothing on the audio thread
   juce::AudioParameterFloat& p = *automated.parameters[0];
   HostTransport transport;
   auto proxy = std::make_unique<AudioParameterProxy>(
       p, [this](float v) { calls.push_back(v); }, nullptr, nullptr, &transport);
   // One answer kept from before, and a new report the host answers in the blocks below.
   transport.blockBegins(false); // the host runs its audio
   proxy->setValueAsPartOfGesture(0.75f);
   std::thread([&] { p.setValueNotifyingHost(0.9f); }).join();
   poller->poll();
   ASSERT_TRUE(proxy->hasHeldAnswer());
   proxy->setValueAsPartOfGesture(0.25f);
   ASSERT_FALSE(proxy->hasHeldAnswer()); // the host answers the new report anew

   int systemCalls = -1, allocations = -1;
   std::string text;
   std::thread(
       [&]
       {
          RealtimeScope scope;
          for (int block = 0; block < 4; ++block)
          {
             if (transport.blockBegins(block == 3)) proxy->transportStarted();
             if (block == 1) p.setValueNotifyingHost(0.8f); // the answer
          }
          scope.stop();
          systemCalls = scope.systemCalls();
          allocations = scope.allocations();
          text = scope.describe();
       })
       .join();
   EXPECT_EQ(systemCalls, 0) << text;
   if (RealtimeScope::canWatchAllocations())
   {
      EXPECT_EQ(allocations, 0) << text;
   }
   EXPECT_TRUE(calls.empty());
   poller->poll();
   EXPECT_EQ(calls, std::vector<float>{0.8f});
   EXPECT_FALSE(proxy->hasHeldAnswer());
}

// The cost of one host change on the host's thread while the message thread runs its loop and moves the same
// parameter (as it does for values the system reports while the user drags in the editor): prints its percentiles,
// and the host's last change still arrives.
TEST_F(AudioParameterProxyTest, MeasuresHostChangesWhileTheMessageThreadMovesTheSameParameter)
{
   constexpr int steps = 10000;
   Lanes automated(1);
   juce::AudioParameterFloat& p = *automated.parameters[0];
   float lastDelivered = -1.0f;
   AudioParameterProxy proxy(p,
                             [&](float v)
                             {
                                EXPECT_TRUE(juce::MessageManager::existsAndIsCurrentThread());
                                lastDelivered = v;
                             });
   std::vector<double> micros(steps);
   std::atomic<bool> done{false};
   std::thread hostThread(
       [&]
       {
          for (int i = 0; i < steps; ++i)
          {
             const float v = float(i % 1000 + 1) / 1000.0f;
             const auto start = std::chrono::steady_clock::now();
             p.setValueNotifyingHost(v);
             micros[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
             std::this_thread::sleep_for(std::chrono::microseconds(20));
          }
          done = true;
       });
   for (int i = 0; !done; ++i)
   {
      proxy.setValueAsPartOfGesture(float(i % 7) / 7.0f);
      loop.pump(0);
   }
   hostThread.join();
   std::thread([&] { p.setValueNotifyingHost(0.0005f); }).join(); // a last host change, handed over
   poller->poll();
   EXPECT_EQ(lastDelivered, p.convertFrom0to1(0.0005f));

   std::sort(micros.begin(), micros.end());
   const auto at = [&](double q) { return micros[std::min(steps - 1, int(q * steps))]; };
   std::cout << "host change on the host thread, us: p50 " << at(0.5) << ", p99 " << at(0.99) << ", p99.9 " << at(0.999)
             << ", max " << micros.back() << std::endl;
   RecordProperty("p99_9_microseconds", std::to_string(at(0.999)));
}

TEST(DiscreteAudioParameterIntTest, IsDiscreteAndOtherwiseTheFrameworksIntegerParameter)
{
   DiscreteAudioParameterInt discreteInt("QVR_MixSnapshot10s", "tens", 0, 9, 0);
   juce::AudioParameterInt plainInt(juce::ParameterID("QVR_MixSnapshot10s"), "tens", 0, 9, 0);
   // What the host sees, through the base interface.
   juce::AudioProcessorParameter& discrete = discreteInt;
   juce::AudioProcessorParameter& plain = plainInt;
   EXPECT_TRUE(discrete.isDiscrete());
   EXPECT_FALSE(plain.isDiscrete());
   EXPECT_EQ(discreteInt.paramID, plainInt.paramID);
   EXPECT_EQ(discrete.getName(100), plain.getName(100));
   EXPECT_EQ(discrete.getNumSteps(), plain.getNumSteps());
   EXPECT_EQ(discrete.getDefaultValue(), plain.getDefaultValue());
   EXPECT_EQ(discrete.getLabel(), "");
   for (float v : {0.0f, 0.34f, 0.5f, 1.0f})
   {
      EXPECT_EQ(discrete.getText(v, 10), plain.getText(v, 10)) << v;
      discrete.setValue(v);
      plain.setValue(v);
      EXPECT_EQ(discreteInt.get(), plainInt.get()) << v;
   }
   EXPECT_EQ(discrete.getValueForText("7"), plain.getValueForText("7"));
}
