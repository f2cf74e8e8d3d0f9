#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plugin/ConfirmationAudioParameter.h"
#include "plugin/DiscreteAudioParameterIntTriplet.h"
#include "plugin/PluginParametersBase.h"
#include "plugin/SnapshotParameterTripletWithConfirmation.h"
#include "source/support/HostRecordingProcessor.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/PluginParameterIds.h"

namespace
{

class SnapshotTripletTest : public ::testing::Test
{
protected:
   /** What the host does when the user moves a parameter, in the parameter's own range. */
   void hostSets(const juce::Identifier& id, float value)
   {
      juce::RangedAudioParameter* p = processor.parameter(id.toString());
      ASSERT_NE(p, nullptr);
      p->setValueNotifyingHost(p->convertTo0to1(value));
   }

   float hostValue(const juce::Identifier& id)
   {
      juce::RangedAudioParameter* p = processor.parameter(id.toString());
      return p == nullptr ? -1.0f : p->convertFrom0to1(p->getValue());
   }

   /** The digits as the host shows them. */
   int digits()
   {
      return juce::roundToInt(hostValue(ids().mixSnapshot100s) * 100 + hostValue(ids().mixSnapshot10s) * 10 +
                              hostValue(ids().mixSnapshot1s));
   }

   bool switchOn() { return hostValue(ids().mixSnapshotConfirmation) > 0.5f; }

   JuceMessageLoop loop;
   HostRecordingProcessor processor; // owns the parameters: outlives what watches them
};

class TripletTest : public SnapshotTripletTest
{
protected:
   TripletTest()
   {
      auto group = std::make_unique<juce::AudioProcessorParameterGroup>("snapshots", "Snapshots", " | ");
      triplet.addAsThreeParametersToGroup(*group, ids().mixSnapshot100s, "Mix", ids().mixSnapshot10s, "snap",
                                          ids().mixSnapshot1s, "shot", [this](float v) { calls.push_back(v); });
      processor.addParameterGroup(std::move(group));
   }

   DiscreteAudioParameterIntTriplet triplet;
   std::vector<float> calls;
};

class ConfirmedSnapshotTest : public SnapshotTripletTest
{
protected:
   ConfirmedSnapshotTest()
   {
      auto group = std::make_unique<juce::AudioProcessorParameterGroup>("snapshots", "Snapshots", " | ");
      snapshot.addAsParametersToGroup(*group, ids().mixSnapshot100s, "Mix", ids().mixSnapshot10s, "snap",
                                      ids().mixSnapshot1s, "shot", ids().mixSnapshotConfirmation, "Confirm",
                                      [this](int n) { recalls.push_back(n); });
      processor.addParameterGroup(std::move(group));
   }

   SnapshotParameterTripletWithConfirmation snapshot;
   std::vector<int> recalls;
};

} // namespace

TEST_F(TripletTest, ShowsANumberInOneGesturePerDigitWithoutCallingBack)
{
   const auto& parameters = processor.getParameters();
   ASSERT_EQ(parameters.size(), 3);
   EXPECT_TRUE(parameters[0]->isDiscrete());
   EXPECT_EQ(dynamic_cast<juce::RangedAudioParameter*>(parameters[0])->getNormalisableRange().start, 9.0f);
   EXPECT_EQ(dynamic_cast<juce::RangedAudioParameter*>(parameters[0])->getNormalisableRange().end, 30.0f);

   triplet.setValue(1234);
   EXPECT_EQ(hostValue(ids().mixSnapshot100s), 12.0f);
   EXPECT_EQ(hostValue(ids().mixSnapshot10s), 3.0f);
   EXPECT_EQ(hostValue(ids().mixSnapshot1s), 4.0f);
   EXPECT_EQ(triplet.getValue(), 1234.0f);
   const std::vector<std::string> texts = processor.eventTexts();
   ASSERT_EQ(texts.size(), 9u);
   EXPECT_EQ(texts[0], "begin QVR_MixSnapshot100s");
   EXPECT_EQ(texts[2], "begin QVR_MixSnapshot1s");
   EXPECT_EQ(texts[3].rfind("QVR_MixSnapshot100s=", 0), 0u);
   EXPECT_EQ(texts[8], "end QVR_MixSnapshot1s");

   loop.pump(20);
   EXPECT_TRUE(calls.empty());
}

TEST_F(TripletTest, AHostChangeOfAnyDigitCallsBackWithTheWholeNumber)
{
   triplet.setValue(2107);
   hostSets(ids().mixSnapshot1s, 9.0f);
   hostSets(ids().mixSnapshot100s, 30.0f);
   EXPECT_EQ(calls, (std::vector<float>{2109.0f, 3009.0f}));

   DiscreteAudioParameterIntTriplet unwired;
   unwired.setValue(1234); // nothing to show it on
   EXPECT_EQ(unwired.getValue(), 0.0f);
}

