// Records read from a row's playback state alone: moving, the intro still to run, and the polar position.
#include <gtest/gtest.h>

#include "DerivedTestSupport.h"
#include "qorvcommon/derived/PolarMatrixRowPositionCallbackRecord.h"
#include "qorvcommon/derived/TimeBasedSyntheticCallbackRecord.h"
#include "support/LogCapture.h"

using namespace derived_test;

namespace
{

// Drives records that need little more than a row's playback time base and the clock, and checks
// both the logged value and whether the record still follows the clock. Following is expected only
// while the value can still change with time: it begins when a running time base arrives and ends
// once the playback, wait or fade is over. The polar tests at the end cover the point conversion
// and a record set up on an unsuitable address.
class TrajectoryState : public DerivedFixture
{
protected:
   bool Following(const ControlPointAddress& a)
   {
      auto* r = dynamic_cast<TimeBasedSyntheticCallbackRecord*>(hub()->GetCallbackRecord(a));
      // ASSERT_NE would need a function returning void, so the null test in the return keeps a
      // missing or differently typed record from being dereferenced.
      EXPECT_NE(r, nullptr);
      return (r) && (r->IsFollowingTime());
   }
   const ControlPointAddress timeBase = Parse("MatrixRow Trajectory TimeBase 3");
};

} // namespace

TEST_F(TrajectoryState, MovingIsTrueWhileThePlaybackRuns)
{
   const ControlPointAddress moving = Parse("MatrixRow Trajectory Moving 3");
   Subscribe(moving);
   Receive(timeBase, TB(Playing(1000000000, 2000000000)));
   EXPECT_TRUE(Following(moving));
   ClockTo(1500000000);
   EXPECT_EQ(log.Last(moving), Bool(true));
   // Started at 1 s for 2 s, the playback ended at 3 s.
   ClockTo(3500000000); // past the duration
   EXPECT_EQ(log.Last(moving), Bool(false));
   EXPECT_FALSE(Following(moving));

   // An explicit point holds the row in place, so even an endless duration does not count as
   // moving.
   TrajectoryPlaybackTimeBase held = Playing(4000000000, INT64_MAX);
   held.SetExplicitPoint(Point(1, 1));
   Receive(timeBase, TB(held));
   EXPECT_EQ(log.Last(moving), Bool(false));

   Receive(timeBase, TB(Playing(4000000000, INT64_MAX)));
   ClockTo(5000000000);
   EXPECT_EQ(log.Last(moving), Bool(true));
   Receive(Parse("MatrixRow Trajectory TimeCode Enable 3"), Bool(true)); // time code drives it, not the clock
   EXPECT_EQ(log.Last(moving), Bool(false));
   EXPECT_FALSE(Following(moving));
}

TEST_F(TrajectoryState, IntroDurationsCountDownTheWaitAndTheFade)
{
   const ControlPointAddress fade = Parse("MatrixRow Trajectory Active FadeTime Duration 3");
   const ControlPointAddress wait = Parse("MatrixRow Trajectory Active WaitTime Duration 3");
   Subscribe(fade);
   Subscribe(wait);
   ClockTo(1000000000);

   TrajectoryPlaybackTimeBase tb;
   tb.SetExplicitPoint(Point(0.5f, 0.5f));
   tb.SetOverrideDB(-1000.0f);
   // The wait ends at 2 s and the fade at 4 s. Until the wait is over the fade reports its full 2
   // s: at 1.5 s it is not the 2.5 s left until its end.
   tb.SetLinearIntroFadeParameters(Point(0, 0), 2000000000, 4000000000, 0);
   Receive(timeBase, TB(tb));
   EXPECT_TRUE(Following(fade));
   EXPECT_TRUE(Following(wait));

   ClockTo(1500000000);
   EXPECT_EQ(log.Last(wait), I64(500000000));
   EXPECT_EQ(log.Last(fade), I64(2000000000));
   ClockTo(3000000000);
   EXPECT_EQ(log.Last(wait), I64(0));
   EXPECT_FALSE(Following(wait));
   EXPECT_EQ(log.Last(fade), I64(1000000000));
   ClockTo(4000000000);
   EXPECT_EQ(log.Last(fade), I64(0));
   EXPECT_FALSE(Following(fade));
}

TEST(PolarPosition, ConvertsBetweenCartesianAndPolarPoints)
{
   const struct
   {
      // A polar point holds the radius in x and the angle in degrees in y, counted from the
      // positive x axis and negative below it; the origin gets angle 0.
      Point cartesian, polar;
   } cases[] = {
       {{0, 2}, {2, 90}}, {{-1, 0}, {1, 180}}, {{0, 0}, {0, 0}}, {{0, -3}, {3, -90}}, {{1, 1}, {1.4142135f, 45}},
   };
   for (const auto& c : cases)
   {
      const Point p = CartesianToPolar(c.cartesian);
      EXPECT_FLOAT_EQ(p.x(), c.polar.x());
      EXPECT_FLOAT_EQ(p.y(), c.polar.y());
      const Point back = PolarToCartesian(c.polar);
      EXPECT_NEAR(back.x(), c.cartesian.x(), 1e-6);
      EXPECT_NEAR(back.y(), c.cartesian.y(), 1e-6);
   }
}

TEST_F(TrajectoryState, APolarRecordWithoutPolarPositionInItsAddressSaysSoAndFollowsNothing)
{
   LogCapture capture;
   auto* record = new PolarMatrixRowPositionCallbackRecord;
   // The reference keeps the record alive while the test calls it through the raw pointer.
   CallbackRecordRef ref(record);
   record->SetupCallback(hub(), Parse("MatrixRow Position 3"));
   EXPECT_TRUE(capture.Contains("PolarMatrixRowPositionCallbackRecord:  Inappropriate address [MatrixRow Position 4]"))
       << capture.text;
   EXPECT_FALSE(hub()->SubscriberHasControlPointSubscriptions(record));
   EXPECT_FALSE(record->FilterSetValue(Pt(1, 1)));
   EXPECT_TRUE(SentSets().empty());
}
