#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <string>
#include <thread>

#include "corvid/util/TimeUtilityFunctions.h"

using namespace corvid;

TEST(ClockTest, RunTimeIsMonotonicAndShiftedByTheOffset)
{
   uint64 prev = GetRunTime64();
   for (int i = 0; i < 1000; i++)
   {
      const uint64 now = GetRunTime64();
      ASSERT_GE(now, prev);
      prev = now;
   }

   const int64 oldOffset = GetPerProcessRunTime64Offset();
   const uint64 a = GetRunTime64();
   SetPerProcessRunTime64Offset(oldOffset - 1000000);
   EXPECT_EQ(GetPerProcessRunTime64Offset(), oldOffset - 1000000);
   const uint64 b = GetRunTime64();
   SetPerProcessRunTime64Offset(oldOffset);
   const uint64 c = GetRunTime64();
   EXPECT_LE(a, b + 1000000);
   EXPECT_LE(b + 1000000, c);
   EXPECT_LT(c - a, 30000000u); // generous for a busy machine; a shift in other units is caught above
}

TEST(ClockTest, SnoozeWaitsAndReturnsEarlyWhenInterrupted)
{
   // Upper bounds are generous (a busy machine) and far below the wrong waits (forever, or a day).
   uint64 t0 = GetRunTime64();
   EXPECT_EQ(Snooze64(0), B_NO_ERROR);
   EXPECT_LT(GetRunTime64() - t0, 5000000u);

   t0 = GetRunTime64();
   EXPECT_EQ(Snooze64(20000), B_NO_ERROR);
   EXPECT_GE(GetRunTime64() - t0, 20000u);

   // A signal without SA_RESTART interrupts the wait: a finite sleep answers the errno text, an endless one
   // B_GENERIC_ERROR.
   struct sigaction sa = {}, old = {};
   sa.sa_handler = [](int) {};
   sigemptyset(&sa.sa_mask);
   ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
   const pthread_t self = pthread_self();
   for (uint64 micros : {uint64(60000000), CORVID_TIME_NEVER})
   {
      std::thread kicker(
          [self]
          {
             (void)Snooze64(50000);
             pthread_kill(self, SIGUSR1);
          });
      t0 = GetRunTime64();
      const status_t ret = Snooze64(micros);
      kicker.join();
      EXPECT_LT(GetRunTime64() - t0, 30000000u);
      if (micros == CORVID_TIME_NEVER)
         EXPECT_EQ(ret, B_GENERIC_ERROR);
      else
         EXPECT_STREQ(ret(), strerror(EINTR));
   }
   sigaction(SIGUSR1, &old, nullptr);
}

TEST(ClockTest, LocalTimeAddsTheZoneOffsetAndDaylightHour)
{
   const char* oldTz = getenv("TZ");
   const std::string saved = oldTz ? oldTz : "";
   struct Case
   {
      const char* tz;
      int64 hours;
   };
   // Three hours east without daylight time; one hour east with daylight time all year.
   for (const Case& c : {Case{"XXX-3", 3}, Case{"AAA-1BBB,J1/0,J365/24", 2}})
   {
      setenv("TZ", c.tz, 1);
      tzset();
      const uint64 utc = GetCurrentTime64(TIME_TYPE_UTC);
      const uint64 local = GetCurrentTime64(TIME_TYPE_LOCAL);
      const int64 diff = static_cast<int64>(local - utc) - c.hours * 3600000000LL;
      // The time between the two readings: generous for a busy machine, far below a wrong zone's hour.
      EXPECT_GE(diff, 0) << c.tz;
      EXPECT_LT(diff, 60000000) << c.tz;
      EXPECT_LT(GetCurrentTime64(2) - utc, 60000000u) << "an unknown time type reads as UTC";
   }
   if (oldTz)
      setenv("TZ", saved.c_str(), 1);
   else
      unsetenv("TZ");
   tzset();
}

TEST(ClockTest, DeadlinesSaturateAtNever)
{
   constexpr uint64 N = CORVID_TIME_NEVER;
   const struct
   {
      uint64 a, b, sum;
   } cases[] = {{5, 7, 12}, {0, 0, 0}, {N - 10, 9, N - 1}, {N - 10, 10, N}, {N - 10, 11, N}, {N, 0, N}, {1, N, N}};
   for (const auto& c : cases) EXPECT_EQ(AddTimeSaturated(c.a, c.b), c.sum) << c.a << " + " << c.b;
}
