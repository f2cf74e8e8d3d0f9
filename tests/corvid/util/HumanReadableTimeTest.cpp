/*
 * Checks the conversions between microsecond time stamps, calendar fields and text, and between
 * interval lengths and text. One fixed stamp and its hand-written breakdown serve as the
 * reference: the breakdown is expanded through patterns, the stamp is broken down and rebuilt, and
 * date texts are parsed back into stamps. Stamp conversions depend on the time zone of the
 * process, so those tests set TZ through a scoped object first. The interval tests are tables for
 * printing and parsing, including values at the limits of 64 bits.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "corvid/util/HumanReadableTime.h"

using namespace corvid;

namespace
{

// 2021-01-05 13:04:09.123456 UTC, a Tuesday.
constexpr uint64 kStampSeconds = 1609851849ULL;
constexpr uint64 kStamp = kStampSeconds * 1000000ULL + 123456ULL;

/** Runs the test body under another time zone and restores the previous one. */
class ScopedTimeZone
{
public:
   explicit ScopedTimeZone(const char* tz)
   {
      // getenv() returns a pointer into the environment, which setenv() may invalidate, so the old
      // value is copied to _old before TZ is overwritten.
      const char* old = getenv("TZ");
      _hadOld = (old != nullptr);
      if (_hadOld) _old = old;
      setenv("TZ", tz, 1);
      // Makes the C library read TZ again; without it, local time conversions could go on using
      // the previous zone.
      tzset();
   }
   ~ScopedTimeZone()
   {
      if (_hadOld)
         setenv("TZ", _old.c_str(), 1);
      else
         unsetenv("TZ");
      tzset();
   }

private:
   bool _hadOld;
   std::string _old;
};

// Month, day of month and day of week count from 0: month 0 is January, day 4 prints as 05, and
// weekday 2 is Tuesday because 0 is Sunday.
const HumanReadableTimeValues kValues(2021, 0, 4, 2, 13, 4, 9, 123456);

} // namespace

TEST(HumanReadableTimeTest, TokenExpansion)
{
   const struct
   {
      const char *pattern, *expected;
   } cases[] = {
       {"log_%f.txt", "log_2021-01-05_13h04m09.txt"},
       {"%T", "January 05 2021 13:04:09"},
       {"%t", "2021/01/05 13:04:09"},
       {"%q %Q %d %W %w %x", "Tuesday January 05 03 03 123456"},
       {"%Y-%M-%D %h:%m:%s", "2021-01-05 13:04:09"},
       {"no tokens here", "no tokens here"},
       {"100%%", "100%"},
       {"%%Y", "2021"}, // the doubled percent sign protects nothing
       {"", ""},
   };
   ScopedTimeZone tz("UTC");
   for (const auto& c : cases) EXPECT_EQ(kValues.ExpandTokens(c.pattern), c.expected) << c.pattern;
   EXPECT_EQ(kValues.ToString(), "January 05 2021 13:04:09");

   // Out-of-range fields are kept as given. Names are clamped to the nearest end of their list, so
   // 14 reads December and -3 reads Sunday, while the month number is printed unclamped: 14 + 1 =
   // 15.
   HumanReadableTimeValues odd(kValues);
   odd.SetMonth(14);
   odd.SetDayOfWeek(-3);
   EXPECT_EQ(odd.ExpandTokens("%Q %M %q"), "December 15 Sunday");

   // One random number per expansion, the same at every %r.
   const String r = kValues.ExpandTokens("%r-%r");
   const int32 dash = r.IndexOf('-');
   ASSERT_GT(dash, 0);
   EXPECT_EQ(r.Substring(0, dash), r.Substring(dash + 1));
   EXPECT_EQ(r.IndexOf('%'), -1);
}

