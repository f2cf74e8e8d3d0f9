#include <cstdint>
#include <vector>

#include "source/support/ChannelSubscriberTestSupport.h"

using namespace channel_test;
using Events = std::vector<std::string>;

namespace
{

std::vector<ControlPointAddress> alwaysRows()
{
   return {cueListPlayer(2), cueListPlayer(3), cueListPlayer(1), systemLevel()};
}

/** With no channel: the rows for everyone and the mix level's touch flag, which belongs to no channel. */
std::vector<ControlPointAddress> noChannelRows()
{
   std::vector<ControlPointAddress> rows = alwaysRows();
   rows.push_back(scratch(160));
   return rows;
}

std::vector<ControlPointAddress> allRows(int ch)
{
   std::vector<ControlPointAddress> rows = alwaysRows();
   for (const ControlPointAddress& a :
        {position(ch), idA(ch), idB(ch), crossfade(ch), spread(ch), rate(ch), trajectoryId(ch), trajectoryStatus(ch),
         scratch(32 + ch), scratch(64 + ch), scratch(96 + ch), scratch(128 + ch), scratch(160)})
      rows.push_back(a);
   return rows;
}

const Events resetEvents = {"ids -1 -1",         "nameA ''",  "nameB ''", "trajectoryId -1",
                            "trajectoryName ''", "status -1", "spread 0", "rate 0"};

} // namespace

TEST_F(ChannelSubscriberTest, ConnectionModuleRegistersAndSubscribesTheChannelInTableOrder)
{
   subscriber = std::make_unique<RecordingChannelSubscriber>(client, "Plugin Parameters");
   subscriber->subscribeToChannel(3); // no connection yet: stored, nothing subscribed
   EXPECT_TRUE(module.mixer.subscribed.empty());

   client.announce(module);
   EXPECT_TRUE(module.mixer.Holds(subscriber.get()));
   EXPECT_TRUE(module.automation.Holds(static_cast<qorvcommon::IAutomationSubscriber*>(subscriber.get())));
   EXPECT_EQ(module.mixer.calls.front().text, "false"); // no batch-completed notifications wanted
   EXPECT_EQ(module.mixer.countCalls("RemoveAllMixerSubscriptions"), 0);

   ASSERT_EQ(module.mixer.subscribed.size(), 17u);
   EXPECT_EQ(module.mixer.subscribedAddresses(), allRows(3));
   for (const auto& s : module.mixer.subscribed) EXPECT_EQ(s.size, 1u);

   std::vector<std::string> paths;
   for (const auto& call : module.automation.calls)
      if (call.name == "AddAutomationSubscription") paths.push_back(call.text);
   EXPECT_EQ(paths, (std::vector<std::string>{"default/maps/*|loudly", "default/traj/*|loudly"}));
}

TEST_F(ChannelSubscriberTest, FreshSubscriberFollowsChannelZeroOnceConnected)
{
   client.announce(module);
   subscriber = std::make_unique<RecordingChannelSubscriber>(client, "Control Pane"); // replayed at once
   EXPECT_EQ(module.mixer.subscribedAddresses(), allRows(0));
}

TEST_F(ChannelSubscriberTest, ChannelsOutsideZeroToThirtyOneSelectNoChannel)
{
   // 40000 and 65539 would wrap in a 16-bit token (65539 to channel 3), -40000 to a positive channel, and 32 or
   // more would alias the touch flags of other controls.
   for (int channel : {40000, 32, -2, -40000, 65539})
   {
      SCOPED_TRACE(channel);
      connectedSubscriber(5);
      subscriber->subscribeToChannel(channel);

      EXPECT_EQ(log.count(PluginLog::Level::error, "Index out-of-bounds (" + std::to_string(channel) + ")"), 1);
      EXPECT_EQ(subscriber->getCurrentSubscribedChannelIndex(), -1);
      EXPECT_EQ(subscriber->events, resetEvents);
      EXPECT_EQ(module.mixer.countCalls("RemoveAllMixerSubscriptions"), 1);
      EXPECT_EQ(module.mixer.subscribedAddresses(), noChannelRows());
      subscriber.reset();
   }
}

TEST_F(ChannelSubscriberTest, NoChannelAndTheEdgesOfTheRange)
{
   connectedSubscriber(5);
   subscriber->subscribeToChannel(-1);
   EXPECT_EQ(log.lines().size(), 0u);
   EXPECT_EQ(subscriber->events, resetEvents);
   EXPECT_EQ(module.mixer.subscribedAddresses(), noChannelRows());

   module.mixer.subscribed.clear();
   subscriber->subscribeToChannel(31);
   EXPECT_EQ(subscriber->getCurrentSubscribedChannelIndex(), 31);
   EXPECT_EQ(module.mixer.subscribedAddresses(), allRows(31));
}

