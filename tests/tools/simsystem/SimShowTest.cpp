// The simulated system's small show, its trajectory playback, and the log of every value a client writes.
#include <gtest/gtest.h>

#include <vector>

#include "SimTestSupport.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "qorvcommon/db/CoreStub.h"
#include "qorvcommon/watchers/TesseraWatcher.h"
#include "simsystem/SimPlayback.h"
#include "simsystem/SimShow.h"
#include "simsystem/SimSystem.h"
#include "support/LogCapture.h"

using namespace simsystem_test;
using namespace qorvcommon;

namespace
{

// The last number of each address is the row, here row 0, the one row whose channel follows the
// show's trajectory. The playback test writes to STATUS_0 and reads the effect back from
// TIME_BASE_0.
const ControlPointAddress STATUS_0(0x80AA, 0x8025, 0x806E, 0);
const ControlPointAddress TIME_BASE_0(0x80AA, 0x8025, 0x8034, 0);

// Loads the small show into a fresh store and tree before each test, so what one test writes or
// plays never reaches the next. The assertion in SetUp is a fatal one: if the show does not load,
// the test body is not run at all.
class SimShow : public ::testing::Test
{
protected:
   void SetUp() override { ASSERT_TRUE(LoadSmallShow(store, tree).IsOK()); }

   // Restores the node into a stub and takes the name from that. A missing node and one that
   // cannot be restored both give "(none)", so a caller's string comparison fails with readable
   // text instead of a null dereference.
   String NameAt(const char* path) const
   {
      CoreStub stub;
      const MessageRef node = tree.GetNode(path);
      return (node() && stub.SetFromArchive(*node()).IsOK()) ? stub.GetName() : String("(none)");
   }

   // Looks the value up again on each call, so a check made after ValueWritten sees what the store
   // holds by then. It gives null when the value holds no time base, hence the null checks before
   // first use.
   const TrajectoryPlaybackTimeBase* TimeBase() const { return store.GetValue(TIME_BASE_0).GetValueTPTB()(); }

   ControlPointStore store;
   AutomationTree tree;
};

// Builds a value of the int32 kind. The kind matters as much as the number: the playback test ends
// by writing 2 as a float, which must not start the trajectory.
ControlPointValue Int(int32 i)
{
   ControlPointValue v;
   v.SetValueInt32(i);
   return v;
}

} // namespace

TEST_F(SimShow, NamesChannelsMapsAndTheTrajectory)
{
   EXPECT_STREQ(store.GetValue(ControlPointAddress(0x80AA, 0x8026, 0)).GetValueString().Cstr(), "Lead vocal");
   // Rows count from 0, so the last named channel sits at SHOW_NAMED_CHANNELS - 1.
   EXPECT_STREQ(store.GetValue(ControlPointAddress(0x80AA, 0x8026, SHOW_NAMED_CHANNELS - 1)).GetValueString().Cstr(),
                "Effects");
   EXPECT_STREQ(NameAt("default/maps/1").Cstr(), "Stage");
   EXPECT_STREQ(NameAt("default/maps/2").Cstr(), "Surround");
   EXPECT_STREQ(NameAt("default/traj/1").Cstr(), "Square walk");
   // Row 0 refers to maps 1 and 2, the same numbers as the two map nodes whose names are checked
   // above.
   EXPECT_EQ(store.GetValue(ControlPointAddress(0x80AA, 0x800F, 0x8047, 0x8045, 0)).GetValueInt32(), 1);
   EXPECT_EQ(store.GetValue(ControlPointAddress(0x80AA, 0x800F, 0x8047, 0x8046, 0)).GetValueInt32(), 2);
   ASSERT_NE(TimeBase(), nullptr);
   EXPECT_TRUE(TimeBase()->HasExplicitPoint()); // held until played
}

