// The system clock: [System, TimeBase] estimated from raw clock readings and refreshed by pulses, clock jumps,
// the arrival deviance and [System, TimeBase, Deviance], and the bounds of both histories.
#include <gtest/gtest.h>

#include "DerivedTestSupport.h"
#include "qorvcommon/derived/SystemTimeBaseCallbackRecord.h"
#include "qorvcommon/gateways/CallbackRecordFactory.h"
#include "qorvcommon/gateways/HubAddresses.h"
#include "support/LogCapture.h"

using namespace derived_test;

namespace
{

// The raw readings in nanoseconds that the tests feed in. The estimate comes out at the system
// time base address.
const ControlPointAddress LOW_LEVEL(tok::System, tok::LowLevel, tok::TimeBase);
const ControlPointAddress DEVIANCE(tok::System, tok::TimeBase, tok::Deviance);

class SystemTimeBase : public DerivedFixture
{
protected:
   void TearDown() override
   {
      // The maximum length is a setting outside the fixture, and two tests change it. Putting 200
      // back here also works when such a test fails halfway, so later tests keep their expected
      // numbers.
      SetMaxSystemTimeBaseHistoryLength(200);
      DerivedFixture::TearDown();
   }

   /** A reading of remote ns arriving at local time µs. */
   void Reading(int64 remoteNanos, uint64 localMicros)
   {
      // The local time has to be set before the reading arrives, because the offset is the remote
      // time minus the local time of arrival: 7 000 000 - 1 000 000 = 6 000 000 µs.
      hub()->now = localMicros;
      Receive(LOW_LEVEL, I64(remoteNanos));
   }
};

} // namespace

// The published time is the local time plus the average offset, turned into nanoseconds. Readings
// feed the average all along, but after the first pulse they no longer trigger a new value.
TEST_F(SystemTimeBase, ReadingsRefreshTheEstimateUntilTheFirstPulseThenOnlyPulsesDo)
{
   Subscribe(SYSTEM_TIMEBASE_ADDRESS);
   Subscribe(DEVIANCE);
   EXPECT_TRUE(log.For(SYSTEM_TIMEBASE_ADDRESS).empty()); // no reading yet
   EXPECT_EQ(log.Last(DEVIANCE), I64(0));
   EXPECT_EQ(hub()->GetNumTimeBasedCallbackRecords(), 1);

   Reading(7000000000, 1000000); // offset 6 000 000 µs
   EXPECT_EQ(log.Last(SYSTEM_TIMEBASE_ADDRESS), I64(7000000000));
   hub()->now = 1500000;
   Reading(7600000000, 1600000); // offset 6 000 000 again
   EXPECT_EQ(log.Last(SYSTEM_TIMEBASE_ADDRESS), I64(7600000000));

   hub()->now = 1700000;
   hub()->LocalPulse();
   // No reading came with this pulse. The time moved on by the local clock alone: 1 700 000 + 6
   // 000 000 µs.
   EXPECT_EQ(log.Last(SYSTEM_TIMEBASE_ADDRESS), I64(7700000000));
   Reading(7800000000 + 2000000, 1800000);                        // offset 6 002 000, average 6 000 666
   EXPECT_EQ(log.Last(SYSTEM_TIMEBASE_ADDRESS), I64(7700000000)); // readings no longer publish
   hub()->now = 1900000;
   hub()->LocalPulse();
   // The average of three offsets is 18 002 000 / 3, cut to 6 000 666 by whole-number division.
   EXPECT_EQ(log.Last(SYSTEM_TIMEBASE_ADDRESS), I64((1900000 + 6000666) * 1000ll));

   // Deviances so far: 600 000 µs apart (50 000), then 200 000 apart (50 000): 100 000 / 200.
   EXPECT_EQ(log.Last(DEVIANCE), I64(500));

   Unsubscribe(DEVIANCE);
   Unsubscribe(SYSTEM_TIMEBASE_ADDRESS);
   EXPECT_EQ(hub()->GetNumTimeBasedCallbackRecords(), 0);
}

// Two readings one second apart, the second moved by the row's shift. From exactly 60 s in either
// direction it counts as a jump, and one microsecond less does not.
TEST_F(SystemTimeBase, AnOffsetAMinuteAwayIsAClockJump)
{
   const struct
   {
      int64 shiftMicros;
      bool jump;
      const char* text;
   } cases[] = {
       {59999999, false, ""},
       {60000000, true, "(1 minute)"},
       {-60000000, true, "(1 minute)"},
       {-3723000000, true, "(1 hour, 2 minutes, 3 seconds)"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.shiftMicros);
      LogCapture capture;
      Ref<SystemTimeBaseCallbackRecord> rec(newnothrow SystemTimeBaseCallbackRecord);
      SystemTimeBaseCallbackRecord& r = *rec();
      r.SetupCallback(hub(), SYSTEM_TIMEBASE_ADDRESS);
      hub()->now = 2000000;
      r.AddTimeMeasurement(10000000000, 1000000);
      // The first offset is 9 000 000 µs, and without the shift the second would be the same. In
      // the last row the sum falls below zero and is passed as a wrapped unsigned number, which
      // the record must still read as negative.
      r.AddTimeMeasurement(static_cast<uint64>(10000000000 + 1000000000 + c.shiftMicros * 1000), 2000000);
      EXPECT_EQ(capture.Contains("System clock jump detected"), c.jump);
      if (c.jump)
      {
         EXPECT_TRUE(capture.Contains(c.text)) << capture.text;
         // A jump throws away the older offsets and starts again with the new one. Averaging
         // across the jump would give a time that neither clock ever showed.
         EXPECT_EQ(r.GetOffsetHistoryLength(), 1u);
         // The estimate is the jumped reading's offset.
         EXPECT_EQ(r.CalculateSyntheticValue(), I64((2000000 + 9000000 + c.shiftMicros) * 1000));
      }
      else
         EXPECT_EQ(r.GetOffsetHistoryLength(), 2u);
      r.ResetCallback();
   }
}

