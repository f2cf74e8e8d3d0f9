// Holders of the shared Tessera and trajectory watchers: sharing through the control-point hub's tables, the
// holder protocol, the abandonment stamps and the hub's delayed sweep.
#include <gtest/gtest.h>

#include "TesseraTestMaps.h"
#include "TrajectoryTestNodes.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/watchers/TesseraWatcherHolder.h"
#include "support/HubTestSupport.h"
#include "support/LogCapture.h"
#include "support/RecordingAutomationGateway.h"

using namespace trajectory_test;
using qorvcommon_test::RecordingAutomationGateway;

namespace
{

// Exercises watcher sharing end to end: holders ask for an id, the hub's tables hand out one
// watcher per id, and the recording gateway both counts subscriptions and plays back deliveries. A
// delivery goes into a watcher, which then calls its holders, and these write their names to the
// fixture's journal. A watcher that loses its last holder gets a time stamp and stays in the table
// until an operation batch finds it too old, so the timing tests move the hub's clock with
// BatchAt. Without a table, each holder owns its watcher alone.
class JournalTesseraHolder : public TesseraWatcherHolder
{
public:
   // The journal is kept by reference and must outlive the holder. The fixture owns it, and the
   // holders are locals of the test bodies.
   JournalTesseraHolder(std::vector<std::string>& journal, std::string name, IAutomationUpdateGateway* gateway,
                        SharedWatcherTable* table)
       : TesseraWatcherHolder(gateway, table), _journal(journal), _name(std::move(name))
   {
   }
   // One entry is added per call, so the journal shows both the order of the holders and how often
   // each was told.
   void WatchedTesseraChanged() override { _journal.push_back(_name); }

private:
   std::vector<std::string>& _journal;
   std::string _name;
};

/** A connected hub whose clock runs with GetRunTime64() plus what the test adds, and an automation gateway. */
class WatcherHolders : public testing::Test
{
protected:
   void SetUp() override
   {
      start = GetRunTime64();
      // The clock must be set before connecting, because connecting already runs a sweep that
      // reads it.
      hub()->now = start;
      hub()->GatewayConnected(); // sweeps once, at the start
   }
   // Runs after the test body's local holders are gone, so the hub shuts down with no holder left
   // on its watchers.
   void TearDown() override { hub()->GatewayShutdown(); }

   /** One operation batch of the hub at the given number of microseconds after the start. */
   void BatchAt(uint64 micros)
   {
      // The time counts from the start, not from the previous batch, and is set first so that the
      // batch sees it: 1500000 means 1.5 s after the start.
      hub()->now = start + micros;
      hub()->BeginGatewayOperationBatch(nullptr);
      hub()->EndGatewayOperationBatch(nullptr);
   }

   uint64 start = 0;
   // Declared before the hub and so destroyed after it: a watcher that the hub still keeps can
   // unregister from this gateway as it is destroyed.
   RecordingAutomationGateway gw;
   Ref<hub_test::UpstreamRecorder> up{newnothrow hub_test::UpstreamRecorder};
   Ref<hub_test::TestHub> hub{newnothrow hub_test::TestHub(Ref<IControlPointValueUpdateGateway>(up))};
   std::vector<std::string> journal;
};

} // namespace

TEST_F(WatcherHolders, HoldersOfOneIdShareOneWatcherAndAreToldInTheOrderTheyCame)
{
   JournalTrajectoryHolder a(journal, "a", &gw, &hub()->GetTrajectoryWatchers());
   JournalTrajectoryHolder b(journal, "b", &gw, &hub()->GetTrajectoryWatchers());
   // b joins first although a was constructed first, so the journal can tell joining order from
   // construction order.
   b.SetTrajectoryID(7);
   a.SetTrajectoryID(7);
   ASSERT_NE(a.GetTrajectoryWatcher(), nullptr);
   EXPECT_EQ(a.GetTrajectoryWatcher(), b.GetTrajectoryWatcher());
   EXPECT_EQ(a.GetTrajectoryID(), 7);
   EXPECT_EQ(gw.Count("AddAutomationSubscription"), 2u); // one watcher's two subscriptions
   EXPECT_EQ(hub()->GetTrajectoryWatchers().GetNumItems(), 1u);
   EXPECT_TRUE(journal.empty()); // taking a watcher tells nobody

   gw.DeliverBatch(a.GetTrajectoryWatcher(), {{TrajectoryNodePath(7, 1), NodeArchive({})}});
   EXPECT_EQ(journal, (std::vector<std::string>{"b", "a"}));

   JournalTesseraHolder m(journal, "m", &gw, &hub()->GetTesseraWatchers());
   JournalTesseraHolder n(journal, "n", &gw, &hub()->GetTesseraWatchers());
   m.SetTesseraID(3);
   n.SetTesseraID(3);
   EXPECT_EQ(m.GetTesseraWatcher(), n.GetTesseraWatcher());
   // The trajectory watcher's two plus three for the one tessera watcher; the second holder, n,
   // adds none.
   EXPECT_EQ(gw.Count("AddAutomationSubscription"), 5u);
   journal.clear();
   gw.DeliverBatch(m.GetTesseraWatcher(), {{tessera_test::NodePath(3, 1), tessera_test::Speaker(0, 0, 0)}});
   // The batch and the pong together tell each holder once, not twice.
   gw.DeliverPong(m.GetTesseraWatcher(), "tq_dld");
   EXPECT_EQ(journal, (std::vector<std::string>{"m", "n"}));
}

