// The trajectory watcher: its subscriptions, node and index events, notifications, the two start-time tables, and
// what is read from them (positions, parameters, text commands), with the limits on what a trajectory may hold.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "TrajectoryTestNodes.h"
#include "qorvcommon/util/DatabaseNodePaths.h"
#include "support/LogCapture.h"
#include "support/RecordingAutomationGateway.h"

using namespace trajectory_test;
using qorvcommon_test::RecordingAutomationGateway;

namespace
{

// A 1/2, B 0/3, C 2/1 (wait/move in seconds) at three corners.
const std::vector<NodeSetup> ABC = {{0, 0, 1, 2}, {100, 0, 0, 3}, {100, 100, 2, 1}};

// Counts log events, not matches: an event whose text holds the part twice still adds one. The
// limit tests depend on this to tell one warning from several.
size_t CountLines(const LogCapture& log, const std::string& part)
{
   size_t n = 0;
   for (const auto& e : log.events) n += (e.text.find(part) != std::string::npos) ? 1 : 0;
   return n;
}

} // namespace

TEST(TrajectoryWatcherSubscription, SubscribesToTheIndexThenToTheNodes)
{
   // The gateway is declared outside the inner block so that it outlives the watcher and still
   // holds the call made by the watcher's destructor.
   RecordingAutomationGateway gw;
   {
      TrajectoryWatcher w(5, &gw);
      // An assertion that stops the test, because the lines below index into the recorded calls
      // and would read past the end if one were absent.
      ASSERT_EQ(gw.Names(), (std::vector<std::string>{"RegisterSubscriber", "AddAutomationSubscription",
                                                      "AddAutomationSubscription"}));
      EXPECT_EQ(gw.calls[1].text, "default/traj/5|loudly");
      EXPECT_EQ(gw.calls[2].text, "default/traj/5/*|loudly");
      for (int i = 1; i <= 2; i++)
      {
         // The recorded call keeps the query filter in first and the subscriber in second, both
         // compared by address.
         EXPECT_EQ(gw.calls[i].first, GetEnabledItemsOnlyQueryFilter()());
         EXPECT_EQ(gw.calls[i].second, &w);
      }
   }
   EXPECT_EQ(gw.calls.back().name, "UnregisterSubscriber");
}

TEST(TrajectoryWatcherSubscription, EachFailedSubscriptionIsLoggedWithItsError)
{
   RecordingAutomationGateway gw;
   // The result has to be set, and the log capture started, before the watcher is built, since the
   // constructor already makes both subscriptions.
   gw.result = B_IO_ERROR;
   LogCapture log;
   TrajectoryWatcher w(5, &gw);
   // Two calls show that the contents subscription is still tried after the index subscription has
   // failed.
   EXPECT_EQ(gw.Count("AddAutomationSubscription"), 2u);
   const std::string err = std::string("! [") + B_IO_ERROR() + "]";
   EXPECT_TRUE(log.Contains("TrajectoryWatcher could not subscribe to index of trajectory #5" + err));
   EXPECT_TRUE(log.Contains("TrajectoryWatcher could not subscribe to contents of trajectory #5" + err));
}

TEST(TrajectoryWatcherEntries, NodeNamesGiveIds)
{
   // The number after "I" is read leniently: no digits give 0, trailing text is dropped, and a
   // value out of range stops at the int32 limit. Only a name that does not begin with a capital
   // "I" gives -1, so a leading space or a lower-case letter is enough to lose the id.
   const std::pair<const char*, int32> cases[] = {
       {"I12", 12},
       {"I-3", -3},
       {"I+7", 7},
       {"I", 0},
       {"Ix", 0},
       {"J5", -1},
       {"", -1},
       {" I5", -1},
       {"I5/", 5},
       {"I99999999999", INT32_MAX},
       {"i5", -1},
       {"I07", 7},
       {"I-99999999999", INT32_MIN},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.first);
      EXPECT_EQ(ParseTrajectoryNodeName(c.first), c.second);
   }
}

