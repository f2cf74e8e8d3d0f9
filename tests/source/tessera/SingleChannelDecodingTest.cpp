/*
 * Hands a single-channel subscriber control-point values and database entries as a system would
 * send them, and compares the callbacks, touch counts and log lines that result. Events are kept
 * as text in the order of the callbacks, so the comparisons check order as well as content. Ids
 * arrive as control points and names as database entries, and the subscriber joins the two
 * whichever comes first. Touches are counted in the client per subject and channel, from flags in
 * scratch addresses laid out in blocks of 32 channels.
 */
#include <cstdint>
#include <functional>
#include <vector>

#include "source/support/ChannelSubscriberTestSupport.h"
#include "util/LogRate.h"

using namespace channel_test;
using Events = std::vector<std::string>;
using TesseraTouch::Subject;

TEST_F(ChannelSubscriberTest, UpdateBatchGivesTheTypedCallbacks)
{
   connectedSubscriber(3);
   deliver(position(3), point(0.5f, -0.25f));
   deliver(spread(3), f32(0.25f));
   deliver(rate(3), f32(-2.5f));
   deliver(crossfade(3), f32(0.75f));
   deliver(crossfade(3), i32(1)); // wrong kind: ignored
   deliver(trajectoryStatus(3), i32(2));
   deliver(cueListPlayer(1), i32(11));
   deliver(cueListPlayer(2), i32(12));
   deliver(cueListPlayer(3), i32(13));
   deliver(cueListPlayer(0), i32(14));
   deliver(systemLevel(), f32(-6.0f));
   deliver(idA(3), f32(3.0f)); // not an int32: unknown map
   deliver(idB(3), i32(4));

   // Spread 0.25 is reported as 25, a factor of 100, while the other floats pass unchanged. The
   // int32 crossfade and cue list player 0 leave no event. Each map id update reports both ids and
   // then the name of the side that was updated, empty here because no database entry came.
   EXPECT_EQ(subscriber->events, (Events{"position 0.5 -0.25", "spread 25", "rate -2.5", "crossfade 0.75", "status 2",
                                         "systemSnapshot 11", "mixSnapshot 12", "channelSnapshot 13", "level -6",
                                         "ids -1 -1", "nameA ''", "ids -1 4", "nameB ''"}));
   EXPECT_EQ(log.count(PluginLog::Level::warn, "Unknown cuelistplayer id (0)"), 1);
   // Status 2 is the playing state. Side A is inactive because its id ended as -1, side B active
   // with id 4.
   EXPECT_TRUE(subscriber->getTesseraTrajectoryStatus().isPlaying());
   EXPECT_FALSE(subscriber->isTesseraActive(TesseraSingleChannelSubscriber::A));
   EXPECT_TRUE(subscriber->isTesseraActive(TesseraSingleChannelSubscriber::B));
}

TEST_F(ChannelSubscriberTest, DatabaseNamesFollowTheIds)
{
   connectedSubscriber(3);
   subscriber->AutomationEntryUpdated("default/maps/5", namedEntry("Hall"));          // before its id: nothing yet
   subscriber->AutomationEntryUpdated("default/trajectories/7", namedEntry("Orbit")); // prefix test only
   EXPECT_TRUE(subscriber->events.empty());

   deliver(idA(3), i32(5));
   deliver(idB(3), i32(5));
   deliver(trajectoryId(3), i32(7));
   // Each id brings out the name kept since before it arrived. Side A is not told again when B
   // takes the same id 5.
   EXPECT_EQ(subscriber->events, (Events{"ids 5 -1", "nameA 'Hall'", "ids 5 5", "nameB 'Hall'", "trajectoryId 7",
                                         "trajectoryName 'Orbit'"}));

   subscriber->events.clear();
   subscriber->AutomationEntryUpdated("default/maps/5", namedEntry("Stage"));  // A and B share it: A only
   subscriber->AutomationEntryUpdated("default/maps/5", corvid::MessageRef()); // removed node: name kept
   subscriber->AutomationEntryUpdated("default/other/5", namedEntry("Nope"));
   subscriber->AutomationEntryUpdated("default/map", namedEntry("Short"));
   EXPECT_EQ(subscriber->events, (Events{"nameA 'Stage'"}));

   subscriber->AutomationEntryUpdated("default/maps/x", namedEntry("Bad"));
   subscriber->AutomationEntryUpdated("default/maps/-3", namedEntry("Bad"));
   // The counts span the whole test, so default/other/5 and default/map must have been passed over
   // without a parse error as well.
   EXPECT_EQ(log.count(PluginLog::Level::error, "Failed to parse tessera ID from path"), 1);
   EXPECT_EQ(log.count(PluginLog::Level::error, "Invalid tessera ID from path"), 1);
}

