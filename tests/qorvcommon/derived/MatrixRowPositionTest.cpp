// The row position: an explicit point or the trajectory's point at the playback offset, transformed and clamped;
// the map-from row; a set turned into a time base; and the polar view of it.
#include <gtest/gtest.h>

#include <limits>

#include "DerivedTestSupport.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/derived/MatrixRowPositionCallbackRecord.h"
#include "qorvcommon/derived/PolarMatrixRowPositionCallbackRecord.h"
#include "qorvcommon/sets/ListAddressSet.h"

using namespace derived_test;
using trajectory_test::NodeSetup;

namespace
{

class RowPosition : public DerivedFixture
{
protected:
   ControlPointAddress T(int16 word, int16 row = 3)
   {
      return ControlPointAddress(tok::MatrixRow, tok::Trajectory, word, row);
   }
   ControlPointAddress T2(int16 word, int16 axis, int16 row = 3)
   {
      return ControlPointAddress(tok::MatrixRow, tok::Trajectory, word, axis, row);
   }
   TrajectoryPlaybackTimeBase Held(float x, float y, int64 changeTime = 1)
   {
      TrajectoryPlaybackTimeBase tb;
      tb.SetExplicitPoint(Point(x, y));
      tb.SetChangeTime(changeTime);
      return tb;
   }
   void ExpectPoint(const ControlPointValue& v, float x, float y)
   {
      ASSERT_EQ(v.GetValueType(), VALUE_TYPE_POINT) << v.ToString().Cstr();
      EXPECT_NEAR(v.GetValuePoint().x(), x, 1e-5);
      EXPECT_NEAR(v.GetValuePoint().y(), y, 1e-5);
   }

   const ControlPointAddress position{tok::MatrixRow, tok::Position, 3};
};

} // namespace

TEST_F(RowPosition, ANewRecordClampsNothingUntilTheBoxArrives)
{
   Subscribe(position);
   auto* r = dynamic_cast<MatrixRowPositionCallbackRecord*>(hub()->GetCallbackRecord(position));
   ASSERT_NE(r, nullptr);
   EXPECT_EQ(r->GetMinimum(), Point(-FLT_MAX, -FLT_MAX));
   EXPECT_EQ(r->GetMaximum(), Point(FLT_MAX, FLT_MAX));
   Receive(T(tok::TimeBase), TB(Held(5.0f, -7.0f)));
   ExpectPoint(log.Last(position), 5.0f, -7.0f);
}

TEST_F(RowPosition, TheExplicitPointIsClampedButNotTransformed)
{
   Subscribe(position);
   Receive({{T(tok::Rotation), F32(90.0f)},
            {T2(tok::Scale, tok::X), F32(2.0f)},
            {T2(tok::Minimum, tok::X), F32(0.0f)},
            {T2(tok::Minimum, tok::Y), F32(0.0f)},
            {T2(tok::Maximum, tok::X), F32(1.0f)},
            {T2(tok::Maximum, tok::Y), F32(1.0f)}});
   EXPECT_TRUE(log.For(position).empty()); // nothing to compute a position from yet
   Receive(T(tok::TimeBase), TB(Held(1.5f, -0.5f)));
   ExpectPoint(log.Last(position), 1.0f, 0.0f);
   Receive(T2(tok::Minimum, tok::X), F32(2.0f)); // a box upside down gives the maximum
   ExpectPoint(log.Last(position), 1.0f, 0.0f);
}