TEST_F(WatcherHolders, TheSameIdAgainDoesNothingAndANegativeIdHoldsNothing)
{
   JournalTrajectoryHolder a(journal, "a", &gw, &hub()->GetTrajectoryWatchers());
   a.SetTrajectoryID(-1);
   EXPECT_EQ(a.GetTrajectoryWatcher(), nullptr);
   EXPECT_EQ(a.GetTrajectoryID(), -1);
   EXPECT_EQ(gw.Count("AddAutomationSubscription"), 0u);

   a.SetTrajectoryID(4);
   RefCountableTrajectoryWatcher* w = a.GetTrajectoryWatcher();
   ASSERT_NE(w, nullptr);
   EXPECT_EQ(w->GetAbandonedSinceTime(), WATCHER_HELD);
   // Had the repeated id made the holder leave and join again, this made-up stamp would have been
   // replaced.
   w->SetAbandonedSinceTime(12345); // a stamp that the no-op must leave alone
   a.SetTrajectoryID(4);
   EXPECT_EQ(a.GetTrajectoryWatcher(), w);
   EXPECT_EQ(w->GetAbandonedSinceTime(), 12345u);
   EXPECT_EQ(w->holders.GetNumItems(), 1u);

   // w is a raw pointer. This reference keeps the watcher alive for the checks below, whatever the
   // table does with it.
   const Ref<SharedWatcher> kept = *hub()->GetTrajectoryWatchers().Get(4);
   // Any negative id counts as none, not just -1: the holder leaves its watcher and takes no
   // other.
   a.SetTrajectoryID(-9);
   EXPECT_EQ(a.GetTrajectoryWatcher(), nullptr);
   EXPECT_TRUE(w->holders.IsEmpty());
   EXPECT_GE(w->GetAbandonedSinceTime(), start); // stamped when the last holder left
   EXPECT_LE(w->GetAbandonedSinceTime(), GetRunTime64());
   EXPECT_TRUE(hub()->GetTrajectoryWatchers().ContainsKey(4)); // kept for a while
}

TEST_F(WatcherHolders, AWatcherTakenBackWithinTwoSecondsKeepsItsDataLaterItIsANewOne)
{
   JournalTesseraHolder h(journal, "h", &gw, &hub()->GetTesseraWatchers());
   h.SetTesseraID(3);
   RefCountableTesseraWatcher* map3 = h.GetTesseraWatcher();
   gw.DeliverBatch(map3, {{tessera_test::NodePath(3, 1), tessera_test::Speaker(0, 0, 0)}});
   gw.DeliverPong(map3, "tq_dld");
   ASSERT_TRUE(map3->downloaded);

   h.SetTesseraID(4);
   EXPECT_NE(map3->GetAbandonedSinceTime(), WATCHER_HELD);
   // The stamp was taken after the start, so at this batch watcher 3 is less than 1.5 s old and
   // must stay.
   BatchAt(1500000);
   h.SetTesseraID(3);
   EXPECT_EQ(h.GetTesseraWatcher(), map3);
   EXPECT_TRUE(map3->downloaded);
   EXPECT_EQ(map3->nodes.GetNumItems(), 1u);
   EXPECT_EQ(map3->GetAbandonedSinceTime(), WATCHER_HELD);
   // Six by now: three each for watchers 3 and 4. Going back to 3 added none.
   const size_t subscriptions = gw.Count("AddAutomationSubscription");

   // Held watchers survive every sweep; an abandoned one goes once it is more than two seconds old.
   const uint64 left = GetRunTime64();
   h.SetTesseraID(4);
   const uint64 sinceStart = left - start;
   // Small steps let the hub sweep at whatever moment it is due. By the last one, 3.1 s after
   // leaving, watcher 3 is well past two seconds.
   for (uint64 t = 1000000; t <= 3100000; t += 100000) BatchAt(sinceStart + t);
   EXPECT_FALSE(hub()->GetTesseraWatchers().ContainsKey(3));
   EXPECT_TRUE(hub()->GetTesseraWatchers().ContainsKey(4));
   h.SetTesseraID(3);
   EXPECT_TRUE(h.GetTesseraWatcher()->nodes.IsEmpty()); // a new, empty watcher...
   EXPECT_FALSE(h.GetTesseraWatcher()->downloaded);
   // Watcher 4 was still in the table when it was taken back, so the three new subscriptions all
   // belong to the new watcher 3, which makes nine.
   EXPECT_EQ(gw.Count("AddAutomationSubscription"), subscriptions + 3); // ...that subscribes again
}

