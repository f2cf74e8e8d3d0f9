// Arithmetic on signed 64-bit nanosecond times that saturates at the ends of the range instead of overflowing:
// loop arithmetic with large or endless loop counts reaches past int64, and INT64_MAX already means "no end".
#ifndef QORVCOMMON_CUES_SATURATINGTIME_H
#define QORVCOMMON_CUES_SATURATINGTIME_H

#include <cstdint>

#include "corvid/support/CorvidSupport.h"

namespace qorvcommon
{

inline corvid::int64 SaturatingAdd(corvid::int64 a, corvid::int64 b)
{
   corvid::int64 r;
   if (!__builtin_add_overflow(a, b, &r)) return r;
   return (b > 0) ? INT64_MAX : INT64_MIN;
}

inline corvid::int64 SaturatingSubtract(corvid::int64 a, corvid::int64 b)
{
   corvid::int64 r;
   if (!__builtin_sub_overflow(a, b, &r)) return r;
   return (b < 0) ? INT64_MAX : INT64_MIN;
}

inline corvid::int64 SaturatingMultiply(corvid::int64 a, corvid::int64 b)
{
   corvid::int64 r;
   if (!__builtin_mul_overflow(a, b, &r)) return r;
   return ((a < 0) == (b < 0)) ? INT64_MAX : INT64_MIN;
}

/** |a - b|, at most INT64_MAX. */
inline corvid::int64 SaturatingDistance(corvid::int64 a, corvid::int64 b)
{
   const corvid::int64 d = SaturatingSubtract(a, b);
   if (d >= 0) return d;
   return (d == INT64_MIN) ? INT64_MAX : -d;
}

} // namespace qorvcommon

#endif