TEST(TrajectoryWatcherEntries, OnlyChildrenOfTheTrajectoryNodeAreStored)
{
   TrajectoryWatcher w(1, nullptr);
   const MessageRef a = NodeArchive({1, 2, 1, 1});
   // The path of the trajectory itself is one level too short to name a node, so it marks the
   // contents as changed without storing anything or touching the start times.
   w.AutomationEntryUpdated("default/traj/1", a);
   EXPECT_TRUE(w.contentsChanged); // every entry counts as a change
   EXPECT_TRUE(w.nodes.IsEmpty());
   EXPECT_FALSE(w.nanosecondCountsDirty);

   // One level too deep: data below a node must not be taken for the node, so id 4 stays absent.
   w.AutomationEntryUpdated("default/traj/1/I4/x", a);
   EXPECT_TRUE(w.nodes.IsEmpty());

   w.AutomationEntryUpdated("default/traj/1/I4", a);
   // A trailing slash does not count as a further level, so this is still node 5. The next name,
   // "node", has no leading "I" and is stored under -1.
   w.AutomationEntryUpdated("default/traj/1/I5/", a);
   w.AutomationEntryUpdated("default/traj/1/node", a);
   EXPECT_TRUE(w.nodes.ContainsKey(4) && w.nodes.ContainsKey(5) && w.nodes.ContainsKey(-1));
   EXPECT_TRUE(w.nanosecondCountsDirty);
   EXPECT_EQ((*w.nodes.Get(4))()->GetPosition(), Point(1, 2));

   // Both flags are cleared by hand so that the checks below show the effect of the next call
   // alone.
   w.nanosecondCountsDirty = w.contentsChanged = false;
   // An empty reference means that the node was removed. Id 9 was not stored, so no start time can
   // have moved, while the batch still counts as a change; removing the stored id 4 below does
   // make the times stale.
   w.AutomationEntryUpdated("default/traj/1/I9", MessageRef());
   EXPECT_TRUE(w.contentsChanged);
   EXPECT_FALSE(w.nanosecondCountsDirty);
   w.AutomationEntryUpdated("default/traj/1/I4", MessageRef());
   EXPECT_FALSE(w.nodes.ContainsKey(4));
   EXPECT_TRUE(w.nanosecondCountsDirty);
}

TEST(TrajectoryWatcherEntries, OnlyATimingChangeMakesTheStartTimesStale)
{
   const NodeSetup base{1, 1, 1, 2, -1, "x", 0.1f, 0.2f, -3};
   struct Case
   {
      const char* title;
      NodeSetup next;
      bool stale;
   };
   NodeSetup moved = base, split = base, longer = base, pinned = base, other = base;
   moved.x = 9;
   moved.command = "y";
   moved.level = -6;
   // 2 + 1 seconds is the same sum as 1 + 2. A start time depends on the sum of wait and move, so
   // the following nodes stay where they are.
   split.waitSeconds = 2;
   split.moveSeconds = 1;
   longer.moveSeconds = 3;
   pinned.timeCode = 30;
   other.crossfade = 1;
   const Case cases[] = {{"point, command and level", moved, false},
                         {"same sum, other split", split, false},
                         {"longer move", longer, true},
                         {"a time code", pinned, true},
                         {"crossfade", other, false}};
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.title);
      TrajectoryWatcher w(1, nullptr);
      w.AutomationEntryUpdated("default/traj/1/I1", NodeArchive(base));
      // Kept only to compare addresses. The old node may be gone once its entry is replaced, so
      // this pointer must not be dereferenced after the update.
      const CoreTrajectoryNode* before = (*w.nodes.Get(1))();
      // The first store has set the flag, so it must be cleared before the update under test.
      w.nanosecondCountsDirty = false;
      w.AutomationEntryUpdated("default/traj/1/I1", NodeArchive(c.next));
      EXPECT_EQ(w.nanosecondCountsDirty, c.stale);
      EXPECT_NE((*w.nodes.Get(1))(), before); // the stored reference is replaced by the new node
      EXPECT_EQ((*w.nodes.Get(1))()->GetPosition().x(), c.next.x);
   }
}

TEST(TrajectoryWatcherEntries, AnArchiveThatDoesNotReadKeepsTheStoredNode)
{
   TrajectoryWatcher w(1, nullptr);
   w.AutomationEntryUpdated("default/traj/1/I1", NodeArchive({3, 3}));
   LogCapture log;
   w.nanosecondCountsDirty = false;
   // This reference is not empty, so it is no removal, but its message does not restore as a node.
   // The watcher logs the error and leaves both the stored node and the tables alone, where an
   // empty reference would have dropped node 1.
   w.AutomationEntryUpdated("default/traj/1/I1", GetMessageFromPool(0x12345678));
   EXPECT_TRUE(log.Contains("TrajectoryWatcher:  Error storing node #1 of trajectory #1"));
   EXPECT_EQ((*w.nodes.Get(1))()->GetPosition(), Point(3, 3));
   EXPECT_FALSE(w.nanosecondCountsDirty);
}