TEST_F(ChannelSubscriberTest, LinkDropForgetsIdsAndNamesAndReleasesHeldTouches)
{
   connectedSubscriber(3);
   subscriber->AutomationEntryUpdated("default/maps/3", namedEntry("Hall"));
   subscriber->AutomationEntryUpdated("default/traj/2", namedEntry("Orbit"));
   deliver(idA(3), i32(3));
   deliver(idB(3), i32(4));
   deliver(trajectoryId(3), i32(2));
   deliver(position(3), point(0.1f, 0.2f));
   // Scratch 35 is 32 + 3, the position flag of channel 3, and 67 is 64 + 3, its crossfade flag.
   // 160 is the mix level, counted under channel 0 although the subscriber follows channel 3.
   deliver(scratch(35), flag(true));
   deliver(scratch(67), flag(true));
   deliver(scratch(160), flag(true));
   ASSERT_EQ(client.touchEvents.size(), 3u);
   subscriber->events.clear();

   // The gateway reports an empty value for every subscribed address, then the new connection state.
   module.mixer.connected = false;
   // An empty value on a held flag ends its touch. 99 and 131 were never held, so they must end
   // nothing.
   for (const ControlPointAddress& address :
        {cueListPlayer(2), cueListPlayer(3), cueListPlayer(1), systemLevel(), position(3), idA(3), idB(3), crossfade(3),
         spread(3), rate(3), trajectoryId(3), trajectoryStatus(3), scratch(35), scratch(67), scratch(99), scratch(131),
         scratch(160)})
      deliver(address, ControlPointValue());
   subscriber->MixerGatewayConnectionStateChanged();

   // The ids are dropped one at a time, so B still shows 4 in the first line. The empty position,
   // level and player values give no event.
   EXPECT_EQ(subscriber->events,
             (Events{"ids -1 4", "nameA ''", "ids -1 -1", "nameB ''", "trajectoryId -1", "trajectoryName ''"}));
   // Nobody can release a remote touch over a dead link: the touches end with it, each reported once.
   EXPECT_EQ(client.touchEvents.size(), 6u);
   EXPECT_EQ(client.xy.getTouchCountForChannel(3), 0);
   EXPECT_EQ(client.crossfade.getTouchCountForChannel(3), 0);
   EXPECT_EQ(client.mixLevel.getTouchCountForChannel(0), 0);
   EXPECT_EQ(log.count(PluginLog::Level::info, "MixerGateway for Plugin Parameters disconnected"), 1);
   // The state change that follows the empty values must not release the same touches a second
   // time.
   EXPECT_EQ(log.count(PluginLog::Level::warn, "over released"), 0);
}

TEST_F(ChannelSubscriberTest, TouchFlagsCountOneTouchPerHeldFlag)
{
   connectedSubscriber(3);
   deliver(scratch(35), flag(true));
   deliver(scratch(35), flag(true)); // repeated: still one touch
   EXPECT_EQ(client.xy.getTouchCountForChannel(3), 1);
   deliver(scratch(35), flag(false));
   deliver(scratch(35), flag(false)); // nothing held: nothing happens
   deliver(scratch(99), i32(1));      // not a bool: ignored
   deliver(scratch(7), flag(true));   // no subject owns scratch 0..31

   using Ev = FakeTesseraClient::TouchEvent;
   // Of six deliveries only the first true and the first false count. The int32 on the spread flag
   // and the unowned scratch 7 add no touch.
   EXPECT_EQ(client.touchEvents, (std::vector<Ev>{{true, 3, Subject::XY}, {false, 3, Subject::XY}}));
   EXPECT_EQ(client.xy.getTouchCountForChannel(3), 0);
   EXPECT_EQ(log.count(PluginLog::Level::warn, "Invalid touch subject: INVALID"), 1);
   EXPECT_EQ(log.count(PluginLog::Level::warn, "over released"), 0);
}