// A real system gives every channel a position and the values a channel has: so does the show, for every channel it
// names, each at a point of its own away from the centre, on both maps; only channel 1 has a trajectory.
TEST_F(SimShow, EveryNamedChannelHasAPositionAndItsValues)
{
   std::vector<Point> points;
   for (int16 row = 0; row < SHOW_NAMED_CHANNELS; row++)
   {
      SCOPED_TRACE(row);
      const TrajectoryPlaybackTimeBase* held =
          store.GetValue(ControlPointAddress(0x80AA, 0x8025, 0x8034, row)).GetValueTPTB()();
      ASSERT_NE(held, nullptr);
      Point p;
      ASSERT_TRUE(held->GetExplicitPoint(p).IsOK());
      EXPECT_TRUE((p.x() != 0.0f) || (p.y() != 0.0f)) << "not the centre, which stands for no position";
      // Each row is compared with all rows before it, so by the last row every pair of points has
      // been compared once.
      for (const Point& other : points) EXPECT_FALSE(p == other) << "a point of its own";
      points.push_back(p);
      EXPECT_EQ(store.GetValue(ControlPointAddress(0x80AA, 0x800F, 0x8047, 0x8045, row)).GetValueInt32(), 1);
      EXPECT_EQ(store.GetValue(ControlPointAddress(0x80AA, 0x800F, 0x8047, 0x8046, row)).GetValueInt32(), 2);
      EXPECT_EQ(store.GetValue(ControlPointAddress(0x80AA, 0x8025, 0x8047, row)).GetValueInt32(),
                row == 0 ? SHOW_TRAJECTORY_ID : -1);
      // Only the kind is checked for these two values, so the show may change their numbers
      // without breaking this test.
      EXPECT_EQ(store.GetValue(ControlPointAddress(0x8034, 0x80AA, 0x8025, 0x801D, row)).GetValueType(),
                VALUE_TYPE_FLOAT);
      EXPECT_EQ(store.GetValue(ControlPointAddress(0x8034, 0x80AA, 0x8025, 0x803B, row)).GetValueType(),
                VALUE_TYPE_FLOAT);
   }
}

// Replays the stored tree into a TesseraWatcher as if the entries had arrived as updates, then
// asks the watcher whether the map is complete and gives a usable result.
TEST_F(SimShow, BothMapsAreWholeForAMapWatcher)
{
   for (uint32 map : {1u, 2u})
   {
      TesseraWatcher watcher(map, nullptr);
      const std::string prefix = "default/maps/" + std::to_string(map) + "/";
      uint32 entries = 0;
      // Tries the numbers 1 to 8 and, under each, the children 1 to 8. Paths without a node are
      // skipped silently, so the count after the loop is what reveals a missing entry. A show with
      // numbers above 8 would need wider loops.
      for (const char* kind : {"nodes/", "sets/"})
         for (int i = 1; i <= 8; i++)
         {
            const std::string path = prefix + kind + std::to_string(i);
            if (const MessageRef node = tree.GetNode(path.c_str()); node())
            {
               // A parent is handed over before its children, as the inner loop runs afterwards.
               watcher.AutomationEntryUpdated(path.c_str(), node);
               entries++;
            }
            for (int j = 1; j <= 8; j++)
            {
               const std::string link = path + "/" + std::to_string(j);
               if (const MessageRef l = tree.GetNode(link.c_str()); l())
               {
                  watcher.AutomationEntryUpdated(link.c_str(), l);
                  entries++;
               }
            }
         }
      // Closes the batch before the warning flags and the matrix value are read, so both are
      // judged on the whole map and not on a part of it.
      watcher.AutomationUpdateBatchEnding();
      EXPECT_EQ(entries, 5u + 2u + 4u) << map; // nodes, links, triangle sets
      EXPECT_EQ(watcher.GetTesseraWarningFlags(), 0u) << map;
      int32 hint = -1;
      // The same position is asked of both maps, but with index 0 for map 1 and index 4 for map 2;
      // a result above zero is enough.
      EXPECT_GT(watcher.GetMatrixLinearValueForPosition(Point(100.0f, 200.0f), 0.0f, 0x800B, 0, map == 1 ? 0 : 4, hint),
                0.0f);
   }
}