TEST(TrajectoryWatcherIndex, InsertsRemovesAndClears)
{
   TrajectoryWatcher w(1, nullptr);
   auto order = [&w]
   {
      std::vector<int32> ret;
      for (uint32 i = 0; i < w.nodeOrder.GetNumItems(); i++) ret.push_back(w.nodeOrder[i]);
      return ret;
   };
   w.NodeIndexEntryInserted("", 0, "I1");
   w.NodeIndexEntryInserted("", 1, "I2");
   // Inserting at an occupied position moves the later entries up: 1, 2 becomes 1, 3, 2.
   w.NodeIndexEntryInserted("", 1, "I3");
   EXPECT_EQ(order(), (std::vector<int32>{1, 3, 2}));
   EXPECT_TRUE(w.nanosecondCountsDirty && w.contentsChanged);

   // Ignored: a position beyond the count, a name without "I", a negative id, a removal beyond the count.
   w.nanosecondCountsDirty = w.contentsChanged = false;
   // With three entries, position 3 would append, so 4 is the first position that is refused. For
   // a removal, 3 is already too far, as the last entry is at 2.
   w.NodeIndexEntryInserted("", 4, "I4");
   w.NodeIndexEntryInserted("", 0, "X4");
   w.NodeIndexEntryInserted("", 0, "I-4");
   w.NodeIndexEntryRemoved("", 3, "I1");
   EXPECT_EQ(order(), (std::vector<int32>{1, 3, 2}));
   EXPECT_FALSE(w.nanosecondCountsDirty || w.contentsChanged);

   // A removal goes by position alone. The name matches no entry, yet the entry at 0 goes.
   w.NodeIndexEntryRemoved("", 0, "whatever");
   EXPECT_EQ(order(), (std::vector<int32>{3, 2}));
   EXPECT_TRUE(w.nanosecondCountsDirty && w.contentsChanged);

   w.NodeIndexCleared("");
   EXPECT_TRUE(w.nodeOrder.IsEmpty());
   w.nanosecondCountsDirty = w.contentsChanged = false;
   // Clearing an index that is already empty is not a change, so no holder would be told and no
   // table rebuilt.
   w.NodeIndexCleared("");
   EXPECT_FALSE(w.nanosecondCountsDirty || w.contentsChanged);
}

// Two holders hung on one watcher by hand, both built without a gateway or table of their own. The
// order of the members matters: the journal comes before the holders that keep a reference to it,
// and the watcher comes last, so it is destroyed first while the gateway and the holders it points
// to still exist.
class TrajectoryWatcherBatches : public testing::Test
{
protected:
   RecordingAutomationGateway gw;
   std::vector<std::string> journal;
   JournalTrajectoryHolder first{journal, "first", nullptr, nullptr};
   JournalTrajectoryHolder second{journal, "second", nullptr, nullptr};
   TrajectoryWatcher w{2, &gw};

   void SetUp() override
   {
      // The holder's address is the key and the value carries nothing. The order of these two
      // calls is the order in which the journal expects the names.
      ASSERT_TRUE(w.holders.Put(&first, Void()).IsOK());
      ASSERT_TRUE(w.holders.Put(&second, Void()).IsOK());
   }
};

TEST_F(TrajectoryWatcherBatches, EveryHolderIsToldOncePerBatchThatChangedSomething)
{
   // Two entries in one batch lead to one call per holder, because the entries only set a flag and
   // the end of the batch acts on it and clears it.
   gw.DeliverBatch(&w, {{TrajectoryNodePath(2, 1), NodeArchive({1, 1})}, {"default/traj/2", NodeArchive({})}});
   EXPECT_EQ(journal, (std::vector<std::string>{"first", "second"}));
   EXPECT_FALSE(w.contentsChanged);

   // The flag was cleared by the batch before, so an empty batch tells nobody.
   gw.DeliverBatch(&w, {});
   EXPECT_EQ(journal.size(), 2u);

   // A holder may leave from inside its call; the others are still told.
   first.onChange = [this] { (void)w.holders.Remove(&first); };
   // Outside DeliverBatch the end of the batch has to be signalled by hand, or the change would
   // stay pending and the journal would not grow.
   w.NodeIndexEntryInserted("", 0, "I1");
   w.AutomationUpdateBatchEnding();
   EXPECT_EQ(journal, (std::vector<std::string>{"first", "second", "first", "second"}));
   EXPECT_FALSE(w.holders.ContainsKey(&first));
}

TEST_F(TrajectoryWatcherBatches, AConnectionChangeForgetsEverythingSilently)
{
   Load(w, ABC);
   // Builds both tables, so that there is something for the connection change to empty. The length
   // is the start of the last node: A takes 3 s and B takes 3 s.
   EXPECT_EQ(w.GetTrajectoryLength(0), 6 * SEC);
   // Makes the tables stale again, so that the check of the flag below proves that the connection
   // change resets it.
   w.AutomationEntryUpdated(TrajectoryNodePath(2, 7).c_str(), NodeArchive({}));
   gw.ChangeConnectionState(false);
   EXPECT_TRUE(w.nodes.IsEmpty() && w.nodeOrder.IsEmpty());
   EXPECT_TRUE(w.nanosecondCounts[0].IsEmpty() && w.nanosecondCounts[1].IsEmpty());
   EXPECT_FALSE(w.nanosecondCountsDirty);
   EXPECT_TRUE(w.contentsChanged); // left as it was: the next batch end still tells
   EXPECT_TRUE(journal.empty());
   EXPECT_EQ(w.GetTrajectoryLength(0), 0u);

   gw.ChangeConnectionState(true);
   gw.DeliverBatch(&w, {{TrajectoryNodePath(2, 1), NodeArchive({1, 1})}});
   EXPECT_EQ(journal, (std::vector<std::string>{"first", "second"}));
}

