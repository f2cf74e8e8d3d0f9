// Levels: a fade in the fader law, and the matrix level in its three regimes (fixed, from the maps, reached
// through an intro fade).
#include <gtest/gtest.h>

#include "../watchers/TesseraTestMaps.h"
#include "DerivedTestSupport.h"
#include "qorvcommon/derived/FadingDecibelValueCallbackRecord.h"
#include "qorvcommon/derived/MatrixLevelCallbackRecord.h"
#include "qorvcommon/gateways/HubAddresses.h"
#include "qorvcommon/watchers/TesseraWatcherHolder.h"

using namespace derived_test;

namespace
{

class Levels : public DerivedFixture
{
protected:
   /** Map id with three speakers at (0,0), (10,0), (0,10) on outputs first, first+1, first+2. */
   void LoadMap(uint32 id, int16 first)
   {
      const Ref<SharedWatcher>* w = hub()->GetTesseraWatchers().Get(id);
      ASSERT_NE(w, nullptr) << "no record holds map " << id;
      auto* watcher = dynamic_cast<RefCountableTesseraWatcher*>((*w)());
      ASSERT_NE(watcher, nullptr);
      tessera_test::Feed(*watcher, {{tessera_test::NodePath(id, 1), tessera_test::Speaker(0, 0, first)},
                                    {tessera_test::NodePath(id, 2), tessera_test::Speaker(10, 0, first + 1)},
                                    {tessera_test::NodePath(id, 3), tessera_test::Speaker(0, 10, first + 2)},
                                    {tessera_test::SetPath(id, 1), tessera_test::Triset(1, 2, 3)}});
      watcher->AutomationUpdateBatchEnding();
   }
   /** A level override with an intro from start to end (INT64_MAX: none) on the level's companion. */
   ControlPointValue Override(float odB, int64 start = INT64_MAX, int64 end = INT64_MAX)
   {
      TrajectoryPlaybackTimeBase tb;
      tb.SetOverrideDB(odB);
      if (end != INT64_MAX) tb.SetLinearIntroFadeParameters(Point(0, 0), start, end, 0);
      return TB(tb);
   }
   ControlPointAddress Row(int16 word) { return ControlPointAddress(tok::MatrixRow, tok::Trajectory, word, 3); }
   ControlPointAddress Companion(const ControlPointAddress& a) { return a.WithInsertion(0, tok::TimeBase); }
   MatrixLevelCallbackRecord* Record()
   {
      return dynamic_cast<MatrixLevelCallbackRecord*>(hub()->GetCallbackRecord(level));
   }

   const ControlPointAddress level{tok::MatrixRow, tok::Output, tok::Level, 3, 0};
};

} // namespace

TEST_F(Levels, ALevelFadeRunsInTheFaderLawWhileTheRecordFollowsTheClock)
{
   const ControlPointAddress system(tok::System, tok::Level);
   Subscribe(system);
   ASSERT_NE(dynamic_cast<FadingDecibelValueCallbackRecord*>(hub()->GetCallbackRecord(system)), nullptr);
   Receive(Companion(system), Fade({{2000000000, F32(-90.0f)}, {4000000000, F32(0.0f)}}));
   EXPECT_NE(hub()->GetCallbackRecord(SYSTEM_TIMEBASE_ADDRESS), nullptr);
   ClockTo(3000000000);
   EXPECT_NEAR(log.Last(system).GetValueFloat(), -21.57f, 0.01f); // not -45: linear in the fader's position
   ClockTo(5000000000);
   EXPECT_EQ(log.Last(system), F32(0.0f));
   EXPECT_EQ(hub()->GetCallbackRecord(SYSTEM_TIMEBASE_ADDRESS), nullptr);
}