// No client hears the system echo its own write, so the writer's record shows a set point at once, clamped to the
// row's box as on every other client, and the writer hears it: each time, also when the clamped point is the same.
TEST_F(RowPosition, ASetPointOutsideTheBoxComesBackClampedToTheWriterAtOnce)
{
   Subscribe(position);
   Receive({{T2(tok::Minimum, tok::X), F32(-2.0f)},
            {T2(tok::Minimum, tok::Y), F32(-2.0f)},
            {T2(tok::Maximum, tok::X), F32(2.0f)},
            {T2(tok::Maximum, tok::Y), F32(2.0f)},
            {T(tok::TimeBase), TB(Held(0.5f, 0.5f))}});
   for (const float x : {300.0f, 400.0f, -50.0f})
   {
      SCOPED_TRACE(x);
      const size_t heardBefore = log.For(position).size();
      ASSERT_TRUE(Set(position, Pt(x, -1.0f)).IsOK());
      ExpectPoint(hub()->GetCallbackRecord(position)->GetValue(), x > 0.0f ? 2.0f : -2.0f, -1.0f);
      ASSERT_EQ(log.For(position).size(), heardBefore + 1);
      ExpectPoint(log.Last(position), x > 0.0f ? 2.0f : -2.0f, -1.0f);
   }
   // Inside the box the point is what the writer set: nothing comes back to it.
   const size_t heardBefore = log.For(position).size();
   ASSERT_TRUE(Set(position, Pt(1.0f, -1.0f)).IsOK());
   ExpectPoint(hub()->GetCallbackRecord(position)->GetValue(), 1.0f, -1.0f);
   EXPECT_EQ(log.For(position).size(), heardBefore);
}

TEST_F(RowPosition, TheTrajectoryPointIsTransformedAtThePlaybackOffset)
{
   Subscribe(position);
   Receive(T(tok::ID), I32(7));
   LoadTrajectory(7, {{1, 0, 0, 2}, {0, 1, 0, 2}, {0, 0, 0, 2}}); // 4 s to the last node
   Receive({{T(tok::Rotation), F32(90.0f)}, {T2(tok::Scale, tok::X), F32(1.0f)}, {T2(tok::Scale, tok::Y), F32(1.0f)}});
   ClockTo(1000000000);
   Receive(T(tok::TimeBase), TB(Playing(1000000000, INT64_MAX, 7)));
   ClockTo(1000000000);
   ExpectPoint(log.Last(position), 0.0f, -1.0f); // (1, 0) turned by 90 degrees
   ClockTo(2000000000);
   ExpectPoint(log.Last(position), 0.5f, -0.5f); // half way to (0, 1)

   Receive(T2(tok::Offset, tok::X), F32(10.0f));
   ExpectPoint(log.Last(position), 10.5f, -0.5f);

   Receive(T(tok::ID), I32(8)); // a trajectory nobody has loaded: no position
   EXPECT_EQ(log.Last(position).GetValueType(), VALUE_TYPE_BOOL);
}

TEST_F(RowPosition, AMappedRowFollowsItsSourceRowWhenThatChangedLast)
{
   Subscribe(position);
   Receive(T(tok::TimeBase), TB(Held(0.1f, 0.1f, 100)));
   Receive({{ControlPointAddress(tok::MatrixRow, tok::MapFrom, tok::Scale, tok::X, 3), F32(2.0f)},
            {ControlPointAddress(tok::MatrixRow, tok::MapFrom, tok::Scale, tok::Y, 3), F32(2.0f)},
            {ControlPointAddress(tok::MatrixRow, tok::MapFrom, tok::Offset, tok::X, 3), F32(1.0f)},
            {ControlPointAddress(tok::MatrixRow, tok::MapFrom, tok::MatrixRow, 3), I32(5)}});
   Receive(T(tok::TimeBase, 5), TB(Held(1.0f, 1.0f, 100))); // as recent as row 3's own: the source wins
   ExpectPoint(log.Last(position), 3.0f, 2.0f);

   Receive(T(tok::TimeBase), TB(Held(0.2f, 0.3f, 200))); // row 3 moved later
   ExpectPoint(log.Last(position), 0.2f, 0.3f);

   Receive(ControlPointAddress(tok::MatrixRow, tok::MapFrom, tok::MatrixRow, 3), I32(3)); // itself: no map-from row
   auto* r = dynamic_cast<MatrixRowPositionCallbackRecord*>(hub()->GetCallbackRecord(position));
   ASSERT_NE(r, nullptr);
   EXPECT_EQ(r->GetMapFromRow(), -1);
   EXPECT_EQ(hub()->GetCallbackRecord(ControlPointAddress(tok::MatrixRow, tok::MapFrom, tok::Source, tok::Position, 5)),
             nullptr);
}