TEST(TrajectoryWatcherStartTimes, FreeRunningAndTimeCodeTables)
{
   struct Case
   {
      const char* title;
      std::vector<NodeSetup> nodes;
      std::vector<uint64> freeRunningMs, timeCodeMs;
   };
   const NodeSetup a{0, 0, 1, 2}, b{0, 0, 0, 3}, c{0, 0, 2, 1}, d{0, 0, 0, 0};
   auto pin = [](NodeSetup n, int32 frames)
   {
      n.timeCode = frames;
      return n;
   };
   // A free-running start is the sum of the waits and moves before it. In the time-code table a
   // pinned node starts at frames / 30 seconds, and the nodes between two pins are scaled to fit.
   // With D at 360 frames, or 12 s, the 9 s before it are stretched by 12/9, so each 3 s span
   // takes 4 s. With B at 30 frames, A is squeezed into 1 s and C follows at 1 + 3 = 4 s.
   const Case cases[] = {
       {"no time codes", {a, b, c}, {0, 3000, 6000}, {0, 3000, 6000}},
       {"B at 90 frames, C at 120", {a, pin(b, 90), pin(c, 120)}, {0, 3000, 6000}, {0, 3000, 4000}},
       {"only B, at 30 frames", {a, pin(b, 30), c}, {0, 3000, 6000}, {0, 1000, 4000}},
       {"only D, at 360 frames: B and C stretched",
        {a, b, c, pin(d, 360)},
        {0, 3000, 6000, 9000},
        {0, 4000, 8000, 12000}},
       {"a pin before the previous one moves to it", {pin(d, 60), pin(a, 30), b}, {0, 0, 3000}, {2000, 2000, 5000}},
       {"nodes of a zero span start at the earlier pin",
        {pin(d, 30), d, d, pin(d, 60)},
        {0, 0, 0, 0},
        {1000, 1000, 1000, 2000}},
       {"empty", {}, {}, {}},
   };
   for (const Case& k : cases)
   {
      SCOPED_TRACE(k.title);
      TrajectoryWatcher w(1, nullptr);
      Load(w, k.nodes);
      EXPECT_EQ(TableMs(w, 0), k.freeRunningMs);
      EXPECT_EQ(TableMs(w, 1), k.timeCodeMs);
      // The length is the last start time, so the wait and move of the last node do not count; an
      // empty table has length 0.
      EXPECT_EQ(w.GetTrajectoryLength(1), k.timeCodeMs.empty() ? 0 : k.timeCodeMs.back() * MS);
   }
}

TEST(TrajectoryWatcherStartTimes, IndexEntriesWithoutANodeTakeNoTime)
{
   TrajectoryWatcher w(1, nullptr);
   Load(w, ABC);
   // The entry without a node gets a start time like the others but adds nothing to the sum, so it
   // and B behind it both start at 3 s.
   w.NodeIndexEntryInserted("", 1, "I9");
   EXPECT_EQ(TableMs(w, 0), (std::vector<uint64>{0, 3000, 3000, 6000}));
   EXPECT_EQ(TableMs(w, 1), (std::vector<uint64>{0, 3000, 3000, 6000}));
   // The stale tables are rebuilt by the query that follows a change, not before.
   w.AutomationEntryUpdated("default/traj/1/I9", NodeArchive({0, 0, 0, 1}));
   // Read straight from the table, which still holds B's old start. The length query below
   // rebuilds it first: A 3 s, the new node 1 s and B 3 s put C at 7 s.
   EXPECT_EQ(w.nanosecondCounts[0][2], 3 * SEC);
   EXPECT_EQ(w.GetTrajectoryLength(0), 7 * SEC);
}

TEST(TrajectoryWatcherStartTimes, HugeDurationsAndTimeCodesNeverWrap)
{
   // A negative wait in the archive reads as a huge unsigned count; the sums stop at the int64 limit.
   TrajectoryWatcher w(1, nullptr);
   // Filled in directly, since NodeSetup takes seconds as a double and could not carry this exact
   // count.
   CoreTrajectoryNode huge;
   huge.SetWaitDurationNanoseconds(UINT64_MAX);
   huge.SetMoveDurationNanoseconds(2 * SEC);
   MessageRef m = GetMessageFromPool();
   ASSERT_TRUE(huge.SaveToArchive(*m()).IsOK());
   w.AutomationEntryUpdated("default/traj/1/I1", m);
   NodeSetup farPin{0, 0, 0, 1};
   // Only -1 stands for no time code; -2 goes through the unsigned field as a real, very late
   // frame.
   farPin.timeCode = -2; // read as 4294967294 frames
   w.AutomationEntryUpdated("default/traj/1/I2", NodeArchive({0, 0, 0, 3}));
   w.AutomationEntryUpdated("default/traj/1/I3", NodeArchive(farPin));
   // Inserting at the current count appends. Node 2 stands in the index twice, which is allowed:
   // the index holds ids, and both places share one node.
   for (const char* name : {"I1", "I2", "I3", "I2"}) w.NodeIndexEntryInserted("", w.nodeOrder.GetNumItems(), name);

   const uint64 top = static_cast<uint64>(INT64_MAX);
   w.EnsureNanosecondCountsUpdated();
   const Queue<uint64>& t0 = w.nanosecondCounts[0];
   ASSERT_EQ(t0.GetNumItems(), 4u);
   EXPECT_EQ(t0[1], top);
   EXPECT_EQ(t0[3], top);
   // The product of about 4.29e18 still fits into 64 bits, so multiplying before dividing loses no
   // precision and does not wrap.
   const uint64 farPinTime = 4294967294ULL * SEC / 30;
   const Queue<uint64>& t1 = w.nanosecondCounts[1];
   EXPECT_EQ(t1[2], farPinTime);
   // The last start is the pin plus the 1 s move of the pinned node, and is not scaled, as no
   // later pin follows.
   EXPECT_EQ(t1[3], farPinTime + SEC);
   // The starts must not decrease, because the search for a position relies on a sorted table. The
   // huge first span has to be squeezed in before the pin without breaking that.
   for (uint32 i = 1; i < 4; i++) EXPECT_LE(t1[i - 1], t1[i]);
}