TEST_F(ConfirmedSnapshotTest, TurningTheSwitchOffInsideTheWindowPassesTheDigitsOn)
{
   snapshot.setValue(1234);
   EXPECT_EQ(digits(), 1234);
   EXPECT_FALSE(switchOn());

   hostSets(ids().mixSnapshot10s, 5.0f);
   EXPECT_TRUE(switchOn());
   EXPECT_TRUE(recalls.empty());

   snapshot.setValue(1800); // the system moves on meanwhile: kept, but the user's choice stays on the digits
   EXPECT_EQ(digits(), 1254);
   EXPECT_EQ(snapshot.getValue(), 1800);

   hostSets(ids().mixSnapshotConfirmation, 0.0f);
   EXPECT_EQ(recalls, std::vector<int>{1254});
   EXPECT_EQ(snapshot.getValue(), 1254);
}

TEST_F(ConfirmedSnapshotTest, TheSwitchAloneConfirmsOnlyWhenItGoesFromOnToOff)
{
   snapshot.setValue(950);
   hostSets(ids().mixSnapshotConfirmation, 0.0f); // already off
   EXPECT_TRUE(recalls.empty());

   hostSets(ids().mixSnapshotConfirmation, 1.0f);
   EXPECT_TRUE(recalls.empty());
   hostSets(ids().mixSnapshotConfirmation, 0.0f);
   EXPECT_EQ(recalls, std::vector<int>{950});
}

TEST_F(ConfirmedSnapshotTest, AnUnconfirmedWindowRestartsWithEachDigitAndThenPutsTheDigitsBack)
{
   snapshot.setValue(1000);
   const juce::uint32 start = juce::Time::getMillisecondCounter();
   hostSets(ids().mixSnapshot10s, 2.0f);
   loop.pump(3000);
   const juce::uint32 restart = juce::Time::getMillisecondCounter();
   hostSets(ids().mixSnapshot1s, 3.0f); // restarts the 5 seconds

   loop.pumpUntil([&] { return juce::Time::getMillisecondCounter() - start > 5600; }, 7000);
   EXPECT_TRUE(switchOn()) << "the window of the first change would have closed by now";
   EXPECT_EQ(digits(), 1023);

   // The window closes five seconds after the restart: not much before (the timer's thread counts its own ticks
   // and may fire a little early), and (generous for a busy machine that runs the timer late) well before a
   // longer window would.
   processor.clearEvents();
   EXPECT_TRUE(loop.pumpUntil([&] { return !switchOn(); }, 20000));
   const juce::uint32 closedAfter = juce::Time::getMillisecondCounter() - restart;
   EXPECT_GE(closedAfter, 4500u);
   EXPECT_LT(closedAfter, 9000u);
   EXPECT_EQ(digits(), 1000);
   EXPECT_TRUE(recalls.empty());
   const std::vector<std::string> texts = processor.eventTexts();
   ASSERT_GE(texts.size(), 3u);
   EXPECT_EQ(texts[0], "begin QVR_MixSnapshotConfirmation");
   EXPECT_EQ(texts[1], "QVR_MixSnapshotConfirmation=0.000000");
   EXPECT_EQ(texts[2], "end QVR_MixSnapshotConfirmation");
}

// A host may delete the switch on a thread of its own while the message thread ends its window: the deletion waits
// for the window's end, which goes on with everything it holds.
TEST_F(SnapshotTripletTest, ASwitchDeletedOnAHostThreadWhileItsWindowEndsWaitsForIt)
{
   auto owned = std::make_unique<ConfirmationAudioParameter>();
   auto group = std::make_unique<juce::AudioProcessorParameterGroup>("snapshots", "Snapshots", " | ");
   owned->addAsBoolParameterToGroup(*group, ids().mixSnapshotConfirmation, "Confirm");
   processor.addParameterGroup(std::move(group));
   owned->setOriginalValue(1200.0f);
   std::atomic<bool> deleted{false};
   bool deletedWhileEnding = false;
   float handedOver = 0.0f;
   std::size_t heldAfterwards = 0;
   std::thread host;
   // The window's end, as its last step hands the kept value over: a host thread deletes the switch meanwhile.
   owned->setExpiryAction(
       [&, held = std::string(64, 'k')](float kept)
       {
          host = std::thread(
              [&]
              {
                 owned.reset();
                 deleted = true;
              });
          const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
          while (!deleted && std::chrono::steady_clock::now() < until)
             std::this_thread::sleep_for(std::chrono::milliseconds(1));
          deletedWhileEnding = deleted;
          handedOver = kept;
          heldAfterwards = held.size(); // what the action holds is still there
       });
   owned->activate(0); // a window that ends at once

   EXPECT_TRUE(loop.pumpUntil([&] { return deleted.load(); }, 10000));
   if (host.joinable()) host.join();
   EXPECT_FALSE(deletedWhileEnding) << "the switch went while its window ended";
   EXPECT_EQ(handedOver, 1200.0f);
   EXPECT_EQ(heldAfterwards, 64u);
}
