/*
 * Checks how a multi-channel subscriber asks a connection module for its 32 channel names and
 * passes the answers on. A fake client announces a fake module whose mixer gateway records
 * registrations and subscribed address ranges, and the tests read the requests there. Updates are
 * handed straight to the subscriber, and a recorder keeps each callback as a pair of channel and
 * name, with channels counted from 0.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "source/support/FakeConnectionModule.h"
#include "source/support/FakeTesseraClient.h"
#include "source/support/SpdlogCapture.h"
#include "tessera/TesseraMultiChannelSubscriber.h"

using qorvcommon::ControlPointAddress;
using qorvcommon::ControlPointValue;

namespace
{

class NameRecorder : public TesseraMultiChannelSubscriber
{
public:
   using TesseraMultiChannelSubscriber::TesseraMultiChannelSubscriber;
   void tesseraChannelNameUpdated(int channelIndex, juce::StringRef name) override
   {
      // A StringRef does not own its characters, so the name is copied to outlast the call.
      names.emplace_back(channelIndex, juce::String(name).toStdString());
   }
   std::vector<std::pair<int, std::string>> names;
};

ControlPointAddress nameAddress(int channel)
{
   return ControlPointAddress(0x80AA, 0x8026, channel);
}

ControlPointValue text(const char* t)
{
   return ControlPointValue(t);
}

class MultiChannelSubscriberTest : public ::testing::Test
{
protected:
   // The count is the total since the gateway was made, as nothing here clears its record. Each
   // entry has to be the whole block 0 to 31 in one request, not 32 requests for one name.
   void expectOneBlockSubscription(const AddressRecordingMixerGateway& gateway, std::size_t count)
   {
      ASSERT_EQ(gateway.subscribed.size(), count);
      for (const auto& s : gateway.subscribed)
      {
         EXPECT_EQ(s.first, nameAddress(0));
         EXPECT_EQ(s.last, nameAddress(31));
         EXPECT_EQ(s.size, 32u);
      }
   }

   FakeTesseraClient client;
   FakeConnectionModule module;
   SpdlogCapture log;
   // Declared last and so destroyed first, while the client and the module it leaves on
   // destruction still exist.
   std::unique_ptr<NameRecorder> subscriber;
};

} // namespace

TEST_F(MultiChannelSubscriberTest, SubscribesTheThirtyTwoNamesWhenAModuleIsAnnounced)
{
   subscriber = std::make_unique<NameRecorder>(client);
   EXPECT_TRUE(module.mixer.subscribed.empty());

   client.announce(module);
   EXPECT_TRUE(module.mixer.Holds(subscriber.get()));
   expectOneBlockSubscription(module.mixer, 1);

   client.announce(module); // the same module again: no second registration, the block is asked for again
   EXPECT_EQ(module.mixer.countCalls("RegisterSubscriber"), 1);
   expectOneBlockSubscription(module.mixer, 2);
}

TEST_F(MultiChannelSubscriberTest, SubscriberMadeWhileConnectedIsSubscribedAtOnceAndLeavesOnDestruction)
{
   client.announce(module);
   subscriber = std::make_unique<NameRecorder>(client);
   expectOneBlockSubscription(module.mixer, 1);

   // Taken before the subscriber goes, and as the base-class pointer: the cast can shift the
   // address, and the gateway is asked about a bare void pointer.
   const void* registered = static_cast<qorvcommon::IControlPointValueSubscriber*>(subscriber.get());
   subscriber.reset();
   EXPECT_FALSE(module.mixer.Holds(registered));
   EXPECT_TRUE(client.listeners.empty());
}

TEST_F(MultiChannelSubscriberTest, EveryNameReachesTheCallbackWithItsChannel)
{
   client.announce(module);
   subscriber = std::make_unique<NameRecorder>(client);
   std::vector<std::pair<int, std::string>> expected;
   for (int ch = 0; ch < 32; ++ch)
   {
      const std::string name = "Input " + std::to_string(ch + 1);
      subscriber->ControlPointValueUpdated(nameAddress(ch), text(name.c_str()));
      expected.emplace_back(ch, name);
   }
   subscriber->ControlPointValueUpdated(nameAddress(5), ControlPointValue()); // not a string: empty name
   expected.emplace_back(5, "");
   EXPECT_EQ(subscriber->names, expected);
}

TEST_F(MultiChannelSubscriberTest, OtherCategoriesAndNegativeIndicesAreDropped)
{
   client.announce(module);
   subscriber = std::make_unique<NameRecorder>(client);
   // The value is a string and channel 5 is in range, so only the address category can be the
   // reason to drop it.
   subscriber->ControlPointValueUpdated(ControlPointAddress(0x80AA, 0x8035, 5), text("Position"));
   EXPECT_TRUE(log.lines().empty());

   subscriber->ControlPointValueUpdated(nameAddress(-3), text("Ghost"));
   EXPECT_EQ(log.count(PluginLog::Level::error, "Invalid channel index: -3"), 1);
   EXPECT_TRUE(subscriber->names.empty());
}
