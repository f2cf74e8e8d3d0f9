/*
 * Checks what the channel subscriber's setters put on the mixer gateway: the address and value of
 * a send, the conditions that hold one back, and the fate of cue recalls made while the link is
 * down. Incoming ids and touch flags are fed in with `deliver` before the setter runs, because the
 * subscriber decides from the state it has received so far. Results are read from
 * `module.mixer.sent`, which keeps growing and is therefore cleared just before the calls that are
 * counted. The recall tests also move a hand-driven clock, so the time limit is tested without
 * waiting.
 */
#include <cstdint>
#include <functional>
#include <vector>

#include "source/support/ChannelSubscriberTestSupport.h"

using namespace channel_test;

namespace
{

// One row of the setter table. The call is wrapped in a function so that setters with different
// parameters can run through the same loop.
struct SetterCase
{
   const char* name;
   std::function<void(TesseraSingleChannelSubscriber&)> call;
   ControlPointAddress address; // for channel 3
   ControlPointValue value;
};

// The addresses are built for channel 3, so the caller has to follow channel 3 first. The index of
// `cueListPlayer` is not a channel: 1 is the system cue, 2 the mix cue and 3 the channel cue,
// whichever channel is followed.
std::vector<SetterCase> setterCases()
{
   using S = TesseraSingleChannelSubscriber;
   return {
       {"position", [](S& s) { s.setTesseraPosition(0.5f, -0.5f); }, position(3), point(0.5f, -0.5f)},
       {"crossfade", [](S& s) { s.setTesseraCrossfade(0.25f); }, crossfade(3), f32(0.25f)},
       {"spread", [](S& s) { s.setTesseraSpread(0.3f); }, spread(3), f32(0.3f)},
       {"rate", [](S& s) { s.setTesseraRate(-4.0f); }, rate(3), f32(-4.0f)},
       {"status", [](S& s) { s.setTesseraTrajectoryStatus(TrajectoryStatus::paused()); }, trajectoryStatus(3), i32(1)},
       {"level", [](S& s) { s.setTesseraSystemLevel(-12.0f); }, systemLevel(), f32(-12.0f)},
       {"mix cue", [](S& s) { s.setTesseraMixCueId(8); }, cueListPlayer(2), i32(8)},
       {"channel cue", [](S& s) { s.setTesseraChannelCueId(9); }, cueListPlayer(3), i32(9)},
       {"system cue", [](S& s) { s.setTesseraSystemCueId(10); }, cueListPlayer(1), i32(10)},
   };
}

} // namespace

TEST_F(ChannelSubscriberTest, EachSetterSendsItsValueToItsAddress)
{
   connectedSubscriber(3);
   // Position needs at least one map id and crossfade needs both. Without these two deliveries the
   // first two rows would send nothing.
   deliver(idA(3), i32(1));
   deliver(idB(3), i32(2));
   for (const SetterCase& c : setterCases())
   {
      SCOPED_TRACE(c.name);
      module.mixer.sent.clear();
      c.call(*subscriber);
      // This has to be an ASSERT: the lines below index `sent[0]`, which must not be read when
      // nothing was sent.
      ASSERT_EQ(module.mixer.sent.size(), 1u);
      EXPECT_EQ(module.mixer.sent[0].address, c.address);
      EXPECT_TRUE(module.mixer.sent[0].value == c.value);
      // The subscriber has several base classes, so its interface pointer can differ from the
      // object's own address. The cast yields the pointer to compare with the originator.
      EXPECT_EQ(module.mixer.sent[0].originator,
                static_cast<qorvcommon::IControlPointValueSubscriber*>(subscriber.get()));
   }
}

