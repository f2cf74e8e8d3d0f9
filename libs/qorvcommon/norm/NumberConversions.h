// Number conversions shared by the normalizers: rounding half away from zero, conversions to integers and floats
// that saturate at the target's range instead of overflowing, and parsers of typed numbers that behave like the C
// library's atoi, Atoll and atof, but never overflow and always read '.' as the decimal point.
#ifndef QORVCOMMON_NORM_NUMBERCONVERSIONS_H
#define QORVCOMMON_NORM_NUMBERCONVERSIONS_H

#include <cmath>
#include <limits>
#include <type_traits>

#include "corvid/support/CorvidSupport.h"

namespace qorvcommon
{

/** x rounded to a whole number, halves away from zero (x + 0.5 truncated for x >= 0, -(0.5 - x) truncated
 *  otherwise). Values too large to have a fraction, infinities and NaN come back unchanged. */
inline double RoundHalfAwayFromZero(double x)
{
   if (!(std::fabs(x) < 4503599627370496.0)) return x; // 2^52: already whole (or not a number)
   return (x >= 0.0) ? std::trunc(x + 0.5) : -std::trunc(0.5 - x);
}

/** x truncated toward zero into Int, saturating at Int's range; NaN gives 0. */
template <typename Int>
Int SaturatingTruncate(double x)
{
   static_assert(std::is_integral_v<Int>);
   if (std::isnan(x)) return 0;
   constexpr Int lo = std::numeric_limits<Int>::min();
   constexpr Int hi = std::numeric_limits<Int>::max();
   if (x <= static_cast<double>(lo)) return lo;
   if (x >= static_cast<double>(hi)) return hi; // the double of hi may round up past it: compare with >=
   return static_cast<Int>(x);
}

/** x rounded half away from zero into Int, saturating at Int's range; NaN gives 0. */
template <typename Int>
Int SaturatingRound(double x)
{
   return SaturatingTruncate<Int>(RoundHalfAwayFromZero(x));
}

/** v clamped to the int32 range. */
inline corvid::int32 SaturatingInt32(corvid::int64 v)
{
   return static_cast<corvid::int32>((v < INT32_MIN) ? INT32_MIN : ((v > INT32_MAX) ? INT32_MAX : v));
}

/** x as a float, saturating at the largest finite float; NaN gives 0. */
inline corvid::float32 SaturatingFloat(double x)
{
   constexpr double fmax = std::numeric_limits<corvid::float32>::max();
   if (std::isnan(x)) return 0.0f;
   if (x >= fmax) return std::numeric_limits<corvid::float32>::max();
   if (x <= -fmax) return -std::numeric_limits<corvid::float32>::max();
   return static_cast<corvid::float32>(x);
}

/** atoi: white space skipped, an optional sign, decimal digits up to the first other character; 0 without digits.
 *  Saturates at the int32 range. */
corvid::int32 ParseLeadingInt32(const char* text);

/** Atoll: each leading '-' flips the sign, no white space skipped, decimal digits up to the first other character;
 *  0 without digits. Saturates at the int64 range. */
corvid::int64 ParseLeadingInt64(const char* text);

/** atof: white space skipped, then the longest decimal (or "inf", "nan", hexadecimal) number at the start, with '.'
 *  as the decimal point whatever the process's locale; 0 without one. */
double ParseLeadingDouble(const char* text);

} // namespace qorvcommon

#endif
