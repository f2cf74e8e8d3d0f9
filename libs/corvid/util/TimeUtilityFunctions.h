// Microsecond clocks and sleeping. All times are unsigned 64-bit microseconds; all ones means never.
#ifndef CORVID_UTIL_TIMEUTILITYFUNCTIONS_H
#define CORVID_UTIL_TIMEUTILITYFUNCTIONS_H

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

/** The time value that means never, or forever. */
inline constexpr uint64 CORVID_TIME_NEVER = ~static_cast<uint64>(0);

enum
{
   TIME_TYPE_UTC = 0,
   TIME_TYPE_LOCAL,
   NUM_TIME_TYPES
};

inline constexpr uint64 SecondsToMicros(uint64 s)
{
   return s * 1000000;
}
inline constexpr uint64 MillisToMicros(uint64 ms)
{
   return ms * 1000;
}
inline constexpr uint64 MicrosToSeconds(uint64 us)
{
   return us / 1000000;
}
inline constexpr uint64 MicrosToMillis(uint64 us)
{
   return us / 1000;
}

/** a + b, or CORVID_TIME_NEVER where the sum would reach it (so a never stays never). */
inline constexpr uint64 AddTimeSaturated(uint64 a, uint64 b)
{
   return (b >= CORVID_TIME_NEVER - a) ? CORVID_TIME_NEVER : (a + b);
}

/** Checks that the monotonic clock can be read; a clock that cannot is a fatal assertion. */
void InitClockFrequency();

/** Monotonic run time in microseconds, plus the per-process offset. */
uint64 GetRunTime64();

/** Offset added to every run-time reading; set it before threads start. */
void SetPerProcessRunTime64Offset(int64 offset);
int64 GetPerProcessRunTime64Offset();

/** Wall-clock microseconds since 1970, in UTC or shifted to local time. */
uint64 GetCurrentTime64(uint32 timeType = TIME_TYPE_UTC);

/** Sleeps for the given microseconds (all ones: until a wait fails). An interrupted sleep returns its error. */
status_t Snooze64(uint64 micros);

} // namespace corvid

#endif
