// The channel's main road against the simulated system's show, in a private network: the position arrives
// computed from the row's time base, a position set reaches the system as a held time base, crossfade sets reach
// the companion address, a fade the system publishes arrives as moving values, and a played trajectory moves the
// position.
#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "corvid/system/SetupSystem.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "simsystem/SimPlayback.h"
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
          client.connectWithSystemName("Show");
          c.Expect(loop.pumpUntil([&] { return client.isConnected(); }, 15000), "both links connect");

          // The show holds channel 1 at (-0.5, 0.5): only its time base says so.
          c.Expect(loop.pumpUntil([&] { return subscriber.hasEvent("position -0.5 0.5"); }, 15000),
                   "the held point arrives as the position");
          c.Expect(loop.pumpUntil([&] { return subscriber.hasEvent("crossfade -0.25"); }, 15000),
                   "the crossfade arrives from its companion");

          subscriber.setTesseraPosition(0.25f, 0.75f);
          c.Expect(loop.pumpUntil(
                       [&]
                       {
                          const qorvcommon::TrajectoryPlaybackTimeBase* tb = stored(timeBase0).GetValueTPTB()();
                          corvid::Point p;
                          return (tb) && tb->GetExplicitPoint(p).IsOK() && (p == corvid::Point(0.25f, 0.75f));
                       }),
                   "a position set reaches the system as a held time base");
          c.Expect(stored(position0).GetValuePoint() != corvid::Point(0.25f, 0.75f),
                   "nothing is written to the position itself");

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

          // Played, the trajectory moves the position.
          const size_t beforePlay = subscriber.events.size();
          subscriber.setTesseraTrajectoryStatus(TrajectoryStatus::playing());
          c.Expect(loop.pumpUntil([&] { return countPrefix(subscriber, "position ", beforePlay) >= 5; }, 10000),
                   "the position moves along the trajectory");
          std::set<std::string> distinct(subscriber.events.begin() + static_cast<long>(beforePlay),
                                         subscriber.events.end());
          c.Expect(distinct.size() >= 3, "through different points");
       });
}
