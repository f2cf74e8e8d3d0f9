/*
 * Turns status text into numbers with one saturating digit loop that both public parsers share,
 * each passing its own limit. The signed parser first skips white space and a sign; the unsigned
 * one starts at the digits, so "-5" or " 5" reads as 0.
 */
#include "qorvcommon/status/StatusNumbers.h"

#include <limits>

#include "corvid/util/AsciiCharacters.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

/** The digits at text as a magnitude, saturating at limit. */
uint64 StatusDigits(const char* text, uint64 limit)
{
   uint64 ret = 0;
   for (; IsAsciiDigit(*text); text++)
   {
      const uint64 digit = static_cast<uint64>(*text - '0');
      // Tests before multiplying, as the product could wrap: with limit 4294967295 and ret
      // 429496729, a 5 still fits and a 6 saturates.
      ret = (ret > (limit - digit) / 10) ? limit : (ret * 10 + digit);
   }
   return ret;
}

} // namespace

int64 ParseStatusInt64(const char* text)
{
   if (text == nullptr) return 0;
   while (IsAsciiSpace(*text)) text++;
   const bool negative = (*text == '-');
   if ((*text == '-') || (*text == '+')) text++;
   constexpr uint64 maxPositive = static_cast<uint64>(std::numeric_limits<int64>::max());
   const uint64 magnitude = StatusDigits(text, maxPositive + 1);
   if (!negative) return static_cast<int64>((magnitude > maxPositive) ? maxPositive : magnitude);
   // A magnitude of 2^63 has no positive int64, so the minimum is returned directly instead of by
   // a negation.
   return (magnitude > maxPositive) ? std::numeric_limits<int64>::min() : -static_cast<int64>(magnitude);
}

uint32 ParseStatusUint32(const char* text)
{
   return (text == nullptr) ? 0 : static_cast<uint32>(StatusDigits(text, std::numeric_limits<uint32>::max()));
}

} // namespace qorvcommon