TEST(TrajectoryWatcherPositions, TheFreeRunningTableLoopsUpToTheLimit)
{
   TrajectoryWatcher w(1, nullptr);
   Load(w, ABC);
   struct Case
   {
      uint32 table;
      double seconds;
      double limitSeconds;
      Point point;
      int32 index;
   };
   const Case cases[] = {
       {0, 0.5, 20, {0, 0}, 0},    // A's wait
       {0, 2, 20, {50, 0}, 0},     // half way from A to B
       {0, 4.5, 20, {100, 50}, 1}, // half way from B to C
       {0, 7, 20, {0, 0}, 0},      // wraps to 1 s
       {0, 21, 20, {100, 100}, 2}, // beyond the limit: the last node
       {0, 6, 20, {0, 0}, 0},      // the loop's end is the next loop's start
       {1, 7, 20, {100, 100}, 2},  // the time-code table does not loop
       {0, 1.5, 0.5, {25, 0}, 0},  // an offset beyond the limit is not wrapped either
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(testing::Message() << "table " << c.table << " at " << c.seconds << " s");
      // The point starts at a value that no case expects, so a call that left it unwritten would
      // fail the check. The index goes in as a search hint and comes out as the node found.
      Point p(-1, -1);
      int32 index = 1;
      ASSERT_TRUE(w.GetPositionAtNanosecondOffset(c.table, static_cast<uint64>(c.seconds * SEC),
                                                  static_cast<uint64>(c.limitSeconds * SEC), p, index)
                      .IsOK());
      EXPECT_EQ(index, c.index);
      EXPECT_FLOAT_EQ(p.x(), c.point.x());
      EXPECT_FLOAT_EQ(p.y(), c.point.y());
   }

   // An offset at the limit is the last nanosecond of the last loop, and the caller's offset is wrapped.
   uint64 offset = 18 * SEC;
   int32 index = 0;
   // 18 s is exactly three loops of 6 s. A plain remainder would give 0 and jump back to A; at the
   // limit the offset becomes 6 s less one nanosecond instead, which lies in B's segment from 3 to
   // 6 s.
   EXPECT_EQ(w.FindPosition(0, offset, 18 * SEC, index), (*w.nodes.Get(2))());
   EXPECT_EQ(offset, 6 * SEC - 1);
   EXPECT_EQ(index, 1);
}

TEST(TrajectoryWatcherPositions, TheSearchLandsOnTheLastOfEqualStartsFromAnyHint)
{
   TrajectoryWatcher w(1, nullptr);
   Load(w, {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 1}, {3, 0, 0, 1}, {4, 0, 0, 0}}); // starts 0, 0, 0, 1, 2 s
   // Of the three nodes that start at 0 the last one wins, as the first two take no time. An
   // offset of 5 s is past the last start at 2 s and stays on the last node.
   const std::pair<uint64, int32> targets[] = {{0, 2}, {SEC / 2, 2}, {SEC, 3}, {SEC + 1, 3}, {5 * SEC, 4}};
   for (const auto& t : targets)
      for (int32 hint : {-7, 0, 1, 2, 3, 4, 99})
      {
         SCOPED_TRACE(testing::Message() << "offset " << t.first << " hint " << hint);
         uint64 offset = t.first;
         int32 index = hint;
         ASSERT_NE(w.FindPosition(1, offset, 0, index), nullptr);
         EXPECT_EQ(index, t.second);
      }

   TrajectoryWatcher empty(2, nullptr);
   uint64 offset = SEC;
   int32 index = 5;
   EXPECT_EQ(empty.FindPosition(0, offset, 0, index), nullptr);
   // Without nodes the index is set back to 0, so that a stale hint is not carried on, while the
   // point further down is left untouched.
   EXPECT_EQ(index, 0);
   Point p(7, 7);
   EXPECT_EQ(empty.GetPositionAtNanosecondOffset(0, SEC, 0, p, index), B_DATA_NOT_FOUND);
   EXPECT_EQ(p, Point(7, 7));
}