TEST_F(WatcherHolders, AHolderWithoutATableKeepsAPrivateWatcher)
{
   JournalTrajectoryHolder a(journal, "a", &gw, nullptr);
   JournalTrajectoryHolder b(journal, "b", &gw, nullptr);
   a.SetTrajectoryID(2);
   b.SetTrajectoryID(2);
   ASSERT_NE(a.GetTrajectoryWatcher(), nullptr);
   EXPECT_NE(a.GetTrajectoryWatcher(), b.GetTrajectoryWatcher());
   // Two for each private watcher; nothing is shared although the ids are equal.
   EXPECT_EQ(gw.Count("AddAutomationSubscription"), 4u);

   // Leaving a private watcher destroys it (it unregisters), even from inside the watcher's own call.
   a.onChange = [&a] { a.SetTrajectoryID(3); };
   // Taken before the delivery, because afterwards the holder has moved on to another watcher.
   // From then on the pointer serves only as a key for the lookup.
   TrajectoryWatcher* old = a.GetTrajectoryWatcher();
   gw.DeliverBatch(old, {{TrajectoryNodePath(2, 1), NodeArchive({})}});
   EXPECT_EQ(a.GetTrajectoryID(), 3);
   EXPECT_FALSE(gw.IsInTable(old));
}

TEST_F(WatcherHolders, WithoutAnAutomationGatewayTheWatcherSubscribesToTheDummyOne)
{
   // Must exist before the id is set, since the failed subscriptions are logged at that moment.
   LogCapture log;
   JournalTrajectoryHolder a(journal, "a", nullptr, &hub()->GetTrajectoryWatchers());
   a.SetTrajectoryID(6);
   ASSERT_NE(a.GetTrajectoryWatcher(), nullptr);
   EXPECT_EQ(a.GetTrajectoryWatcher()->GetAutomationGateway(), GetDummyAutomationGateway());
   EXPECT_TRUE(log.Contains("TrajectoryWatcher could not subscribe to index of trajectory #6! [Unimplemented]"));
   EXPECT_TRUE(log.Contains("TrajectoryWatcher could not subscribe to contents of trajectory #6! [Unimplemented]"));
   EXPECT_TRUE(a.GetTrajectoryWatcher()->nodes.IsEmpty());
}

TEST_F(WatcherHolders, TheTrisetNameWithoutAWatcherIsNoneAndLeavesTheHint)
{
   JournalTesseraHolder h(journal, "h", &gw, &hub()->GetTesseraWatchers());
   // An arbitrary value that differs from the triset's number 5, so a lookup that writes the hint
   // shows.
   int32 hint = 17;
   EXPECT_EQ(h.GetTrisetNameForPosition(Point(0.2f, 0.2f), 1, hint), "none");
   EXPECT_EQ(hint, 17);

   h.SetTesseraID(3);
   // The point (0.2, 0.2) lies inside the triangle (0, 0), (1, 0), (0, 1), as 0.2 + 0.2 is below
   // 1. No pong is delivered: the lookup works from the nodes alone.
   gw.DeliverBatch(h.GetTesseraWatcher(), {{tessera_test::NodePath(3, 1), tessera_test::Speaker(0, 0, 0)},
                                           {tessera_test::NodePath(3, 2), tessera_test::Speaker(1, 0, 1)},
                                           {tessera_test::NodePath(3, 3), tessera_test::Speaker(0, 1, 2)},
                                           {tessera_test::SetPath(3, 5), tessera_test::Triset(1, 2, 3, "front")}});
   EXPECT_EQ(h.GetTrisetNameForPosition(Point(0.2f, 0.2f), 1, hint), "front");
   EXPECT_EQ(hint, 5);
}

TEST_F(WatcherHolders, ADestroyedHolderLeavesItsWatcherAndUnregisters)
{
   // Declared outside the block so that the watcher can still be examined once its holder is
   // destroyed.
   Ref<SharedWatcher> kept;
   {
      JournalTrajectoryHolder a(journal, "a", &gw, &hub()->GetTrajectoryWatchers());
      a.SetTrajectoryID(1);
      kept = *hub()->GetTrajectoryWatchers().Get(1);
      EXPECT_TRUE(gw.Holds(&a));
   }
   EXPECT_NE(kept()->GetAbandonedSinceTime(), WATCHER_HELD);
   // The table stores the common base type, so the list of holders is reached through a cast.
   EXPECT_TRUE(dynamic_cast<RefCountableTrajectoryWatcher*>(kept())->holders.IsEmpty());
   EXPECT_EQ(gw.subscribers.size(), 1u); // the watcher only
}
