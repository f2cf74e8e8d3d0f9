#include "qorvcommon/osc/OSCTimeTag.h"

#include <cmath>
#include <ctime>

using namespace corvid;

namespace qorvcommon
{

namespace
{
// Seconds from 1 January 1900 to 1 January 1970.
constexpr int64 SECONDS_FROM_1900_TO_1970 = 2208988800LL;
} // namespace

uint64 OSCTT_Immediately()
{
   return 1;
}

uint64 OSCTT_BiggestPossibleTimeTag()
{
   return ~static_cast<uint64>(0);
}

int OSCTT_Compare(uint64 a, uint64 b)
{
   return (a < b) ? -1 : ((a > b) ? 1 : 0);
}

uint64 OSCTT_PlusSeconds(uint64 tag, float seconds)
{
   const float ticks = seconds * 4294967296.0f;
   // Out-of-range products (and NaN) would be undefined to convert: saturate them instead.
   int64 delta;
   if (std::isnan(ticks))
      delta = 0;
   else if (ticks >= 9223372036854775807.0f)
      delta = INT64_MAX;
   else if (ticks <= -9223372036854775808.0f)
      delta = INT64_MIN;
   else
      delta = static_cast<int64>(ticks);
   return tag + static_cast<uint64>(delta);
}

uint64 OSCTT_ToMicros(uint64 tag)
{
   return (tag >> 32) * 1000000 + (((tag & 0xFFFFFFFFULL) * 1000000) >> 32);
}

uint64 OSCTT_TimeFromTimeVal(const struct timeval& tv, const struct timezone& tz)
{
   int64 seconds = tv.tv_sec;
   int64 micros = tv.tv_usec;
   seconds += micros / 1000000;
   micros %= 1000000;
   if (micros < 0)
   {
      micros += 1000000;
      seconds--;
   }
   seconds -= static_cast<int64>(tz.tz_minuteswest) * 60;
   if (tz.tz_dsttime != 0) seconds += 3600;
   seconds += SECONDS_FROM_1900_TO_1970;

   // The fraction in 64 bits: micros x 4295 would overflow 32 bits in the last microseconds of each second.
   const uint64 fraction = (static_cast<uint64>(micros) << 32) / 1000000;
   return (static_cast<uint64>(static_cast<uint32>(seconds)) << 32) | fraction;
}

uint64 OSCTT_CurrentTime()
{
   struct timeval tv;
   (void)gettimeofday(&tv, nullptr);

   // The zone as gettimeofday() once reported it: minutes west of UTC without daylight saving, and the flag.
   struct timezone tz = {0, 0};
   const time_t now = tv.tv_sec;
   struct tm local;
   if (localtime_r(&now, &local) != nullptr)
   {
      const bool dst = (local.tm_isdst > 0);
      tz.tz_minuteswest = static_cast<int>(-(local.tm_gmtoff - (dst ? 3600 : 0)) / 60);
      tz.tz_dsttime = dst ? 1 : 0;
   }
   return OSCTT_TimeFromTimeVal(tv, tz);
}

} // namespace qorvcommon