TEST(TrajectoryWatcherPositions, AStretchedSegmentKeepsItsWaitAndStretchesItsMove)
{
   TrajectoryWatcher w(1, nullptr);
   // No wait or move is needed here: it is the last node, and its pin at 360 frames, or 12 s,
   // stretches the segments of the three nodes before it from 3 to 4 s.
   NodeSetup d{0, 100};
   d.timeCode = 360;
   Load(w, {ABC[0], ABC[1], ABC[2], d});
   // A's segment runs from 0 to 4 s: it waits 1 s, then moves for 3 s.
   const std::pair<double, float32> cases[] = {{0.5, 0}, {1, 0}, {2.5, 50}, {4, 100}};
   for (const auto& c : cases)
   {
      Point p;
      int32 index = 0;
      ASSERT_TRUE(w.GetPositionAtNanosecondOffset(1, static_cast<uint64>(c.first * SEC), 0, p, index).IsOK());
      EXPECT_FLOAT_EQ(p.x(), c.second) << c.first << " s";
   }
}

TEST(TrajectoryWatcherPositions, MissingNodesAndIndexesAnswerNotFound)
{
   TrajectoryWatcher w(1, nullptr);
   Load(w, ABC);
   // The order is now I1, I8, I2, I3, so B stands at place 2 and C at 3. The lookups below go by
   // place, not by id.
   w.NodeIndexEntryInserted("", 1, "I8"); // no object
   w.EnsureNanosecondCountsUpdated();
   const CoreTrajectoryNode* a = (*w.nodes.Get(1))();
   Point p(7, 7);
   EXPECT_EQ(w.InterpolatePosition(a, 0, SEC, p, 0), B_DATA_NOT_FOUND); // the next node has no object
   EXPECT_EQ(w.InterpolatePosition(a, 0, SEC, p, 4), B_DATA_NOT_FOUND);
   // Adding one to the largest index would wrap to 0, where a node does exist, so this must be
   // refused and not answered with a blend towards node 1.
   EXPECT_EQ(w.InterpolatePosition(a, 0, SEC, p, UINT32_MAX), B_DATA_NOT_FOUND);
   EXPECT_EQ(p, Point(7, 7));
   EXPECT_EQ(w.GetNthTrajectoryNode(1), nullptr);
   EXPECT_EQ(w.GetNthTrajectoryNode(-1), nullptr);
   EXPECT_EQ(w.GetNthTrajectoryNode(2), (*w.nodes.Get(2))());
   EXPECT_EQ(w.GetNodePoint(1, p), B_DATA_NOT_FOUND);
   ASSERT_TRUE(w.GetNodePoint(3, p).IsOK());
   EXPECT_EQ(p, Point(100, 100));
}

TEST(TrajectoryWatcherParameters, CrossfadeAndSpreadFadeLinearlyDuringTheMove)
{
   TrajectoryWatcher w(1, nullptr);
   // The first node waits 1 s and moves for 2 s. At 2 s the fade is half done: crossfade 0 and
   // spread 0.25. At 2.5 s it is three quarters done, so crossfade is -1 + 0.75 * 2 = 0.5. From 3
   // s on the values of the second node hold.
   Load(w, {{0, 0, 1, 2, -1, "", -1, 0, -20}, {0, 0, 0, 0, -1, "", 1, 0.5f, 0}});
   struct Case
   {
      int16 token;
      double seconds;
      float32 value;
   };
   const Case cases[] = {
       {TRAJECTORY_PARAMETER_CROSSFADE, 0.5, -1},   {TRAJECTORY_PARAMETER_CROSSFADE, 2, 0},
       {TRAJECTORY_PARAMETER_CROSSFADE, 2.5, 0.5f}, {TRAJECTORY_PARAMETER_CROSSFADE, 4, 1},
       {TRAJECTORY_PARAMETER_SPREAD, 2, 0.25f},     {TRAJECTORY_PARAMETER_LEVEL, 0.5, -20},
       {TRAJECTORY_PARAMETER_LEVEL, 3, 0},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(testing::Message() << c.token << " at " << c.seconds << " s");
      float32 v = -99;
      int32 index = 0;
      ASSERT_TRUE(
          w.GetParameterAtNanosecondOffset(0, c.token, static_cast<uint64>(c.seconds * SEC), 0, v, index).IsOK());
      EXPECT_FLOAT_EQ(v, c.value);
   }

   // The constant is too large for int16, so the cast makes it negative. The query has to refuse
   // this token both during a move and on the last node, where nothing is blended.
   const int16 position = static_cast<int16>(0x8035);
   float32 v = -99;
   int32 index = 0;
   EXPECT_EQ(w.GetParameterAtNanosecondOffset(0, position, SEC, 0, v, index), B_BAD_ARGUMENT);
   EXPECT_EQ(w.GetParameterAtNanosecondOffset(0, position, 5 * SEC, 0, v, index), B_BAD_ARGUMENT); // the last node
   EXPECT_EQ(w.GetNodeParam(position, 0, v), B_BAD_ARGUMENT);
   EXPECT_EQ(w.GetNodeParam(TRAJECTORY_PARAMETER_SPREAD, 2, v), B_DATA_NOT_FOUND);
   // The failed calls above must leave the caller's value as it was.
   EXPECT_EQ(v, -99);
   ASSERT_TRUE(w.GetNodeParam(TRAJECTORY_PARAMETER_SPREAD, 1, v).IsOK());
   EXPECT_EQ(v, 0.5f);
}

