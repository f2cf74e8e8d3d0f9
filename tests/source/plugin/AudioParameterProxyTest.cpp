#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plugin/AudioParameterProxy.h"
#include "plugin/DiscreteAudioParameterInt.h"
#include "source/support/HostRecordingProcessor.h"
#include "source/support/JuceMessageLoop.h"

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

   JuceMessageLoop loop;
   HostRecordingProcessor processor;
   juce::AudioParameterFloat& x;
   std::vector<float> calls;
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

   loop.pump(20);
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
   EXPECT_TRUE(calls.empty());
   loop.pump(50);
   ASSERT_EQ(calls.size(), 1u);
   EXPECT_NEAR(calls[0], -400.0f, 0.01f);

   // A change on the message thread while one from another thread is pending runs at once, and only once.
   calls.clear();
   std::thread([&] { hostSets(0.9f); }).join();
   hostSets(0.6f);
   ASSERT_EQ(calls.size(), 1u);
   EXPECT_NEAR(calls[0], 200.0f, 0.01f);
   loop.pump(50);
   EXPECT_EQ(calls.size(), 1u);
}

TEST_F(AudioParameterProxyTest, WithoutCallbackOrOwnerNothingIsCalled)
{
   AudioParameterProxy silent(x, nullptr);
   hostSets(0.75f);
   std::thread([&] { hostSets(0.8f); }).join();
   loop.pump(20);
   EXPECT_NEAR(silent.getValue(), 600.0f, 0.01f);

   auto doomed = recordingProxy();
   std::thread([&] { hostSets(0.3f); }).join();
   doomed.reset(); // before the message thread gets to the pending update
   loop.pump(50);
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
      loop.pump(1);
   }
   for (std::thread& t : hostThreads) t.join();
   EXPECT_TRUE(loop.pumpUntil(
       [&]
       {
          for (const auto& seen : lastSeen)
             if (seen != 1.0f) return false;
          return true;
       }));
   EXPECT_TRUE(calls.empty());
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
