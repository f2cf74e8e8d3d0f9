/*
 * Reads the monotonic and wall clocks as microsecond counts and sleeps by way of select(). The
 * first run-time reading checks that the monotonic clock can be read, and each one adds a
 * process-wide atomic offset, which wall-clock readings ignore.
 */
#include "corvid/util/TimeUtilityFunctions.h"

#include <atomic>
#include <ctime>
#include <sys/select.h>
#include <sys/time.h>

namespace corvid
{

namespace
{
std::atomic<int64> _perProcessRunTimeOffset{0};
std::atomic<bool> _clockChecked{false};
} // namespace

void InitClockFrequency()
{
   struct timespec res;
   CORVID_ASSERT(clock_getres(CLOCK_MONOTONIC, &res) == 0, "clock_getres() failed!");
   _clockChecked.store(true, std::memory_order_relaxed);
}

uint64 GetRunTime64()
{
   // Threads that race here merely repeat the check; the flag publishes no other data, so relaxed
   // order is enough.
   if (!_clockChecked.load(std::memory_order_relaxed)) [[unlikely]]
      InitClockFrequency();
   struct timespec ts;
   (void)clock_gettime(CLOCK_MONOTONIC, &ts);
   const uint64 micros = (static_cast<uint64>(ts.tv_sec) * 1000000) + (static_cast<uint64>(ts.tv_nsec) / 1000);
   // A negative offset wraps as unsigned and still subtracts: -5 adds 2^64 - 5, leaving micros -
   // 5.
   return micros + static_cast<uint64>(_perProcessRunTimeOffset.load(std::memory_order_relaxed));
}

void SetPerProcessRunTime64Offset(int64 offset)
{
   _perProcessRunTimeOffset.store(offset);
}

int64 GetPerProcessRunTime64Offset()
{
   return _perProcessRunTimeOffset.load();
}

uint64 GetCurrentTime64(uint32 timeType)
{
   struct timeval tv;
   (void)gettimeofday(&tv, nullptr);
   const uint64 utc = (static_cast<uint64>(tv.tv_sec) * 1000000) + static_cast<uint64>(tv.tv_usec);
   if (timeType != TIME_TYPE_LOCAL) return utc;

   // Zone offset: the current second broken down as UTC, then read back as if it were local time.
   const time_t now = time(nullptr);
   struct tm gmt;
   if (gmtime_r(&now, &gmt) == nullptr) return utc;
   const time_t asLocal = mktime(&gmt);
   const int64 offsetSeconds = static_cast<int64>(now) - static_cast<int64>(asLocal);
   uint64 ret = utc + static_cast<uint64>(offsetSeconds * 1000000);
   // mktime() took the fields as standard time and set tm_isdst if daylight time applies: one hour
   // east of UTC gives 3600 seconds, and summer adds 3600 more.
   if (gmt.tm_isdst > 0) ret += 3600000000ULL;
   return ret;
}

status_t Snooze64(uint64 micros)
{
   if (micros == CORVID_TIME_NEVER)
   {
      while (true)
      {
         // Rebuilt on each pass because select() may overwrite the timeout with the time left.
         struct timeval tv = {86400, 0};
         if (select(0, nullptr, nullptr, nullptr, &tv) < 0) return B_GENERIC_ERROR;
      }
   }

   struct timeval tv;
   tv.tv_sec = static_cast<time_t>(micros / 1000000); // 64 bits: a delay past 68 years must not wrap negative
   tv.tv_usec = static_cast<suseconds_t>(micros % 1000000);
   return (select(0, nullptr, nullptr, nullptr, &tv) < 0) ? B_ERRNO : B_NO_ERROR;
}

} // namespace corvid