TEST_F(ChannelSubscriberTest, ResetReleasesChannelTouchesButKeepsTheMixLevel)
{
   connectedSubscriber(3);
   // 99 and 131 are 96 + 3 and 128 + 3, the spread and rate flags of channel 3.
   deliver(scratch(99), flag(true));
   deliver(scratch(131), flag(true));
   deliver(scratch(160), flag(true));
   // Channel -1 means no channel. Leaving channel 3 ends its touches, whereas the mix level is not
   // tied to a channel and its touch stays at 1.
   subscriber->subscribeToChannel(-1);
   EXPECT_EQ(client.spread.getTouchCountForChannel(3), 0);
   EXPECT_EQ(client.rate.getTouchCountForChannel(3), 0);
   EXPECT_EQ(client.mixLevel.getTouchCountForChannel(0), 1);

   deliver(scratch(35), flag(true)); // a late flag of the channel left behind: no channel to touch
   EXPECT_EQ(client.xy.getTouchCountForChannel(-1), 0);
}

// What the system can cause again and again is a line of a source of its own, at a rate: of 1000 causes over ten
// seconds, the first line goes out at once, then a burst and a few lines a second, each after the line saying how
// many were left out. The sources do not share their rates.
TEST_F(ChannelSubscriberTest, LinesTheSystemCausesPassARatePerSource)
{
   connectedSubscriber(3);
   std::int64_t nowMillis = 1000000;
   // The clock reads a local variable by reference, so the loop below can let ten seconds pass
   // without waiting.
   subscriber->setMonotonicClock([&] { return nowMillis; });
   struct Case
   {
      const char* name;
      std::function<void(int)> cause;
      PluginLog::Level level;
      const char* line;
   };
   const Case cases[] = {
       {"entry paths without an id",
        [&](int) { subscriber->AutomationEntryUpdated("default/maps/x", namedEntry("Hall")); }, PluginLog::Level::error,
        "Failed to parse tessera ID from path"},
       {"entry paths with a negative id",
        [&](int) { subscriber->AutomationEntryUpdated("default/traj/-3", namedEntry("Orbit")); },
        PluginLog::Level::error, "Invalid tessera ID from path"},
       {"a link that comes and goes",
        [&](int i)
        {
           // Even steps drop the link and odd ones bring it back, so each call is a real change,
           // and step 0 drops a link that was up. The expected text is the start that the messages
           // for both directions share.
           module.mixer.connected = (i % 2) != 0;
           subscriber->MixerGatewayConnectionStateChanged();
        },
        PluginLog::Level::info, "MixerGateway for Plugin Parameters"},
       {"cue list players of no snapshot", [&](int) { deliver(cueListPlayer(0), i32(14)); }, PluginLog::Level::warn,
        "Unknown cuelistplayer id (0)"},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      log.clear();
      c.cause(0);
      // The clock has not moved since the last cause of the case before, which had used up its
      // allowance. A rate shared between sources would hold this line back or put a left-out line
      // before it.
      ASSERT_EQ(log.lines().size(), 1u);
      EXPECT_EQ(log.count(c.level, c.line), 1);
      for (int i = 1; i < 1000; ++i)
      {
         // 999 steps of 10 ms make 9990 ms, which with the cause above gives 1000 causes in just
         // under ten seconds.
         nowMillis += 10;
         c.cause(i);
      }
      const int lines = log.count(c.level, c.line);
      const int leftOutLines = log.count(c.level, "like the next left out");
      // 9990 ms hold nine whole seconds, so at one line a second or more at least nine lines
      // follow the burst.
      EXPECT_GE(lines, static_cast<int>(LogRate::burst) + 9);
      // The lines that tell how many were left out count against the allowance too.
      EXPECT_LE(lines + leftOutLines, static_cast<int>(LogRate::burst + LogRate::linesPerSecond * 10));
      // Lines within the burst come alone and each later one follows a left-out line: with a burst
      // of 10, 25 lines would come with 15 of those.
      EXPECT_EQ(leftOutLines, lines - static_cast<int>(LogRate::burst));
      // Nothing but these two kinds of line may appear, so a message at another level or with
      // other text fails here.
      EXPECT_EQ(static_cast<int>(log.lines().size()), lines + leftOutLines);
   }
   module.mixer.connected = true;
}