TEST_F(ChannelSubscriberTest, MapIdsGatePositionAndCrossfade)
{
   struct Case
   {
      int a, b;
      bool position, crossfade;
   };
   // An id of -1 means no map. With -1/4 the position is sent and the crossfade is not, so the
   // count is 1 after both calls; with 2/4 it goes from 1 to 2.
   for (const Case& c :
        {Case{-1, -1, false, false}, Case{-1, 4, true, false}, Case{2, -1, true, false}, Case{2, 4, true, true}})
   {
      SCOPED_TRACE(std::to_string(c.a) + "/" + std::to_string(c.b));
      // Each row gets a fresh subscriber, so no map id from the row before can open a gate.
      connectedSubscriber(3);
      deliver(idA(3), i32(c.a));
      deliver(idB(3), i32(c.b));
      module.mixer.sent.clear();
      subscriber->setTesseraPosition(0.1f, 0.2f);
      EXPECT_EQ(module.mixer.sent.size(), c.position ? 1u : 0u);
      subscriber->setTesseraCrossfade(0.3f);
      // The list is not cleared between the two setters, so this is the sum of both sends.
      EXPECT_EQ(module.mixer.sent.size(), (c.position ? 1u : 0u) + (c.crossfade ? 1u : 0u));
      subscriber->setTesseraSpread(0.4f); // no map needed
      EXPECT_EQ(module.mixer.sent.back().address, spread(3));
      subscriber.reset();
   }
}

TEST_F(ChannelSubscriberTest, HeldRemoteTouchBlocksOnlyItsOwnControl)
{
   connectedSubscriber(3);
   deliver(idA(3), i32(1));
   deliver(idB(3), i32(2));
   // Touch flags sit at a base plus the channel: 35 is 32 + 3, the position flag of channel 3.
   // Flag 160 is the mix level's and has no channel part.
   deliver(scratch(35), flag(true));
   deliver(scratch(160), flag(true));
   module.mixer.sent.clear();

   subscriber->setTesseraPosition(0.1f, 0.2f); // blocked
   subscriber->setTesseraCrossfade(0.3f);
   subscriber->setTesseraSpread(0.4f);
   subscriber->setTesseraRate(1.0f);
   subscriber->setTesseraSystemLevel(-3.0f); // the mix-level touch does not block
   std::vector<ControlPointAddress> sentTo;
   for (const auto& s : module.mixer.sent) sentTo.push_back(s.address);
   // Comparing the whole list shows both that position is missing and that the other four went out
   // in call order.
   EXPECT_EQ(sentTo, (std::vector<ControlPointAddress>{crossfade(3), spread(3), rate(3), systemLevel()}));

   deliver(scratch(35), flag(false));
   subscriber->setTesseraPosition(0.1f, 0.2f);
   EXPECT_EQ(module.mixer.sent.back().address, position(3));

   // These are the crossfade, spread and rate flags of channel 3: 64 + 3, 96 + 3 and 128 + 3.
   for (int flagIndex : {67, 99, 131})
   {
      deliver(scratch(flagIndex), flag(true));
   }
   module.mixer.sent.clear();
   subscriber->setTesseraCrossfade(0.3f);
   subscriber->setTesseraSpread(0.4f);
   subscriber->setTesseraRate(1.0f);
   EXPECT_TRUE(module.mixer.sent.empty());
}

// The touches held for the channel followed so far are given back on a change of channel, to another one or to
// none: their flags are no longer watched, and they would block the new channel's sends. The mix level's touch
// belongs to no channel and stays.
TEST_F(ChannelSubscriberTest, AChangeOfChannelGivesBackTheOldChannelsTouches)
{
   using TesseraTouch::Subject;
   using Touch = FakeTesseraClient::TouchEvent;
   for (int next : {6, -1})
   {
      SCOPED_TRACE(next);
      connectedSubscriber(5);
      // For channel 5 the flags are 32 + 5, 64 + 5, 96 + 5 and 128 + 5, followed by the mix
      // level's 160.
      for (int flagIndex : {37, 69, 101, 133, 160}) deliver(scratch(flagIndex), flag(true));
      // The deliveries above report touches themselves. Clearing them leaves only what the change
      // of channel causes.
      client.touchEvents.clear();

      subscriber->subscribeToChannel(next);
      EXPECT_EQ(client.touchEvents, (std::vector<Touch>{{false, 5, Subject::XY},
                                                        {false, 5, Subject::CROSSFADE},
                                                        {false, 5, Subject::SPREAD},
                                                        {false, 5, Subject::RATE}}));
      if (next >= 0)
      {
         // The map ids of the old channel do not carry over, so position and crossfade need new
         // ones before they can be sent.
         deliver(idA(next), i32(1));
         deliver(idB(next), i32(2));
         module.mixer.sent.clear();
         subscriber->setTesseraPosition(0.1f, 0.2f);
         subscriber->setTesseraCrossfade(0.3f);
         subscriber->setTesseraSpread(0.4f);
         subscriber->setTesseraRate(1.0f);
         std::vector<ControlPointAddress> sentTo;
         for (const auto& s : module.mixer.sent) sentTo.push_back(s.address);
         EXPECT_EQ(sentTo,
                   (std::vector<ControlPointAddress>{position(next), crossfade(next), spread(next), rate(next)}));
      }

      client.touchEvents.clear();
      subscriber->subscribeToChannel(next); // the same channel again: nothing is given back
      EXPECT_TRUE(client.touchEvents.empty());
      deliver(scratch(160), flag(false));
      // That this release is still reported shows the mix level's flag stayed watched through the
      // change. Its event carries channel 0, as it belongs to none.
      EXPECT_EQ(client.touchEvents, (std::vector<Touch>{{false, 0, Subject::MIXLEVEL}}));
      subscriber.reset();
   }
}