TEST(TrajectoryWatcherParameters, ALevelFadeMovesEvenlyAlongTheFaderNotInDecibels)
{
   // The level fader's law: position = (10^(dB/80) - 10^(-90/80)) / (10^(10/80) - 10^(-90/80)).
   const double lo = std::pow(10.0, -90.0 / 80.0), hi = std::pow(10.0, 10.0 / 80.0);
   // Maps -90 dB to 0 and +10 dB to 1; level below is its inverse. Halfway from -90 to 0 dB the
   // position is half of about 0.735, so 0.3675, and the inverse gives about -21.6 dB.
   auto position = [&](double db) { return (std::pow(10.0, db / 80.0) - lo) / (hi - lo); };
   auto level = [&](double p) { return 80.0 * std::log10((p * (hi - lo)) + lo); };

   TrajectoryWatcher w(1, nullptr);
   Load(w, {{0, 0, 0, 4, -1, "", 0, 0, -90}, {0, 0, 0, 4, -1, "", 0, 0, 0}, {0, 0, 0, 0, -1, "", 0, 0, -6}});
   struct Case
   {
      double seconds;
      double db;
   };
   const Case cases[] = {
       {0, -90},
       {1, level(0.75 * position(-90) + 0.25 * position(0))},
       {2, level(0.5 * position(-90) + 0.5 * position(0))}, // about -21.6 dB, where -45 dB would be linear
       {6, level(0.5 * position(0) + 0.5 * position(-6))},
       {8, -6},
   };
   for (const Case& c : cases)
   {
      float32 v = 99;
      int32 index = 0;
      ASSERT_TRUE(w.GetParameterAtNanosecondOffset(0, TRAJECTORY_PARAMETER_LEVEL, static_cast<uint64>(c.seconds * SEC),
                                                   0, v, index)
                      .IsOK());
      EXPECT_NEAR(v, c.db, 0.01) << c.seconds << " s";
   }
}

TEST(TrajectoryWatcherTextCommands, CollectsTheNodesPassedInEitherDirectionOverTheLoopsEnd)
{
   // Starts at 0, 1, 2 and 3 s; the loop is 3 s long, so "d" starts where the next loop's "a" does.
   TrajectoryWatcher w(1, nullptr);
   Load(w, {{0, 0, 0, 1, -1, "a"}, {0, 0, 0, 1, -1, "b"}, {0, 0, 0, 1, -1, ""}, {0, 0, 0, 0, -1, "d"}});
   // Node 3 was loaded without a command. The update keeps its timing, so the tables stay valid,
   // and the query must still find the new text "c" at 2 s.
   w.AutomationEntryUpdated("default/traj/1/I3", NodeArchive({0, 0, 0, 1, -1, "c"}));
   // A NaN compares false with 0 in each way but inequality, so it is neither standing still nor
   // going forwards.
   const float32 nan = std::numeric_limits<float32>::quiet_NaN();
   struct Case
   {
      const char* title;
      float32 rate;
      // The end is given in nanoseconds because one case stops a single nanosecond before the end
      // of the loop.
      uint64 fromMs, toNs, limitMs;
      std::vector<std::string> commands;
   };
   // A command is collected when the span passes its node's start, in the order of travel. From
   // 2500 to 3500 ms the span passes 3 s, which is both "d" and the next loop's "a"; going
   // backwards the two come out reversed. With the limit at 3500 ms there is no second "a".
   const Case cases[] = {
       {"standing still", 0, 500, 1500 * MS, 10000, {}},
       {"forwards", 1, 500, 1500 * MS, 10000, {"b"}},
       {"forwards from the start", 1, 0, 500 * MS, 10000, {"a"}},
       {"forwards to the loop's end", 1, 1500, 3 * SEC - 1, 10000, {"c", "d"}},
       {"forwards over the loop's end", 1, 2500, 3500 * MS, 10000, {"d", "a"}},
       {"forwards to the limit", 1, 2500, 3500 * MS, 3500, {"d"}},
       {"backwards", -1, 1500, 500 * MS, 10000, {"b"}},
       {"backwards over the loop's start", -1, 3500, 2500 * MS, 10000, {"a", "d"}},
       {"backwards past the limit", -1, 3500, 2500 * MS, 2000, {"d"}},
       {"not a number goes backwards", nan, 1500, 500 * MS, 10000, {"b"}},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.title);
      Queue<String> got;
      int32 fromIndex = 0, toIndex = 0;
      ASSERT_TRUE(
          w.GetTextCommandsInRange(0, c.rate, c.fromMs * MS, c.toNs, c.limitMs * MS, got, fromIndex, toIndex).IsOK());
      std::vector<std::string> texts;
      for (uint32 i = 0; i < got.GetNumItems(); i++) texts.push_back(got[i].Cstr());
      EXPECT_EQ(texts, c.commands);
   }
}