TEST(HumanReadableTimeTest, BreakDownAndBack)
{
   HumanReadableTimeValues v;
   {
      ScopedTimeZone tz("UTC");
      ASSERT_TRUE(GetHumanReadableTimeValues(kStamp, v, TIME_TYPE_UTC).IsOK());
      EXPECT_EQ(v, kValues);
      EXPECT_EQ(GetHumanReadableTimeString(kStamp, TIME_TYPE_UTC), "2021/01/05 13:04:09");

      uint64 back = 0;
      ASSERT_TRUE(GetTimeStampFromHumanReadableTimeValues(v, back, TIME_TYPE_UTC).IsOK());
      EXPECT_EQ(back, kStampSeconds * 1000000ULL); // the microseconds are dropped
   }
   {
      // Five hours behind UTC, no daylight-saving time.
      ScopedTimeZone tz("EST5");
      // With this type the stamp is taken as UTC and shifted to the zone of the process: 13 - 5 =
      // 8 o'clock.
      ASSERT_TRUE(GetHumanReadableTimeValues(kStamp, v, TIME_TYPE_UTC).IsOK());
      EXPECT_EQ(v.GetHour(), 8);
      EXPECT_EQ(GetHumanReadableTimeString(kStamp, TIME_TYPE_UTC), "2021/01/05 08:04:09");
      ASSERT_TRUE(GetHumanReadableTimeValues(kStamp, v, TIME_TYPE_LOCAL).IsOK());
      EXPECT_EQ(v, kValues); // a local value is shown unchanged
      EXPECT_EQ(GetHumanReadableTimeString(kStamp, TIME_TYPE_LOCAL), "2021/01/05 13:04:09");

      uint64 back = 0;
      ASSERT_TRUE(GetTimeStampFromHumanReadableTimeValues(kValues, back, TIME_TYPE_LOCAL).IsOK());
      EXPECT_EQ(back, kStampSeconds * 1000000ULL);
      // The opposite direction: the fields are wall-clock time in EST5, so 13:04:09 there is
      // 18:04:09 UTC, hence the added 5 * 3600 seconds.
      ASSERT_TRUE(GetTimeStampFromHumanReadableTimeValues(kValues, back, TIME_TYPE_UTC).IsOK());
      EXPECT_EQ(back, (kStampSeconds + 5 * 3600) * 1000000ULL);
   }

   EXPECT_EQ(GetHumanReadableTimeValues(CORVID_TIME_NEVER, v), B_BAD_ARGUMENT);
   EXPECT_EQ(GetHumanReadableTimeString(CORVID_TIME_NEVER), "(never)");
}

TEST(HumanReadableTimeTest, ParseTimeString)
{
   {
      ScopedTimeZone tz("UTC");
      EXPECT_EQ(ParseHumanReadableTimeString("2021/01/05 13:04:09", TIME_TYPE_UTC), kStampSeconds * 1000000ULL);
      // In the UTC zone both time types give the same result, so this round trip holds whichever
      // type is the default.
      EXPECT_EQ(GetHumanReadableTimeString(ParseHumanReadableTimeString("2021/01/05 13:04:09")), "2021/01/05 13:04:09");
      // Without a time of day the result is midnight: 13:04:09 is 47049 seconds, and 1609851849 -
      // 47049 = 1609804800.
      EXPECT_EQ(ParseHumanReadableTimeString("2021/01/05", TIME_TYPE_UTC), 1609804800ULL * 1000000ULL);
   }
   {
      ScopedTimeZone tz("EST5");
      const uint64 utc = ParseHumanReadableTimeString("2021/01/05 13:04:09", TIME_TYPE_UTC);
      EXPECT_EQ(utc, (kStampSeconds + 5 * 3600) * 1000000ULL);
      EXPECT_EQ(GetHumanReadableTimeString(utc, TIME_TYPE_UTC), "2021/01/05 13:04:09");
      const uint64 local = ParseHumanReadableTimeString("2021/01/05 13:04:09", TIME_TYPE_LOCAL);
      EXPECT_EQ(local, kStampSeconds * 1000000ULL);
      EXPECT_EQ(GetHumanReadableTimeString(local, TIME_TYPE_LOCAL), "2021/01/05 13:04:09");
   }

   // Case does not matter, and the form in parentheses is accepted too, so what
   // GetHumanReadableTimeString() prints for never can be read back.
   EXPECT_EQ(ParseHumanReadableTimeString("never"), CORVID_TIME_NEVER);
   EXPECT_EQ(ParseHumanReadableTimeString("(NEVER)"), CORVID_TIME_NEVER);
   // A date the C library cannot represent is never, not a plausible-looking time.
   EXPECT_EQ(ParseHumanReadableTimeString("2147483647/2147483647/1"), CORVID_TIME_NEVER);
   EXPECT_EQ(ParseHumanReadableTimeString("-99999999999999999999/-99999999999999999999/5"), CORVID_TIME_NEVER);
}

