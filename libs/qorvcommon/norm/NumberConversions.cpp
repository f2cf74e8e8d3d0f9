#include "qorvcommon/norm/NumberConversions.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

#include "corvid/util/AsciiCharacters.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

/** The magnitude of the digits at text, saturating at limit; text ends past the digits. */
uint64 ParseMagnitude(const char*& text, uint64 limit)
{
   uint64 ret = 0;
   for (; (*text >= '0') && (*text <= '9'); text++)
   {
      const uint64 digit = static_cast<uint64>(*text - '0');
      ret = (ret > (limit - digit) / 10) ? limit : (ret * 10 + digit);
   }
   return ret;
}

/** The magnitude as a signed value, saturating: negative magnitudes may reach one further. */
template <typename Int>
Int Signed(uint64 magnitude, bool negative)
{
   constexpr uint64 maxPositive = static_cast<uint64>(std::numeric_limits<Int>::max());
   if (!negative) return static_cast<Int>((magnitude > maxPositive) ? maxPositive : magnitude);
   if (magnitude > maxPositive) return std::numeric_limits<Int>::min();
   return static_cast<Int>(-static_cast<Int>(magnitude));
}

} // namespace

int32 ParseLeadingInt32(const char* text)
{
   if (text == nullptr) return 0;
   while (IsAsciiSpace(*text)) text++;
   bool negative = false;
   if ((*text == '-') || (*text == '+')) negative = (*text++ == '-');
   return Signed<int32>(ParseMagnitude(text, static_cast<uint64>(INT32_MAX) + 1), negative);
}

int64 ParseLeadingInt64(const char* text)
{
   if (text == nullptr) return 0;
   bool negative = false;
   for (; *text == '-'; text++) negative = !negative;
   return Signed<int64>(ParseMagnitude(text, static_cast<uint64>(INT64_MAX) + 1), negative);
}

double ParseLeadingDouble(const char* text)
{
   if (text == nullptr) return 0.0;
#if defined(__GLIBC__) || defined(__APPLE__)
   // The C locale, made once, so that a host that changed the process's locale does not change what '.' means.
   static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
   if (cLocale != static_cast<locale_t>(0)) return strtod_l(text, nullptr, cLocale);
#endif
   return strtod(text, nullptr);
}

} // namespace qorvcommon