TEST_F(SimShow, TheTrajectoryPlaysPausesAndStops)
{
   SimPlayback playback(store);
   // Taken before the play, so the index set by playing must lie between this reading and one
   // taken afterwards. That bounds it without relying on how fast the test runs.
   const int64 before = SimPlayback::GetSystemClock();
   playback.ValueWritten(STATUS_0, Int(2));
   ASSERT_NE(TimeBase(), nullptr);
   EXPECT_TRUE(TimeBase()->IsMoving());
   EXPECT_TRUE(TimeBase()->IsOnTrajectory());
   EXPECT_FALSE(TimeBase()->HasExplicitPoint());
   EXPECT_EQ(TimeBase()->GetTrajectoryID(), SHOW_TRAJECTORY_ID);
   EXPECT_EQ(TimeBase()->GetDuration(), INT64_MAX); // loops until stopped
   EXPECT_GE(TimeBase()->GetIdx(), before);
   EXPECT_LE(TimeBase()->GetIdx(), SimPlayback::GetSystemClock());

   playback.ValueWritten(STATUS_0, Int(1));
   EXPECT_FALSE(TimeBase()->IsMoving());
   // After a pause the index is time travelled, no longer a clock reading. If the clock read 1000
   // before the play and 1400 now, anything from 0 to 400 passes.
   EXPECT_GE(TimeBase()->GetIdx(), 0);
   // Paused where it stood: no further along than the system's clock went since the play.
   EXPECT_LE(TimeBase()->GetIdx(), SimPlayback::GetSystemClock() - before);

   playback.ValueWritten(STATUS_0, Int(0));
   EXPECT_FALSE(TimeBase()->IsMoving());
   // Stopping goes back to the start, whereas pausing keeps the place reached.
   EXPECT_EQ(TimeBase()->GetIdx(), 0);

   // A row without the show's trajectory, or a status of another kind, changes nothing.
   const ControlPointAddress status1(0x80AA, 0x8025, 0x806E, 1);
   playback.ValueWritten(status1, Int(2));
   const TrajectoryPlaybackTimeBase* other =
       store.GetValue(ControlPointAddress(0x80AA, 0x8025, 0x8034, 1)).GetValueTPTB()();
   EXPECT_TRUE((other == nullptr) || (!other->IsMoving()));
   // The number that means play, but as a float. The trajectory stands stopped here, so a wrongly
   // accepted write would show as movement.
   playback.ValueWritten(STATUS_0, FloatValue(2.0f));
   EXPECT_FALSE(TimeBase()->IsMoving());
}

TEST(SimShowPlay, ASystemToldToPlayStartsWithTheTrajectoryMoving)
{
   for (bool play : {false, true})
   {
      SimSystemConfig config;
      config.playShow = play;
      SimSystem system(config);
      // Start is never called: the show, and its playing state if asked for, must already be in
      // the store once the system is constructed.
      const TrajectoryPlaybackTimeBase* tb = system.GetStore().GetValue(TIME_BASE_0).GetValueTPTB()();
      ASSERT_NE(tb, nullptr) << play;
      EXPECT_EQ(tb->IsMoving(), play);
      EXPECT_EQ(tb->HasExplicitPoint(), !play); // held at the walk's start until played
      EXPECT_EQ(system.GetStore().GetValue(STATUS_0).GetValueInt32(0), play ? 2 : 0) << "the status clients see";
   }
}

// Sends two values in one client message and expects both the log and the write observer to report
// each of them.
TEST_F(SimShow, EveryWrittenValueIsLoggedAndObserved)
{
   std::vector<ControlPointAddress> observed;
   store.SetWriteObserver([&](const ControlPointAddress& a, const ControlPointValue&) { observed.push_back(a); });
   LogCapture capture;
   const ControlPointAddress crossfade(0x8034, 0x80AA, 0x8025, 0x801D, 0);
   const ControlPointAddress level(0x8034, 0x8009, 0x8018);
   // Addresses and values are matched by position: 0.5 goes to the crossfade and -6 to the level.
   const Queue<ControlPointAddress> a = QueueOf({crossfade, level});
   const Queue<ControlPointValue> v = QueueOf({FloatValue(0.5f), FloatValue(-6.0f)});
   ASSERT_TRUE(store.HandleMessage(1, MakeSetsMessage(0x716E7434, a, &v)).IsOK());
   EXPECT_TRUE(capture.Contains("Received " + std::string(crossfade.ToString(true).Cstr()) + " = ")) << capture.text;
   EXPECT_TRUE(capture.Contains("Received " + std::string(level.ToString(true).Cstr()) + " = ")) << capture.text;
   // Comparing the whole vector also rules out a repeated call, a call for another address and a
   // changed order.
   EXPECT_EQ(observed, std::vector<ControlPointAddress>({crossfade, level}));
}
