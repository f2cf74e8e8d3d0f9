// The playback offset along a trajectory (one pass, whole playback, fraction, time code), seeking, and the
// trajectory's parameters added to the row's own.
#include <gtest/gtest.h>

#include "DerivedTestSupport.h"

using namespace derived_test;
using trajectory_test::NodeSetup;

namespace
{

// Feeds one matrix row a trajectory and a playback time base, then checks what the derived records
// publish. Inputs enter through Receive and ClockTo and results are read from the log; a seek goes
// the other way, as Set must turn into a time base sent upstream. The records draw on separate
// control points (trajectory, time base, time code, the row's own settings), so the tests
// subscribe first and then supply those. Times are in nanoseconds, except that trajectory nodes
// give theirs in seconds.
constexpr int64 SEC = 1000000000;

class TrajectoryPlayback : public DerivedFixture
{
protected:
   // Both helpers address row 3. T reaches the values of the trajectory itself, with positions
   // counted within one pass; Active puts an extra word in between and reaches those of the whole
   // playback or, for parameters, the effective result.
   ControlPointAddress T(int16 word) { return ControlPointAddress(tok::MatrixRow, tok::Trajectory, word, 3); }
   ControlPointAddress Active(int16 word)
   {
      return ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::Active, word, 3);
   }
   /** Trajectory 1 of row 3, 10 s from its first to its last node. */
   void TenSecondTrajectory()
   {
      Receive(T(tok::ID), I32(1));
      LoadTrajectory(1, {{0, 0, 0, 10}, {1, 1, 0, 0}});
   }
};

} // namespace

TEST_F(TrajectoryPlayback, OffsetsWithinOnePassAndTheWholePlayback)
{
   for (const auto& a :
        {T(tok::Position), T(tok::PositionPercent), Active(tok::Position), Active(tok::PositionPercent)})
      Subscribe(a);
   TenSecondTrajectory();
   ClockTo(SEC);
   Receive(T(tok::TimeBase), TB(Playing(SEC, 30 * SEC)));
   // The playback started at 1 s, so 25 of its 30 s have run. The 10 s trajectory repeats: two
   // full passes plus 5 s, which is 0.5 of a pass but 25/30 of the whole.
   ClockTo(26 * SEC);
   EXPECT_EQ(log.Last(T(tok::Position)), I64(5 * SEC));
   EXPECT_EQ(log.Last(T(tok::PositionPercent)), F32(0.5f));
   EXPECT_EQ(log.Last(Active(tok::Position)), I64(25 * SEC));
   EXPECT_FLOAT_EQ(log.Last(Active(tok::PositionPercent)).GetValueFloat(), 25.0f / 30.0f);

   TrajectoryPlaybackTimeBase held = Playing(SEC, 30 * SEC);
   held.SetExplicitPoint(Point(0, 0));
   Receive(T(tok::TimeBase), TB(held)); // not on the trajectory: no offset
   EXPECT_EQ(log.Last(T(tok::Position)).GetValueType(), VALUE_TYPE_UNSET);
}

TEST_F(TrajectoryPlayback, TimeCodeCountsFramesAndSaturatesAtTheEnd)
{
   Subscribe(T(tok::Position));
   Subscribe(T(tok::PositionPercent));
   Receive(T(tok::ID), I32(1));
   LoadTrajectory(1, {{0, 0, 0, 1}, {1, 1, 0, 0}});
   Receive(T(tok::TimeBase), TB(Playing(SEC, INT64_MAX)));
   Receive(ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::TimeCode, tok::Enable, 3), hub_test::I32(0));
   ControlPointValue on;
   on.SetValueBool(true);
   Receive(ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::TimeCode, tok::Enable, 3), on);
   Receive(ControlPointAddress(tok::System, tok::TimeCode, tok::Count), I32(60)); // 2 s of frames, past the 1 s
   EXPECT_EQ(log.Last(T(tok::Position)), I64(SEC));
   EXPECT_EQ(log.Last(T(tok::PositionPercent)), F32(1.0f));
   // At 30 frames a second, 15 frames are half a second. The position follows the count back down
   // from the end, and the clock is never advanced in this test.
   Receive(ControlPointAddress(tok::System, tok::TimeCode, tok::Count), I32(15));
   EXPECT_EQ(log.Last(T(tok::Position)), I64(SEC / 2));
}

