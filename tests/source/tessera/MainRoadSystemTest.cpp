// The channel's main road against the simulated system's show, in a private network: the position arrives
// computed from the row's time base, a position set reaches the system as a held time base and comes back clamped
// to the row's box (in the plug-in's units), crossfade sets reach the companion address, a fade the system
// publishes arrives as moving values, and a played trajectory moves the position as far as the pad shows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "corvid/system/SetupSystem.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "simsystem/SimPlayback.h"
#include "simsystem/SimShow.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/RecordingChannelSubscriber.h"
#include "support/PrivateNetwork.h"
#include "support/SimSystemFixture.h"
#include "tessera/TesseraClient.h"

using corvid_test::Checks;
using corvid_test::SimSystemFixture;
using qorvcommon::ControlPointAddress;
using qorvcommon::ControlPointValue;

namespace
{

constexpr corvid::int16 mainRoadPortDelta = 187;
const ControlPointAddress timeBase0(0x80AA, 0x8025, 0x8034, 0);
const ControlPointAddress crossfadeCompanion0(0x8034, 0x80AA, 0x8025, 0x801D, 0);
const ControlPointAddress position0(0x80AA, 0x8035, 0);

size_t countPrefix(const RecordingChannelSubscriber& s, const std::string& prefix, size_t from = 0)
{
   return static_cast<size_t>(std::count_if(s.events.begin() + static_cast<long>(std::min(from, s.events.size())),
                                            s.events.end(),
                                            [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
}

/** The event line of a position, as the subscriber records it. */
std::string positionEvent(float x, float y)
{
   return "position " + juce::String(x).toStdString() + " " + juce::String(y).toStdString();
}

/** How far the recorded positions from the event `from` on spread, on the axis that spreads most. */
float positionSpread(const RecordingChannelSubscriber& s, size_t from)
{
   float low[2] = {HUGE_VALF, HUGE_VALF}, high[2] = {-HUGE_VALF, -HUGE_VALF};
   for (size_t i = from; i < s.events.size(); ++i)
   {
      float p[2];
      if (std::sscanf(s.events[i].c_str(), "position %f %f", &p[0], &p[1]) != 2) continue;
      for (int axis = 0; axis < 2; ++axis)
      {
         low[axis] = std::min(low[axis], p[axis]);
         high[axis] = std::max(high[axis], p[axis]);
      }
   }
   return std::max({0.0f, high[0] - low[0], high[1] - low[1]});
}

} // namespace

TEST(MainRoadSystemTest, PositionCrossfadeAndPlaybackTravelThroughTheDerivedRecords)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          corvid::CompleteSetupSystem setup;
          qorvcommon::SetCorePortDelta(mainRoadPortDelta);
          SimSystemFixture sim;
          if (sim.StartInProcess(
                     corvid_test::PrivateNetworkSystemConfig("Show", mainRoadPortDelta, 0x00020000, 1, 5150))
                  .IsError())
             return c.Expect(false, "simulated system starts");
          simsystem::SimSystem& sys = *sim.GetSystem();
          auto stored = [&](const ControlPointAddress& a)
          {
             ControlPointValue v;
             (void)sys.RunInLoop([&] { v = sys.GetStore().GetValue(a); });
             return v;
          };

          JuceMessageLoop loop;
          TesseraClient client;
          client.startDiscovery();
          c.Expect(loop.pumpUntil([&] { return client.getKnownSystems().count("Show") == 1; }, 15000),
                   "discovery finds the system");
          RecordingChannelSubscriber subscriber(client, "road");
          subscriber.subscribeToChannel(0);
          RecordingChannelSubscriber pad(client, "pad"); // another view of the channel, as the editor's
          pad.subscribeToChannel(0);
          client.connectWithSystemName("Show");
          c.Expect(loop.pumpUntil([&] { return client.isConnected(); }, 15000), "both links connect");
          // A second instance on the same system computes the position from what the system sends it.
          TesseraClient otherClient;
          otherClient.startDiscovery();
          RecordingChannelSubscriber other(otherClient, "other");
          other.subscribeToChannel(0);
          c.Expect(loop.pumpUntil([&] { return otherClient.getKnownSystems().count("Show") == 1; }, 15000),
                   "the second instance finds the system");
          otherClient.connectWithSystemName("Show");
          c.Expect(loop.pumpUntil([&] { return otherClient.isConnected(); }, 15000), "the second instance connects");

          // The show holds channel 1 at the start of its walk: only its time base says so.
          const float corner = simsystem::SHOW_WALK_CORNER, edge = simsystem::SHOW_BOX_EDGE;
          c.Expect(loop.pumpUntil([&] { return subscriber.hasEvent(positionEvent(-corner, corner)); }, 15000),
                   "the held point arrives as the position");
          c.Expect(loop.pumpUntil([&] { return subscriber.hasEvent("crossfade -0.25"); }, 15000),
                   "the crossfade arrives from its companion");

          // A point well away from the middle (outside the box the show once had, +-2) stays where it was put.
          subscriber.setTesseraPosition(500.0f, -700.0f);
          c.Expect(loop.pumpUntil(
                       [&]
                       {
                          const qorvcommon::TrajectoryPlaybackTimeBase* tb = stored(timeBase0).GetValueTPTB()();
                          corvid::Point p;
                          return (tb) && tb->GetExplicitPoint(p).IsOK() && (p == corvid::Point(500.0f, -700.0f));
                       }),
                   "a position set reaches the system as a held time base");
          c.Expect(loop.pumpUntil([&] { return pad.hasEvent(positionEvent(500.0f, -700.0f)); }, 10000),
                   "the point inside the box reaches the instance's other view as it was set");
          c.Expect(loop.pumpUntil([&] { return other.hasEvent(positionEvent(500.0f, -700.0f)); }, 10000),
                   "and the other instance");
          c.Expect(stored(position0).GetValuePoint() != corvid::Point(500.0f, -700.0f),
                   "nothing is written to the position itself");
          // Beyond the box, the position stops at its edge, not in its middle.
          subscriber.setTesseraPosition(1500.0f, -1200.0f);
          c.Expect(loop.pumpUntil([&] { return other.hasEvent(positionEvent(edge, -edge)); }, 10000),
                   "a point beyond the box is placed on its edge");

          subscriber.setTesseraCrossfade(0.5f);
          c.Expect(loop.pumpUntil([&] { return stored(crossfadeCompanion0).GetValueFloat(0.0f) == 0.5f; }),
                   "a crossfade set reaches its companion address");

          // A fade the system publishes: from -1 to 1 over the next second.
          const size_t before = subscriber.events.size();
          corvid::Ref<qorvcommon::ListValueSet> list(newnothrow qorvcommon::ListValueSet);
          ControlPointValue from, to;
          from.SetValueFloat(-1.0f);
          to.SetValueFloat(1.0f);
          const corvid::int64 now = simsystem::SimPlayback::GetSystemClock();
          from.SetTimeStamp(now + 200000000);
          to.SetTimeStamp(now + 1200000000);
          (void)list()->GetValues().AddTail(from);
          (void)list()->GetValues().AddTail(to);
          ControlPointValue fade;
          fade.SetValueVList(list);
          (void)sys.RunInLoop([&] { (void)sys.GetStore().SetValue(crossfadeCompanion0, fade); });
          c.Expect(loop.pumpUntil([&] { return subscriber.hasEvent("crossfade 1"); }, 10000), "the fade ends at 1");
          c.Expect(countPrefix(subscriber, "crossfade ", before) >= 4, "values in between arrive while it runs");

          // Played, the trajectory moves the position over a good part of the pad (-1000 to 1000), a tenth of it
          // at least.
          const size_t beforePlay = subscriber.events.size();
          subscriber.setTesseraTrajectoryStatus(TrajectoryStatus::playing());
          c.Expect(loop.pumpUntil([&] { return countPrefix(subscriber, "position ", beforePlay) >= 5; }, 10000),
                   "the position moves along the trajectory");
          std::set<std::string> distinct(subscriber.events.begin() + static_cast<long>(beforePlay),
                                         subscriber.events.end());
          c.Expect(distinct.size() >= 3, "through different points");
          c.Expect(loop.pumpUntil([&] { return positionSpread(subscriber, beforePlay) >= 200.0f; }, 10000),
                   "far enough to be seen on the pad");
       });
}