TEST_F(ChannelSubscriberTest, WithoutAChannelNothingIsSentToChannelControls)
{
   connectedSubscriber(-1);
   subscriber->setTesseraSpread(0.4f);
   subscriber->setTesseraRate(1.0f);
   subscriber->setTesseraTrajectoryStatus(TrajectoryStatus::playing());
   subscriber->setTesseraPosition(0.1f, 0.2f);
   EXPECT_TRUE(module.mixer.sent.empty());
   EXPECT_TRUE(subscriber->getTesseraTrajectoryStatus().isPlaying()); // stored all the same

   // The addresses of these two have no channel in them, so they go out even now.
   subscriber->setTesseraSystemLevel(-1.0f);
   subscriber->setTesseraMixCueId(2);
   EXPECT_EQ(module.mixer.sent.size(), 2u);
}

TEST_F(ChannelSubscriberTest, WithoutAModuleSettersGoToTheDummyGateway)
{
   // The fixture's module exists but is never announced to the client, so its `sent` list must
   // stay empty.
   subscriber = std::make_unique<RecordingChannelSubscriber>(client, "Control Pane");
   subscriber->setTesseraSpread(0.4f);
   subscriber->setTesseraSystemLevel(-1.0f);
   subscriber->setTesseraMixCueId(3); // not held: the dummy gateway is never connected
   EXPECT_TRUE(module.mixer.sent.empty());
   EXPECT_TRUE(subscriber->getBufferedUpdates().empty());
   EXPECT_EQ(log.count(PluginLog::Level::info, "Snapshot recall of cue 3 for Control Pane not sent"), 1);
}

// ---- snapshot recalls while the link is down ----

class RecallBufferTest : public ChannelSubscriberTest
{
protected:
   // The link must have been up once before it drops, because recalls are held only after a first
   // connection. Connecting first and clearing the flag afterwards gives that state.
   void SetUp() override
   {
      connectedSubscriber(3);
      // The lambda reads `now` at each call, so a test moves time just by changing the member.
      subscriber->setMonotonicClock([this] { return now; });
      module.mixer.connected = false;
   }

   // The order matters: the report makes the subscriber look at the link and the clock, so both
   // must be set before it. With the flag still false it would count as a disconnection report.
   void reconnectAfter(std::int64_t millis)
   {
      now += millis;
      module.mixer.connected = true;
      subscriber->MixerGatewayConnectionStateChanged();
   }

   std::int64_t now = 1000000;
};

TEST_F(RecallBufferTest, LatestRecallIsSentOnceWhenTheLinkReturnsInTime)
{
   struct Case
   {
      std::int64_t after;
      bool sent;
   };
   // The limit is 10000 ms inclusive, counted from the latest recall. In the second row the link
   // returns 12000 ms after cue 5 but 10000 ms after cue 7, so cue 7 is still sent; one
   // millisecond more and it is dropped.
   for (const Case& c : {Case{3000, true}, Case{10000, true}, Case{10001, false}, Case{10500, false}})
   {
      SCOPED_TRACE(c.after);
      // The row before left the link up, so it has to be dropped again.
      module.mixer.connected = false;
      module.mixer.sent.clear();
      subscriber->setTesseraMixCueId(5);
      now += 2000;
      subscriber->setTesseraMixCueId(7); // replaces the value and restarts the wait
      ASSERT_EQ(subscriber->getBufferedUpdates().size(), 1u);
      EXPECT_TRUE(module.mixer.sent.empty());

      reconnectAfter(c.after);
      EXPECT_TRUE(subscriber->getBufferedUpdates().empty());
      ASSERT_EQ(module.mixer.sent.size(), c.sent ? 1u : 0u);
      if (c.sent)
      {
         EXPECT_TRUE(module.mixer.sent[0].value == i32(7));
      }

      subscriber->MixerGatewayConnectionStateChanged(); // a second report sends nothing again
      EXPECT_EQ(module.mixer.sent.size(), c.sent ? 1u : 0u);
   }
}