TEST_F(RowPosition, ASetPointBecomesTheRowsHeldTimeBase)
{
   Subscribe(position);
   Receive(T(tok::ID), I32(4));
   up()->systemTime = 777;
   up()->calls.clear();
   ASSERT_TRUE(Set(position, Pt(0.25f, 0.5f)).IsOK());
   const auto sent = SentSets();
   ASSERT_EQ(sent.size(), 1u);
   EXPECT_EQ(sent[0].first, T(tok::TimeBase));
   const TrajectoryPlaybackTimeBase* tb = sent[0].second.GetValueTPTB()();
   ASSERT_NE(tb, nullptr);
   EXPECT_STREQ(tb->ToString().Cstr(), "TPTB:  tid=4 isMoving=0 isHeld=0 isOnTrajectory=0 idx=9223372036854775807 "
                                       "dur=9223372036854775807 cTime=777 rate=1.000000 pt=(0.250000,0.500000) "
                                       "odB=-1000.000000");
   Receive(T(tok::Rotation), F32(0.0f)); // the next batch of its inputs shows it, before any echo
   ExpectPoint(hub()->GetCallbackRecord(position)->GetValue(), 0.25f, 0.5f);

   // The polar view converts both ways.
   const ControlPointAddress polar(tok::MatrixRow, tok::PolarPosition, 3);
   Subscribe(polar);
   ExpectPoint(log.Last(polar), 0.559017f, 63.434948f);
   up()->calls.clear();
   ASSERT_TRUE(Set(polar, Pt(2.0f, 90.0f)).IsOK());
   ASSERT_EQ(SentSets().size(), 1u);
   EXPECT_EQ(SentSets()[0].first, T(tok::TimeBase));
   Point p;
   ASSERT_TRUE(SentSets()[0].second.GetValueTPTB()()->GetExplicitPoint(p).IsOK());
   EXPECT_NEAR(p.x(), 0.0f, 1e-6);
   EXPECT_NEAR(p.y(), 2.0f, 1e-6);
}

// A point that is no number is refused with an error: no time base is sent, the row keeps its held point, and
// nobody hears it, also when the set holds other values.
TEST_F(RowPosition, ASetPointThatIsNoNumberIsRefused)
{
   Subscribe(position);
   Receive(T(tok::ID), I32(4));
   ASSERT_TRUE(Set(position, Pt(0.25f, 0.5f)).IsOK());
   Receive(T(tok::Rotation), F32(0.0f));
   ExpectPoint(hub()->GetCallbackRecord(position)->GetValue(), 0.25f, 0.5f);
   ValueLog other;
   other.SetMixerGateway(hub(), false);
   ASSERT_TRUE(hub()->AddMixerSubscription(SingleAddressSet(position), &other).IsOK());
   other.heard.clear();

   const float nan = std::numeric_limits<float>::quiet_NaN();
   const float inf = std::numeric_limits<float>::infinity();
   for (const Point& bad : {Point(nan, 0.5f), Point(0.5f, nan), Point(inf, 0.0f), Point(0.0f, -inf)})
   {
      SCOPED_TRACE(Pt(bad.x(), bad.y()).ToString().Cstr());
      up()->calls.clear();
      EXPECT_EQ(Set(position, Pt(bad.x(), bad.y())), B_BAD_ARGUMENT);
      EXPECT_EQ(hub()->SetControlPointValues(ListAddressSet(T(tok::Rotation), position),
                                             ListValueSet(F32(0.5f), Pt(bad.x(), bad.y())), &log, MixerFlags()),
                B_BAD_ARGUMENT);
      EXPECT_TRUE(SentSets().empty()) << ::testing::PrintToString(up()->Names());
      Receive(T(tok::Rotation), F32(0.0f));
      ExpectPoint(hub()->GetCallbackRecord(position)->GetValue(), 0.25f, 0.5f);
      Point held;
      ASSERT_TRUE(dynamic_cast<MatrixRowPositionCallbackRecord*>(hub()->GetCallbackRecord(position))
                      ->GetOwnTimeBase()
                      .GetExplicitPoint(held)
                      .IsOK());
      EXPECT_EQ(held, Point(0.25f, 0.5f));
      EXPECT_TRUE(other.heard.empty());
   }
   other.SetMixerGateway(nullptr, false);
}