TEST_F(Levels, WithoutATimeBaseTheMatrixLevelIsAFadingLevel)
{
   Subscribe(level);
   Receive(Companion(level), F32(-12.0f));
   EXPECT_EQ(log.Last(level), F32(-12.0f));
   ASSERT_NE(Record(), nullptr);
   EXPECT_FALSE(Record()->IsFollowingRow());
   EXPECT_EQ(hub()->GetCallbackRecord(ControlPointAddress(tok::MatrixRow, tok::Position, 3)), nullptr);

   Receive(Companion(level), Override(-3.0f)); // an override above -1000 is a fixed level
   EXPECT_EQ(log.Last(level), F32(-3.0f));
   EXPECT_FALSE(Record()->IsFollowingRow());
}

TEST_F(Levels, TheMapLevelFollowsThePositionTheCrossfadeAndTheTrajectoryLevel)
{
   Subscribe(level);
   Receive({{ControlPointAddress(tok::MatrixRow, tok::Tessera, tok::ID, tok::A, 3), I32(1)},
            {ControlPointAddress(tok::MatrixRow, tok::Tessera, tok::ID, tok::B, 3), I32(2)}});
   LoadMap(1, 0); // output 0 at (0, 0)
   LoadMap(2, 5); // no output 0 at all
   Receive(Companion(level), Override(-1000.0f));
   ASSERT_TRUE(Record()->IsFollowingRow());
   EXPECT_EQ(log.Last(level), F32(-90.0f)); // no position yet

   TrajectoryPlaybackTimeBase atSpeaker;
   atSpeaker.SetExplicitPoint(Point(0, 0));
   atSpeaker.SetChangeTime(1);
   Receive(Row(tok::TimeBase), TB(atSpeaker));
   EXPECT_NEAR(log.Last(level).GetValueFloat(), -6.0206f, 1e-3f); // half of map A's full gain

   Receive(Companion(Row(tok::Crossfade)), F32(-1.0f)); // map A only
   EXPECT_NEAR(log.Last(level).GetValueFloat(), 0.0f, 1e-4f);
   Receive(Companion(Row(tok::Crossfade)), F32(1.0f)); // map B only
   EXPECT_EQ(log.Last(level), F32(-90.0f));

   Receive(Companion(Row(tok::Crossfade)), F32(-1.0f));
   Receive(Companion(Row(tok::Level)), F32(30.0f)); // the product is capped at +20 dB
   EXPECT_EQ(log.Last(level), F32(20.0f));
   Receive(Companion(Row(tok::Level)), F32(-95.0f));
   EXPECT_EQ(log.Last(level), F32(-90.0f));

   Receive(Companion(level), F32(-1.0f)); // no time base any more: the row is let go
   EXPECT_FALSE(Record()->IsFollowingRow());
}

TEST_F(Levels, AnIntroFadesFromItsStartLevelToTheMapLevel)
{
   Subscribe(level);
   Receive(ControlPointAddress(tok::MatrixRow, tok::Tessera, tok::ID, tok::A, 3), I32(1));
   LoadMap(1, 0);
   Receive(Companion(level), Override(-1100.0f, 1000, 3000)); // starts at +20 dB
   EXPECT_TRUE(Record()->IsFollowingTime());
   TrajectoryPlaybackTimeBase atSpeaker;
   atSpeaker.SetExplicitPoint(Point(0, 0));
   atSpeaker.SetChangeTime(1);
   Receive(Row(tok::TimeBase), TB(atSpeaker));
   Receive(Companion(Row(tok::Level)), F32(-10.0f));
   ClockTo(1000);
   EXPECT_NEAR(log.Last(level).GetValueFloat(), 20.0f, 1e-4f);
   ClockTo(2000);
   EXPECT_NEAR(log.Last(level).GetValueFloat(), 5.0f, 1e-4f);
   ClockTo(3000);
   EXPECT_NEAR(log.Last(level).GetValueFloat(), -10.0f, 1e-4f);
   EXPECT_EQ(hub()->GetCallbackRecord(SYSTEM_TIMEBASE_ADDRESS), nullptr); // the intro is over
}