TEST_F(TrajectoryPlayback, SeekingMovesTheTimeBase)
{
   Subscribe(T(tok::PositionPercent));
   Subscribe(T(tok::Position));
   Subscribe(Active(tok::Position));
   TenSecondTrajectory();
   // While stopped, the index is the offset along the trajectory itself, so the seeks below expect
   // the target back, with fractions outside 0 to 1 clamped.
   TrajectoryPlaybackTimeBase stopped;
   stopped.SetOnTrajectory(true);
   stopped.SetIdx(0);
   stopped.SetTrajectoryID(1);
   Receive(T(tok::TimeBase), TB(stopped));

   const struct
   {
      ControlPointAddress address;
      ControlPointValue value;
      int64 idx;
   } seeks[] = {
       {T(tok::PositionPercent), F32(1.5f), 10 * SEC - 1}, // past the end: the last nanosecond
       {T(tok::PositionPercent), F32(-1.0f), 0},
       {T(tok::Position), I64(3 * SEC), 3 * SEC},
   };
   for (const auto& s : seeks)
   {
      up()->calls.clear();
      ASSERT_TRUE(Set(s.address, s.value).IsOK());
      const auto sent = SentSets();
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].first, T(tok::TimeBase));
      ASSERT_NE(sent[0].second.GetValueTPTB()(), nullptr);
      EXPECT_EQ(sent[0].second.GetValueTPTB()()->GetIdx(), s.idx);
   }

   // A playing row restarts from the target at now.
   Receive(T(tok::TimeBase), TB(Playing(SEC, INT64_MAX)));
   // While moving, the index is a start time instead: now minus the target, 50 s - 4 s = 46 s.
   up()->systemTime = 50 * SEC;
   up()->calls.clear();
   ASSERT_TRUE(Set(T(tok::Position), I64(4 * SEC)).IsOK());
   ASSERT_EQ(SentSets().size(), 1u);
   const TrajectoryPlaybackTimeBase* tb = SentSets()[0].second.GetValueTPTB()();
   ASSERT_NE(tb, nullptr);
   EXPECT_TRUE(tb->IsMoving());
   EXPECT_EQ(tb->GetIdx(), 46 * SEC);

   // The whole playback cannot be sought.
   up()->calls.clear();
   ASSERT_TRUE(Set(Active(tok::Position), I64(SEC)).IsOK());
   EXPECT_TRUE(SentSets().empty());
}

TEST_F(TrajectoryPlayback, EffectiveParametersAddTheRowsSettingAndClamp)
{
   const ControlPointAddress spread = Active(tok::Spread), crossfade = Active(tok::Crossfade);
   Subscribe(spread);
   Subscribe(crossfade);
   // The row's own settings arrive under addresses that begin with TimeBase, not under the
   // subscribed ones.
   Receive({{ControlPointAddress(tok::TimeBase, tok::MatrixRow, tok::Trajectory, tok::Spread, 3), F32(0.5f)},
            {ControlPointAddress(tok::TimeBase, tok::MatrixRow, tok::Trajectory, tok::Crossfade, 3), F32(-0.25f)}});
   EXPECT_EQ(log.Last(spread), F32(0.5f)); // no trajectory: the row's own setting
   EXPECT_EQ(log.Last(crossfade), F32(-0.25f));

   Receive(T(tok::ID), I32(1));
   NodeSetup a{0, 0, 0, 10}, b{1, 1, 0, 0};
   a.spread = b.spread = 0.8f;
   a.crossfade = -1.0f;
   b.crossfade = 1.0f;
   LoadTrajectory(1, {a, b});
   ClockTo(SEC);
   Receive(T(tok::TimeBase), TB(Playing(SEC, INT64_MAX)));
   // 5 s into the 10 s segment: the crossfade interpolates to 0 before the row's setting is added.
   ClockTo(6 * SEC);
   EXPECT_EQ(log.Last(spread), F32(1.0f));                       // 0.8 + 0.5, clamped
   EXPECT_FLOAT_EQ(log.Last(crossfade).GetValueFloat(), -0.25f); // half way from -1 to 1, plus the row's -0.25
}
