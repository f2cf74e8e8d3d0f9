// The watchers against the simulated system in a private network: its trajectory and its deck reach their
// watchers through a real connection's gateways.
#include <gtest/gtest.h>

#include "../glue/ConnectionTestSupport.h"
#include "TrajectoryTestNodes.h"
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/glue/CompleteCoreConnectionGateways.h"
#include "qorvcommon/settings/CorePortDelta.h"
#include "qorvcommon/watchers/ReelbankDeckWatcherHolder.h"
#include "simsystem/SimSampleDeck.h"
#include "simsystem/SimSampleTrajectory.h"
#include "support/PrivateNetwork.h"
#include "support/SimSystemFixture.h"

using namespace trajectory_test;
using connection_test::PumpUntil;
using corvid_test::Checks;
using corvid_test::SimSystemFixture;

namespace
{

// Runs a whole round trip inside one private network: a simulated system starts in this process, a
// connection module is built with its gateways, and two holders ask for a trajectory and a deck
// before the module starts. Pumping the socket mechanism then lets the data come in, and the
// watchers' own queries are checked against the sample content. Failures are recorded in the
// Checks object, and the lambda returns early where later steps could not go on.
constexpr int16 DELTA = 173;

class CountingTrajectoryHolder : public TrajectoryWatcherHolder
{
public:
   using TrajectoryWatcherHolder::TrajectoryWatcherHolder;
   // Runs while the mechanism is pumped. The test only needs the count to be above zero, not an
   // exact number.
   void WatchedTrajectoryChanged() override { changes++; }
   int changes = 0;
};

class CountingDeckHolder : public ReelbankDeckWatcherHolder
{
public:
   using ReelbankDeckWatcherHolder::ReelbankDeckWatcherHolder;
   void WatchedReelbankDeckChanged() override { changes++; }
   int changes = 0;
};

} // namespace

TEST(WatcherSystemTest, TheSystemsTrajectoryAndDeckReachTheirWatchers)
{
   RUN_IN_PRIVATE_NETWORK(
       [](Checks& c)
       {
          // The same delta goes into the system's configuration below; the two must agree for the
          // connection to find the system.
          SetCorePortDelta(DELTA);
          SimSystemFixture sim;
          if (sim.StartInProcess(corvid_test::PrivateNetworkSystemConfig("Orbit", DELTA, 0x00030000, 0, 77)).IsError())
             return c.Expect(false, "simulated system starts");

          // Order of declaration matters here: the holders go first on the way out, then the
          // module, then the mechanism it points to.
          SocketCallbackMechanism mechanism;
          CoreConnectionModule module(&mechanism, IPAddressAndPortKey(String("[::1]:196608"), 0, false),
                                      &MakeCompleteCoreConnectionGateways);
          // The watcher tables belong to the concrete hub class, so the module's mixer gateway has
          // to be cast to it.
          auto* hub = dynamic_cast<BasicControlPointValueUpdateGateway*>(module.GetMixerGateway());
          if (hub == nullptr) return c.Expect(false, "the connection's hub");
          CountingTrajectoryHolder holder(module.GetAutomationGateway(), &hub->GetTrajectoryWatchers());
          holder.SetTrajectoryID(simsystem::SIM_TRAJECTORY_ID);
          CountingDeckHolder deckHolder(&hub->GetReelbankDeckWatchers());
          deckHolder.SetReelbankDeckID(simsystem::SIM_DECK_UNIT, simsystem::SIM_DECK_NUMBER, hub);
          // The ids are set before this call, so the test also covers subscriptions made before
          // the connection is up.
          c.Expect(module.Start().IsOK(), "start");

          const TrajectoryWatcher* w = holder.GetTrajectoryWatcher();
          if (w == nullptr) return c.Expect(false, "a watcher");
          c.Expect(
              PumpUntil(
                  mechanism, [&] { return (w->nodeOrder.GetNumItems() == 3) && (w->nodes.GetNumItems() == 3); }, 10000),
              "the trajectory's three nodes and its index arrive");
          c.Expect(holder.changes > 0, "the holder is told");
          c.Expect(TableMs(*w, 0) == std::vector<uint64>({0, 3000, 6000}), "free-running start times");
          c.Expect(TableMs(*w, 1) == std::vector<uint64>({0, 3000, 6000}), "time-code start times");

          Point p;
          // A copy: the queries below update this variable and leave the holder's own hint alone.
          int32 hint = holder.lookupHint;
          // The start times are 0 and 3 s, so plain interpolation between them would give two
          // thirds at 2 s, not one half. The exact comparison works because -0.5 has an exact
          // binary form.
          c.Expect(w->GetPositionAtNanosecondOffset(0, 2 * SEC, 20 * SEC, p, hint).IsOK() && (p == Point(0, -0.5f)),
                   "half way from the first node to the second at 2 s");
          // A start value outside the expected result, so a query that writes nothing cannot pass.
          // 4500 ms is half way between 3000 and 6000.
          float32 spread = -1;
          c.Expect(w->GetParameterAtNanosecondOffset(0, TRAJECTORY_PARAMETER_SPREAD, 4500 * MS, 20 * SEC, spread, hint)
                           .IsOK() &&
                       (spread == 0.75f),
                   "the spread half way from the second node to the third");
          Queue<String> commands;
          int32 from = 0, to = 0;
          // The range from 5 s to 7 s takes in the third node's start at 6 s and the return to the
          // beginning, hence "end" before "start".
          c.Expect(w->GetTextCommandsInRange(0, 1, 5 * SEC, 7 * SEC, 20 * SEC, commands, from, to).IsOK() &&
                       (commands.GetNumItems() == 2) && (commands[0] == "end") && (commands[1] == "start"),
                   "the commands passed over the loop's end");

          // The deck arrives compressed and is read whole.
          const ReelbankDeckWatcher* deck = deckHolder.GetReelbankDeckWatcher();
          if (deck == nullptr) return c.Expect(false, "a deck watcher");
          // The first wait looked at the trajectory only, so the deck needs its own.
          c.Expect(PumpUntil(
                       mechanism, [&] { return deck->deckDataValid; }, 10000),
                   "the deck's value arrives");
          c.Expect(deckHolder.changes > 0, "the deck's holder is told");
          const Ref<ReelbankDeckEntry> loop = deck->deckData.GetEntry(1);
          // The null test must stand before the file name is read, since the entry is missing if
          // the deck never arrived.
          c.Expect((deck->deckData.GetTrim() == -6.0f) && (deck->deckData.GetEntries().GetNumItems() == 2) &&
                       (loop() != nullptr) && (loop()->GetFileName() == "loop.wav"),
                   "the deck's trim and entries");
       });
}