TEST(TrajectoryWatcherLimits, NodesAndIndexEntriesStopAtTheLimitLoggedOncePerBatch)
{
   TrajectoryWatcher w(1, nullptr);
   LogCapture log;
   const MessageRef node = NodeArchive({});
   // Runs three past the limit. The surplus ids are refused by both the node table and the index,
   // and the two share one log line per batch.
   for (uint32 i = 0; i < MAX_TRAJECTORY_NODES + 3; i++)
   {
      w.AutomationEntryUpdated(String("default/traj/1/I%1").Arg(i), node);
      w.NodeIndexEntryInserted("", i, String("I%1").Arg(i));
   }
   EXPECT_EQ(w.nodes.GetNumItems(), MAX_TRAJECTORY_NODES);
   EXPECT_EQ(w.nodeOrder.GetNumItems(), MAX_TRAJECTORY_NODES);
   EXPECT_EQ(CountLines(log, "further new ones are dropped"), 1u);

   // Stored ids still update, and the next batch logs again.
   w.AutomationEntryUpdated("default/traj/1/I0", NodeArchive({5, 5}));
   EXPECT_EQ((*w.nodes.Get(0))()->GetPosition(), Point(5, 5));
   w.AutomationUpdateBatchEnding();
   // The id must be new to reach the limit, as an update of a stored one is accepted. The end of
   // the batch just above is what lets the warning appear again.
   w.AutomationEntryUpdated("default/traj/1/I-5", node);
   EXPECT_EQ(CountLines(log, "further new ones are dropped"), 2u);
}

TEST(TrajectoryWatcherLimits, OneQueryCollectsABoundedNumberOfTextCommands)
{
   TrajectoryWatcher w(1, nullptr);
   LogCapture log;
   const uint32 n = MAX_TRAJECTORY_TEXT_COMMANDS + 10;
   CoreTrajectoryNode node;
   node.SetMoveDurationNanoseconds(1);
   node.SetCommand("go");
   MessageRef m = GetMessageFromPool();
   ASSERT_TRUE(node.SaveToArchive(*m()).IsOK());
   w.AutomationEntryUpdated("default/traj/1/I1", m);
   // All entries name the same node with a move of 1 ns, so the starts are 0, 1, 2 and so on, and
   // one stored node yields n commands.
   for (uint32 i = 0; i < n; i++) w.NodeIndexEntryInserted("", i, "I1");

   Queue<String> got;
   int32 fromIndex = 0, toIndex = 0;
   // The span from 0 to n - 2 passes at least n - 1 starts, nine more than the limit. The call
   // still succeeds and returns the commands up to the limit, with one warning.
   ASSERT_TRUE(w.GetTextCommandsInRange(0, 1, 0, n - 2, 1000000, got, fromIndex, toIndex).IsOK());
   EXPECT_EQ(got.GetNumItems(), MAX_TRAJECTORY_TEXT_COMMANDS);
   EXPECT_EQ(CountLines(log, "text commands in one span"), 1u);
}

TEST(TrajectoryWatcherCopy, SharesTheNodesAndCopiesOrderAndUpToDateTables)
{
   TrajectoryWatcher a(1, nullptr), b(2, nullptr);
   Load(a, ABC);
   // The tables must be current before the copy, or the copy would come out marked stale, as with
   // c below.
   a.EnsureNanosecondCountsUpdated();
   ASSERT_TRUE(b.CopyTrajectoryContentsFrom(a).IsOK());
   EXPECT_EQ(b.trajectoryID, 2u);
   // Equal addresses show that the copy refers to the same node objects. That works because an
   // update puts a new node in the place of the old one and does not edit it.
   EXPECT_EQ((*b.nodes.Get(2))(), (*a.nodes.Get(2))());
   EXPECT_EQ(b.nodeOrder, a.nodeOrder);
   EXPECT_FALSE(b.nanosecondCountsDirty);
   EXPECT_EQ(b.nanosecondCounts[1], a.nanosecondCounts[1]);
   // The copy counts as a change, so the holders of b would be told at its next batch end.
   EXPECT_TRUE(b.contentsChanged);

   // Stale tables are not copied but rebuilt from the copy.
   a.AutomationEntryUpdated("default/traj/1/I1", NodeArchive({0, 0, 2, 2}));
   TrajectoryWatcher c(3, nullptr);
   ASSERT_TRUE(c.CopyTrajectoryContentsFrom(a).IsOK());
   EXPECT_TRUE(c.nanosecondCountsDirty);
   EXPECT_EQ(TableMs(c, 0), (std::vector<uint64>{0, 4000, 7000}));
}