TEST_F(RecallBufferTest, RecallsGoInTheOrderOfFirstBuffering)
{
   subscriber->setTesseraSystemCueId(1);
   subscriber->setTesseraMixCueId(2);
   subscriber->setTesseraChannelCueId(3);
   // The second system cue replaces the value 1 in place. It keeps the first position, so 4 goes
   // out ahead of the mix and channel cues.
   subscriber->setTesseraSystemCueId(4);
   reconnectAfter(100);
   std::vector<ControlPointAddress> sentTo;
   for (const auto& s : module.mixer.sent) sentTo.push_back(s.address);
   EXPECT_EQ(sentTo, (std::vector<ControlPointAddress>{cueListPlayer(1), cueListPlayer(2), cueListPlayer(3)}));
   EXPECT_TRUE(module.mixer.sent[0].value == i32(4));
}

TEST_F(RecallBufferTest, DisconnectionReportKeepsTheBuffer)
{
   subscriber->setTesseraMixCueId(5);
   subscriber->MixerGatewayConnectionStateChanged(); // still disconnected
   EXPECT_EQ(subscriber->getBufferedUpdates().size(), 1u);
   EXPECT_TRUE(module.mixer.sent.empty());
}

TEST_F(RecallBufferTest, RecallsMadeForOneConnectionNeverReachAnother)
{
   subscriber->setTesseraMixCueId(5);
   // Announcing a different module empties the buffer at once, before any report on the link.
   FakeConnectionModule other;
   client.announce(other);
   EXPECT_TRUE(subscriber->getBufferedUpdates().empty());

   // 100 ms is well inside the limit, so age cannot be why nothing is sent.
   now += 100;
   subscriber->MixerGatewayConnectionStateChanged(); // the new gateway is connected
   EXPECT_TRUE(other.mixer.sent.empty());
   // The subscriber is registered with the gateways of `other`, a local, and so has to go first.
   subscriber.reset();
}

TEST_F(RecallBufferTest, RecallsBeforeTheFirstConnectionAreNotHeld)
{
   // A connection being made (a reopened session's, whose host brings back its saved values meanwhile): nothing is
   // held for the link's first coming up, whoever announced the module and whenever; after that, a drop holds again.
   FakeConnectionModule connecting;
   // Cleared before the announcement, so that the subscriber never sees this link up.
   connecting.mixer.connected = false;
   client.announce(connecting);
   subscriber->setTesseraMixCueId(5);
   subscriber->setTesseraSystemCueId(6);
   EXPECT_TRUE(subscriber->getBufferedUpdates().empty());
   connecting.mixer.connected = true;
   subscriber->MixerGatewayConnectionStateChanged();
   EXPECT_TRUE(connecting.mixer.sent.empty());

   // The link has now been up once, so from this drop on a recall is held.
   connecting.mixer.connected = false;
   subscriber->MixerGatewayConnectionStateChanged();
   subscriber->setTesseraMixCueId(7);
   EXPECT_EQ(subscriber->getBufferedUpdates().size(), 1u);
   connecting.mixer.connected = true;
   now += 100;
   subscriber->MixerGatewayConnectionStateChanged();
   ASSERT_EQ(connecting.mixer.sent.size(), 1u);
   EXPECT_TRUE(connecting.mixer.sent[0].value == i32(7));
   subscriber.reset();
}

TEST_F(RecallBufferTest, AnnouncingTheSameModuleAgainKeepsTheBuffer)
{
   subscriber->setTesseraMixCueId(5);
   // The same module is no new connection, so the recall stays and goes out on reconnecting.
   client.announce(module);
   EXPECT_EQ(subscriber->getBufferedUpdates().size(), 1u);
   reconnectAfter(100);
   EXPECT_EQ(module.mixer.sent.size(), 1u);
}