// The deviance is |interval - 50 000| µs, at most 50 000. An interval of 150 000 is 100 000 away
// and counts as 50 000.
TEST_F(SystemTimeBase, ArrivalDevianceIsTheDistanceFromTheFiftyMillisecondPeriodCapped)
{
   const struct
   {
      uint64 interval;
      uint64 deviance;
   } cases[] = {{50000, 0}, {40000, 10000}, {60000, 10000}, {150000, 50000}, {0, 50000}, {100000, 50000}};
   for (const auto& c : cases)
   {
      SystemTimeBaseCallbackRecord r;
      r.AddTimeMeasurement(5000000000, 1000000);
      EXPECT_EQ(r.GetDevianceSum(), 0u); // the first reading has nothing to compare with
      // Remote and local time advance by the same interval, so the offset stays equal and no jump
      // disturbs the case.
      r.AddTimeMeasurement(5000000000 + c.interval * 1000, 1000000 + c.interval);
      EXPECT_EQ(r.GetDevianceSum(), c.deviance) << c.interval;
   }
}

// Feeds 40 readings, far more than the limit of 4, and checks both lengths after each one.
TEST_F(SystemTimeBase, BothHistoriesStayWithinTheMaximumLength)
{
   SetMaxSystemTimeBaseHistoryLength(4);
   SystemTimeBaseCallbackRecord r;
   uint64 local = 1000000;
   for (int i = 0; i < 40; i++)
   {
      // Every other reading jumps by two minutes, so the offset history keeps restarting.
      const int64 remote = static_cast<int64>(local) * 1000 + ((i % 2) ? 120000000000ll : 0);
      r.AddTimeMeasurement(static_cast<uint64>(remote), local);
      local += 30000;
      EXPECT_LE(r.GetOffsetHistoryLength(), 4u);
      EXPECT_LE(r.GetDevianceHistoryLength(), 4u);
   }
   // Readings 30 000 µs apart deviate by 20 000 each. The sum covers the four newest, so what
   // leaves the history is subtracted, and the jumps do not empty this history as they do the
   // offsets.
   EXPECT_EQ(r.GetDevianceSum(), 4u * 20000u);
}

TEST_F(SystemTimeBase, AHistoryOfOneFollowsTheLatestReadingWithoutJumps)
{
   SetMaxSystemTimeBaseHistoryLength(1);
   LogCapture capture;
   Ref<SystemTimeBaseCallbackRecord> rec(newnothrow SystemTimeBaseCallbackRecord);
   SystemTimeBaseCallbackRecord& r = *rec();
   r.SetupCallback(hub(), SYSTEM_TIMEBASE_ADDRESS);
   hub()->now = 3000000;
   r.AddTimeMeasurement(4000000000, 2000000);
   r.AddTimeMeasurement(900000000000, 2050000);
   // The offset leaps from 2 000 000 to 897 950 000 µs, far beyond a minute. With room for one
   // entry the new offset simply replaces the old one, and no jump is logged.
   EXPECT_EQ(r.CalculateSyntheticValue(), I64((3000000 + 900000000 - 2050000) * 1000ll));
   EXPECT_FALSE(capture.Contains("jump"));
   r.ResetCallback();
}

TEST_F(SystemTimeBase, ANegativeRemoteClockIsDividedTowardZero)
{
   Ref<SystemTimeBaseCallbackRecord> rec(newnothrow SystemTimeBaseCallbackRecord);
   SystemTimeBaseCallbackRecord& r = *rec();
   r.SetupCallback(hub(), SYSTEM_TIMEBASE_ADDRESS);
   r.AddTimeMeasurement(static_cast<uint64>(-1999ll), 500);
   hub()->now = 700;
   // -1999 ns becomes -1 µs, where rounding down would give -2. The offset is -1 - 500 = -501, and
   // 700 - 501 gives 199 µs.
   EXPECT_EQ(r.CalculateSyntheticValue(), I64((700 - 1 - 500) * 1000));
   r.ResetCallback();
}

// Once a pulse has been seen, readings stay silent even after the record is reset and set up
// again, and the next pulse publishes.
TEST_F(SystemTimeBase, AResetKeepsTheLastPulse)
{
   Ref<SystemTimeBaseCallbackRecord> rec(newnothrow SystemTimeBaseCallbackRecord);
   SystemTimeBaseCallbackRecord& r = *rec();
   r.SetupCallback(hub(), SYSTEM_TIMEBASE_ADDRESS);
   r.ControlPointValueUpdated(SYSTEM_PULSE_ADDRESS, I32(1));
   r.ResetCallback();
   r.SetupCallback(hub(), SYSTEM_TIMEBASE_ADDRESS);
   hub()->now = 1000;
   r.ControlPointValueUpdated(LOW_LEVEL, I64(5000000));
   EXPECT_FALSE(r.IsUpdatePending()); // a reading alone does not publish any more
   r.ControlPointValueUpdated(SYSTEM_PULSE_ADDRESS, I32(2));
   EXPECT_TRUE(r.IsUpdatePending());
   r.ControlPointValueUpdated(LOW_LEVEL, F32(1.0f)); // not a clock reading
   // The one entry is the integer reading. The float added none.
   EXPECT_EQ(r.GetOffsetHistoryLength(), 1u);
   r.ResetCallback();
}