TEST(HumanReadableTimeTest, IntervalTexts)
{
   const uint64 second = 1000000ULL, minute = 60 * second, hour = 60 * minute, day = 24 * hour;
   const struct
   {
      uint64 interval;
      uint32 maxClauses;
      // With one minute here, the trailing second of an interval of 1 hour, 1 minute and 1 second
      // is left out.
      uint64 minPrecision;
      // Rounds to the nearest unit, with halves going up: at one clause, 90 seconds become 2
      // minutes, but 89 seconds stay 1 minute.
      bool roundUp;
      const char* expected;
      bool accurate;
   } cases[] = {
       {90 * second, 2, 0, false, "1 minute, 30 seconds", true},
       {90 * second, 1, 0, false, "1 minute", false},
       {90 * second, 1, 0, true, "2 minutes", false},
       {89 * second, 1, 0, true, "1 minute", false},
       {90 * second - 1, 2, 0, true, "1 minute, 29 seconds", false}, // only a last first clause is rounded
       {1000, UINT32_MAX, 0, false, "1 millisecond", true},
       {0, UINT32_MAX, 0, false, "0 microseconds", true},
       {0, 1, 0, true, "0 microseconds", true}, // nothing dropped, nothing to round
       {5, 1, 0, true, "5 microseconds", true},
       {hour + minute + second, 3, 0, false, "1 hour, 1 minute, 1 second", true},
       {hour + minute + second, UINT32_MAX, minute, false, "1 hour, 1 minute", false},
       {2 * 365 * day + 3 * day, UINT32_MAX, 0, false, "2 years, 3 days", true},
       {8 * day, UINT32_MAX, 0, false, "1 week, 1 day", true},
       {CORVID_TIME_NEVER, 1, 0, false, "forever", true},
   };
   for (const auto& c : cases)
   {
      // Starts as the opposite of the expected value, so a call that fails to write the flag is
      // noticed.
      bool accurate = !c.accurate;
      EXPECT_EQ(GetHumanReadableTimeIntervalString(c.interval, c.maxClauses, c.minPrecision, &accurate, c.roundUp),
                c.expected)
          << c.interval;
      if (c.interval != CORVID_TIME_NEVER)
      {
         EXPECT_EQ(accurate, c.accurate) << c.interval;
      }
   }

   EXPECT_EQ(GetHumanReadableSignedTimeIntervalString(-1500000, 2, 0), "-1 second, 500 milliseconds");
   EXPECT_EQ(GetHumanReadableSignedTimeIntervalString(2000), "2 milliseconds");
   EXPECT_EQ(GetHumanReadableSignedTimeIntervalString(INT64_MAX), "forever");
   // INT64_MIN has no positive counterpart in 64 signed bits, so negating it as an int64 would
   // overflow. Its magnitude of 2^63 microseconds is a little over 292471 years of 365 days.
   EXPECT_TRUE(GetHumanReadableSignedTimeIntervalString(INT64_MIN, 1).StartsWith("-292471 years"));
}

TEST(HumanReadableTimeTest, ParseIntervals)
{
   // A bare number and a number with an unknown unit count as seconds, and a unit without a number
   // counts once. Months have 30 days (2 mo is 60 days) and years 365.
   const struct
   {
      const char* text;
      // In microseconds. Results that do not fit saturate to never: 600000 years would be about
      // 1.89e19, above the 64-bit limit of about 1.84e19. The largest 64-bit value itself reads as
      // never, so one less is the longest finite interval.
      uint64 expected;
   } cases[] = {
       {"5", 5000000ULL},
       {"1.5 hours", 5400000000ULL},
       {"2 weeks, 1 day", 1296000000000ULL},
       {"1 hour, 30 minutes", 5400000000ULL},
       {"1 hour, 1 minute, 1 second", 3661000000ULL},
       {"forever", CORVID_TIME_NEVER},
       {"FoReVeR", CORVID_TIME_NEVER},
       {"never", CORVID_TIME_NEVER},
       {"infinite", CORVID_TIME_NEVER},
       {"hour", 3600000000ULL},
       {"xyz", 0},
       {"", 0},
       {"3 parsecs", 3000000ULL},
       {"250ms", 250000ULL},
       {"7 usec", 7ULL},
       {"10 min", 600000000ULL},
       {"2 mo", 5184000000000ULL},
       {"1 year", 31536000000000ULL},
       {"99999999999999999999.5 years", CORVID_TIME_NEVER},      // beyond 64 bits: saturates
       {"99999999999999999999 years", CORVID_TIME_NEVER},        // a count past 64 bits
       {"600000 years", CORVID_TIME_NEVER},                      // a product past 64 bits
       {"1 s, 99999999999999999999.5 years", CORVID_TIME_NEVER}, // a sum past 64 bits
       {"18446744073709551615 us", CORVID_TIME_NEVER},
       {"18446744073709551614 us", 18446744073709551614ULL},
   };
   for (const auto& c : cases) EXPECT_EQ(ParseHumanReadableTimeIntervalString(c.text), c.expected) << c.text;

   EXPECT_EQ(ParseHumanReadableSignedTimeIntervalString("-2 ms"), -2000);
   EXPECT_EQ(ParseHumanReadableSignedTimeIntervalString("3s"), 3000000);
   EXPECT_EQ(ParseHumanReadableSignedTimeIntervalString("forever"), INT64_MAX);

   // A long run of clauses is summed without deep recursion.
   String many;
   for (int i = 0; i < 100000; i++) many += "1s ";
   EXPECT_EQ(ParseHumanReadableTimeIntervalString(many), 100000ULL * 1000000ULL);

   // The second argument is what an unrecognized unit returns; 9 is no unit's multiplier here, so
   // the fallback cannot pass for a match.
   EXPECT_EQ(GetTimeUnitMultiplier("Minutes", 9), 60000000ULL);
   EXPECT_EQ(GetTimeUnitMultiplier("msec", 9), 1000ULL);
   EXPECT_EQ(GetTimeUnitMultiplier("micros", 9), 1ULL);
   EXPECT_EQ(GetTimeUnitMultiplier("", 9), 9ULL);
   EXPECT_EQ(GetTimeUnitMultiplier("fortnight", 9), 9ULL);
}