TEST_F(ChannelSubscriberTest, FailedSubscriptionsAreLoggedAndTheRestStillMade)
{
   subscriber = std::make_unique<RecordingChannelSubscriber>(client, "Plugin Parameters");
   module.mixer.result = corvid::B_BAD_ARGUMENT;
   client.announce(module);
   EXPECT_EQ(module.mixer.subscribed.size(), 17u);
   EXPECT_EQ(log.count(PluginLog::Level::error,
                       "mixerGateway->AddMixerSubscription(qorvcommon::SingleAddressSet(addr), this) returned error"),
             12);
   EXPECT_EQ(
       log.count(PluginLog::Level::error,
                 "mixerGateway->AddMixerSubscription(qorvcommon::SingleAddressSet(addrBegin), this) returned error"),
       5);
}

TEST_F(ChannelSubscriberTest, NewModuleMovesTheRegistrationAndSubscribesAgain)
{
   connectedSubscriber(2);
   FakeConnectionModule other;
   client.announce(other);
   EXPECT_FALSE(module.mixer.Holds(subscriber.get()));
   EXPECT_TRUE(other.mixer.Holds(subscriber.get()));
   EXPECT_EQ(other.mixer.countCalls("RemoveAllMixerSubscriptions"), 0);
   EXPECT_EQ(other.mixer.subscribedAddresses(), allRows(2));
   subscriber.reset(); // before `other`, whose gateways it is registered with
}

TEST_F(ChannelSubscriberTest, DestructionReleasesTouchesAndLeavesBothGateways)
{
   connectedSubscriber(4);
   deliver(scratch(36), flag(true));
   deliver(scratch(160), flag(true));
   auto* asAutomation = static_cast<qorvcommon::IAutomationSubscriber*>(subscriber.get());
   auto* asMixer = static_cast<qorvcommon::IControlPointValueSubscriber*>(subscriber.get());
   subscriber.reset();

   EXPECT_EQ(client.touchEvents.size(), 4u);
   EXPECT_EQ(client.touchEvents[2], (FakeTesseraClient::TouchEvent{false, 0, TesseraTouch::Subject::MIXLEVEL}));
   EXPECT_EQ(client.touchEvents[3], (FakeTesseraClient::TouchEvent{false, 4, TesseraTouch::Subject::XY}));
   EXPECT_FALSE(module.automation.Holds(asAutomation));
   EXPECT_FALSE(module.mixer.Holds(asMixer));
   EXPECT_TRUE(client.listeners.empty());
}

// Following another channel, nothing shown of the one left stays: its map and trajectory ids, names and status are
// reported unknown, and so are the values that have no unknown of their own (the subclass shows them as not yet
// received). A subscriber that has been told nothing of its channel yet (an editor opening, a session reopening)
// reports nothing, and neither does following the same channel again.
TEST_F(ChannelSubscriberTest, AnotherChannelLeavesNothingOfTheOneLeft)
{
   connectedSubscriber(3);
   subscriber->subscribeToChannel(4);
   EXPECT_TRUE(subscriber->events.empty()) << "nothing of channel 3 was shown";

   deliver(idA(4), i32(1));
   deliver(idB(4), i32(2));
   deliver(position(4), point(300.0f, -200.0f));
   deliver(trajectoryStatus(4), i32(2));
   subscriber->events.clear();
   subscriber->subscribeToChannel(4);
   EXPECT_TRUE(subscriber->events.empty()) << "the same channel again";

   subscriber->subscribeToChannel(5);
   EXPECT_EQ(subscriber->events, (Events{"ids -1 -1", "nameA ''", "nameB ''", "trajectoryId -1", "trajectoryName ''",
                                         "status -1", "values unknown"}));
   EXPECT_FALSE(subscriber->isTesseraActive(TesseraSingleChannelSubscriber::A));
   EXPECT_FALSE(subscriber->getTesseraTrajectoryStatus().isPlaying()) << "the host may move channel 5 again";

   // Leaving for no channel: the reset, with the values unknown before spread and rate read 0.
   deliver(spread(5), f32(0.5f));
   subscriber->events.clear();
   subscriber->subscribeToChannel(-1);
   Events expected = resetEvents;
   expected.insert(expected.begin() + 6, "values unknown");
   EXPECT_EQ(subscriber->events, expected);
}

// A host change is sent only on the live link it was made on: another channel followed counts as another link, so a
// change made for the channel left and acted on only afterwards does not reach the new one.
TEST_F(ChannelSubscriberTest, AnotherChannelIsAnotherLiveLink)
{
   FakeTesseraClient otherClient; // never given a module
   connectedSubscriber(3);
   const std::uint32_t onChannel3 = subscriber->getLiveLink().load();
   EXPECT_NE(onChannel3, 0u) << "the link is up";
   subscriber->subscribeToChannel(3);
   EXPECT_EQ(subscriber->getLiveLink().load(), onChannel3);
   subscriber->subscribeToChannel(4);
   EXPECT_NE(subscriber->getLiveLink().load(), onChannel3);
   EXPECT_NE(subscriber->getLiveLink().load(), 0u);

   RecordingChannelSubscriber unattached(otherClient, "Control Pane");
   unattached.subscribeToChannel(6);
   EXPECT_EQ(unattached.getLiveLink().load(), 0u) << "no link has been up: still none";
}
