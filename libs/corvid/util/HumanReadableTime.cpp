// Time and interval texts.
#include "corvid/util/HumanReadableTime.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "corvid/util/AsciiCharacters.h"
#include "corvid/util/StringTokenizer.h"

namespace corvid
{

namespace
{

// Indexed by a month that counts from 0, as in struct tm. ExpandTokens clamps the index before it
// reads here.
const char* const _monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const _dayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// One row of the unit table. UnitMultiplier picks rows by fixed index (7 is the month, 8 the
// year), so adding or moving a row means changing those indices too.
struct TimeUnit
{
   const char* name;
   // Fixed lengths, so twelve months are shorter than a year: 364 days print as "12 months, 4
   // days".
   uint64 micros;
};

// Ascending; the interval texts pick the largest unit that fits.
const TimeUnit _timeUnits[] = {
    {"microsecond", 1ULL},
    {"millisecond", 1000ULL},
    {"second", 1000000ULL},
    {"minute", 60ULL * 1000000ULL},
    {"hour", 60ULL * 60ULL * 1000000ULL},
    {"day", 24ULL * 60ULL * 60ULL * 1000000ULL},
    {"week", 7ULL * 24ULL * 60ULL * 60ULL * 1000000ULL},
    {"month", 30ULL * 24ULL * 60ULL * 60ULL * 1000000ULL},
    {"year", 365ULL * 24ULL * 60ULL * 60ULL * 1000000ULL},
};

// Keeps an out-of-range field from indexing past a name table: month 12 reads as "December", month
// -1 as "January".
int32 Clamp(int32 v, int32 lo, int32 hi)
{
   return (v < lo) ? lo : ((v > hi) ? hi : v);
}

/** Replaces every occurrence of token in text by value printed with format. */
void ReplaceToken(String& text, const char* token, const char* format, long value)
{
   char buf[32];
   snprintf(buf, sizeof(buf), format, value);
   (void)text.Replace(token, buf);
}

/** Breaks seconds down as local time (for UTC values) or unchanged (for local values). */
bool BreakDown(int64 seconds, uint32 timeType, struct tm& out)
{
   const time_t t = static_cast<time_t>(seconds);
   // A UTC value needs the host's zone applied to become local time. A local value already
   // includes it, so gmtime_r splits it without a second shift. The _r forms fill out instead of a
   // buffer shared between threads.
   return ((timeType == TIME_TYPE_UTC) ? localtime_r(&t, &out) : gmtime_r(&t, &out)) != nullptr;
}

/** mktime that tells a failure apart from the valid time one second before 1970. */
bool MakeLocalTime(struct tm& tmValue, time_t& out)
{
   tmValue.tm_wday = -1; // mktime sets it only on success
   out = mktime(&tmValue);
   return (out != static_cast<time_t>(-1)) || (tmValue.tm_wday != -1);
}

// Brings a 64-bit field into the int range of struct tm, where a plain cast could wrap: 4294967297
// becomes 2147483647, not 1.
int ClampToInt(int64 v)
{
   return static_cast<int>((v < INT32_MIN) ? INT32_MIN : ((v > INT32_MAX) ? INT32_MAX : v));
}

/** Microseconds per unit named at the start of text (any case), or defaultValue. Looks at a few characters
 *  only, so the interval parser can pass the rest of a long text. */
uint64 UnitMultiplier(const char* text, uint64 defaultValue)
{
   if (text[0] == '\0') return defaultValue;
   // These prefixes must be tested before the switch: "ms", "milli", "micro" and "mo" also begin
   // with 'm' and would otherwise count as minutes.
   if ((strncasecmp(text, "us", 2) == 0) || (strncasecmp(text, "micro", 5) == 0)) return 1;
   if ((strncasecmp(text, "ms", 2) == 0) || (strncasecmp(text, "milli", 5) == 0)) return 1000;
   if (strncasecmp(text, "mo", 2) == 0) return _timeUnits[7].micros;
   // From here the first letter decides, so "h", "hrs" and "hours" mean the same. The cast is
   // needed because tolower is undefined for most negative char values.
   switch (tolower(static_cast<uchar>(text[0])))
   {
   case 'd':
      return _timeUnits[5].micros;
   case 'h':
      return _timeUnits[4].micros;
   case 'm':
      return _timeUnits[3].micros;
   case 's':
      return _timeUnits[2].micros;
   case 'w':
      return _timeUnits[6].micros;
   case 'y':
      return _timeUnits[8].micros;
   default:
      return defaultValue;
   }
}

/** a + b, or the never value when the sum does not fit. */
uint64 SaturatingAdd(uint64 a, uint64 b)
{
   // Compares b with the room left above a, since a + b itself could wrap around and look small.
   return (b > CORVID_TIME_NEVER - a) ? CORVID_TIME_NEVER : a + b;
}

/** The digits at text times multiplier, or the never value when that does not fit in 64 bits. */
uint64 SaturatingDigitsTimes(const char* text, uint64 multiplier)
{
   uint64 count = 0;
   for (; IsAsciiDigit(*text); text++)
      if (__builtin_mul_overflow(count, 10, &count) || __builtin_add_overflow(count, *text - '0', &count))
         return CORVID_TIME_NEVER;
   uint64 ret;
   // A count that fits can still overflow here: 600000 years of 31536000000000 microseconds exceed
   // 64 bits.
   return __builtin_mul_overflow(count, multiplier, &ret) ? CORVID_TIME_NEVER : ret;
}

bool IsForeverText(const char* text)
{
   return (strcasecmp(text, "forever") == 0) || (strcasecmp(text, "never") == 0) || (strncasecmp(text, "inf", 3) == 0);
}

} // namespace

// Works by successive replacement over the whole string, so the order matters: the composites are
// opened first because they bring in simple tokens that later lines fill. For 5 January 2021,
// 13:04:09, "%t" becomes "%Y/%M/%D %h:%m:%s" and then "2021/01/05 13:04:09".
String HumanReadableTimeValues::ExpandTokens(const String& pattern) const
{
   if (pattern.IndexOf('%') < 0) return pattern;

   String s(pattern);
   (void)s.Replace("%%", "%");
   (void)s.Replace("%T", "%Q %D %Y %h:%m:%s");
   (void)s.Replace("%t", "%Y/%M/%D %h:%m:%s");
   (void)s.Replace("%f", "%Y-%M-%D_%hh%mm%s");
   ReplaceToken(s, "%Y", "%li", _year);
   // The fields count months and days from 0, the text from 1. Adding as long avoids an int
   // overflow at INT32_MAX where long has 64 bits.
   ReplaceToken(s, "%M", "%02li", static_cast<long>(_month) + 1);
   (void)s.Replace("%Q", _monthNames[Clamp(_month, 0, 11)]);
   ReplaceToken(s, "%D", "%02li", static_cast<long>(_dayOfMonth) + 1);
   ReplaceToken(s, "%d", "%02li", static_cast<long>(_dayOfMonth) + 1);
   ReplaceToken(s, "%W", "%02li", static_cast<long>(_dayOfWeek) + 1);
   ReplaceToken(s, "%w", "%02li", static_cast<long>(_dayOfWeek) + 1);
   (void)s.Replace("%q", _dayNames[Clamp(_dayOfWeek, 0, 6)]);
   ReplaceToken(s, "%h", "%02li", _hour);
   ReplaceToken(s, "%m", "%02li", _minute);
   ReplaceToken(s, "%s", "%02li", _second);
   ReplaceToken(s, "%x", "%06li", _microsecond);

   // One random number per expansion, the same at every %r.
   while (s.IndexOf("%r") >= 0)
   {
      const uint64 first = static_cast<uint32>(rand()), second = static_cast<uint32>(rand());
      char buf[32];
      snprintf(buf, sizeof(buf), "%llu", static_cast<unsigned long long>((first << 32) + second));
      // Without this exit a failed replacement would leave %r in the text and the loop would not
      // end.
      if (s.Replace("%r", buf) <= 0) break;
   }
   return s;
}

status_t GetHumanReadableTimeValues(uint64 timeUS, HumanReadableTimeValues& values, uint32 timeType)
{
   if (timeUS == CORVID_TIME_NEVER) return B_BAD_ARGUMENT;

   struct tm t;
   if (!BreakDown(static_cast<int64>(timeUS) / 1000000, timeType, t)) return B_ERRNO;
   // struct tm counts years from 1900 and days of the month from 1, so 5 January 2021 arrives as
   // 121, 0, 5 and is stored as 2021, 0, 4.
   values = HumanReadableTimeValues(t.tm_year + 1900, t.tm_mon, t.tm_mday - 1, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec,
                                    static_cast<int32>(timeUS % 1000000));
   return B_NO_ERROR;
}

status_t GetTimeStampFromHumanReadableTimeValues(const HumanReadableTimeValues& values, uint64& timeUS, uint32 timeType)
{
   struct tm t = {};
   t.tm_sec = values.GetSecond();
   t.tm_min = values.GetMinute();
   t.tm_hour = values.GetHour();
   // Widened before the addition so that INT32_MAX does not overflow. A day past the month's end
   // is carried over by the C library: day index 30 in April becomes 1 May.
   t.tm_mday = ClampToInt(static_cast<int64>(values.GetDayOfMonth()) + 1);
   t.tm_mon = values.GetMonth();
   t.tm_year = ClampToInt(static_cast<int64>(values.GetYear()) - 1900);
   t.tm_wday = values.GetDayOfWeek();
   t.tm_isdst = -1;

   // Cleared so that an errno left by an earlier call is not reported as the reason for this
   // failure.
   errno = 0;
   // The mirror image of BreakDown: for a UTC result the fields are local time, which mktime
   // converts, while timegm takes them unchanged for a local result.
   const time_t seconds = (timeType == TIME_TYPE_UTC) ? mktime(&t) : timegm(&t);
   if (seconds == static_cast<time_t>(-1)) return (errno != 0) ? B_ERRNO : B_ERROR;
   timeUS = static_cast<uint64>(static_cast<int64>(seconds)) * 1000000;
   return B_NO_ERROR;
}

String GetHumanReadableTimeString(uint64 timeUS, uint32 timeType)
{
   if (timeUS == CORVID_TIME_NEVER) return "(never)";

   struct tm t;
   if (!BreakDown(static_cast<int64>(timeUS) / 1000000, timeType, t)) return String();
   char buf[96];
   snprintf(buf, sizeof(buf), "%02i/%02i/%02i %02i:%02i:%02i", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
            t.tm_min, t.tm_sec);
   return buf;
}

uint64 ParseHumanReadableTimeString(const String& text, uint32 timeType)
{
   if (text.IndexOfIgnoreCase("never") >= 0) return CORVID_TIME_NEVER;

   // year/month/day hour:minute:second; a missing field counts as 0.
   int64 fields[6] = {0, 0, 0, 0, 0, 0};
   StringTokenizer tok(text.Cstr(), "/:", " \t\r\n");
   for (uint32 i = 0; i < CORVID_ARRAYITEMS(fields); i++)
   {
      const char* token = tok.GetNextToken();
      if (token == nullptr) break;
      fields[i] = strtol(token, nullptr, 10); // atoi, without its undefined overflow
   }

   struct tm t = {};
   // The inner clamp keeps the subtraction from overflowing when strtol returned its minimum; the
   // outer one brings the result back into int range.
   t.tm_year = ClampToInt(ClampToInt(fields[0]) - 1900LL);
   t.tm_mon = ClampToInt(ClampToInt(fields[1]) - 1LL);
   t.tm_mday = ClampToInt(fields[2]);
   t.tm_hour = ClampToInt(fields[3]);
   t.tm_min = ClampToInt(fields[4]);
   t.tm_sec = ClampToInt(fields[5]);
   t.tm_isdst = 0;

   time_t seconds;
   if (!MakeLocalTime(t, seconds)) return CORVID_TIME_NEVER; // no such time: never, not a plausible-looking value

   uint64 ret = static_cast<uint64>(static_cast<int64>(seconds));
   // Example in a zone two hours ahead of UTC without daylight saving: "1970/01/02 00:00:00" gives
   // 79200 seconds. Its UTC fields, 22:00 on 1 January, read as local time give 72000. Adding the
   // difference of 7200 yields 86400, the typed fields taken unchanged.
   if (timeType == TIME_TYPE_LOCAL)
   {
      // Shift by the zone offset: read the seconds back as if they were local time.
      struct tm utc;
      time_t asLocal;
      if ((gmtime_r(&seconds, &utc) != nullptr) && MakeLocalTime(utc, asLocal))
         ret += static_cast<uint64>(static_cast<int64>(seconds)) - static_cast<uint64>(static_cast<int64>(asLocal));
   }
   return ret * 1000000;
}

// Takes off the largest unit that fits and hands the remainder to the next pass: 3900000000 gives
// 1 hour, the remaining 300000000 gives 5 minutes, and the text is "1 hour, 5 minutes".
String GetHumanReadableTimeIntervalString(uint64 intervalUS, uint32 maxClauses, uint64 minPrecision,
                                          bool* optRetIsAccurate, bool roundUp)
{
   if (intervalUS == CORVID_TIME_NEVER) return "forever";

   String ret;
   // Example with roundUp and one clause: 90 minutes are 1 hour with 30 minutes left, which is
   // half the unit, so the count rises to 2 and the text is "2 hours".
   bool roundThisClause = roundUp;
   while (true)
   {
      uint32 unit = 0;
      while ((unit + 1 < CORVID_ARRAYITEMS(_timeUnits)) && (_timeUnits[unit + 1].micros <= intervalUS)) unit++;
      const uint64 unitMicros = _timeUnits[unit].micros;
      uint64 count = intervalUS / unitMicros;
      const uint64 remainder = intervalUS % unitMicros;
      // A maxClauses of 0 acts like 1, so there is at least one clause; an interval of 0 gives "0
      // microseconds".
      const bool isLastClause = (maxClauses < 2) || (remainder <= minPrecision);

      // Only a clause that drops a remainder is rounded, to the nearer whole unit.
      if (roundThisClause && isLastClause && (remainder > 0) && (remainder >= (unitMicros >> 1))) count++;

      char buf[64];
      snprintf(buf, sizeof(buf), "%llu %s%s", static_cast<unsigned long long>(count), _timeUnits[unit].name,
               (count == 1) ? "" : "s");
      ret += buf;

      if ((remainder == 0) || isLastClause)
      {
         // Judged by the remainder, not by the rounded count, so "2 hours" for 90 minutes reports
         // false.
         if (optRetIsAccurate) *optRetIsAccurate = (remainder == 0);
         return ret;
      }
      ret += ", ";
      intervalUS = remainder;
      // Reached with maxClauses at 2 or more, so the unsigned count cannot wrap below 0.
      maxClauses--;
      roundThisClause = false; // only the first clause is ever rounded
   }
}

String GetHumanReadableSignedTimeIntervalString(int64 intervalUS, uint32 maxClauses, uint64 minPrecision,
                                                bool* optRetIsAccurate, bool roundUp)
{
   if (intervalUS == INT64_MAX) return "forever";
   // Negating as unsigned gives the right magnitude even for INT64_MIN, whose positive counterpart
   // does not fit in int64.
   if (intervalUS < 0)
      return String("-") + GetHumanReadableTimeIntervalString(0 - static_cast<uint64>(intervalUS), maxClauses,
                                                              minPrecision, optRetIsAccurate, roundUp);
   return GetHumanReadableTimeIntervalString(static_cast<uint64>(intervalUS), maxClauses, minPrecision,
                                             optRetIsAccurate, roundUp);
}

uint64 ParseHumanReadableTimeIntervalString(const String& text)
{
   // Clauses such as "1 hour, 30 minutes" are summed one after the other.
   uint64 total = 0;
   const char* p = text.Cstr();
   while (true)
   {
      if (IsForeverText(p)) return CORVID_TIME_NEVER;

      // Words before the number are skipped, so "in 5 minutes" is read from the 5. A minus sign is
      // skipped too, which is why the signed parser takes it off itself.
      const char* digits = p;
      while ((*digits != '\0') && (!IsAsciiDigit(*digits))) digits++;
      if (*digits == '\0') return SaturatingAdd(total, UnitMultiplier(p, 0)); // a bare unit word means one unit

      const char* unit = digits;
      while ((*unit != '\0') && (!isalpha(static_cast<uchar>(*unit)))) unit++;
      // A number that ends the text has no unit word and gets "s"; an unknown word takes the
      // default, which is also one second.
      const uint64 multiplier = UnitMultiplier((*unit != '\0') ? unit : "s", 1000000);

      const char* afterDigits = digits;
      while (IsAsciiDigit(*afterDigits)) afterDigits++;
      if (*afterDigits == '.')
      {
         const double v = atof(digits) * static_cast<double>(multiplier);
         // The bound is 2 to the power of 64. It is tested before the cast because converting a
         // double that large to uint64 is undefined.
         total = SaturatingAdd(total, (v < 18446744073709551616.0) ? static_cast<uint64>(v) : CORVID_TIME_NEVER);
      }
      else
         total = SaturatingAdd(total, SaturatingDigitsTimes(digits, multiplier));

      // Moves past the unit word and separators to the next clause. p has passed at least one
      // digit by now, so the loop ends. Trailing text without digits, such as a full stop, adds 0
      // on the last pass.
      p = unit;
      while ((*p != '\0') && (isalpha(static_cast<uchar>(*p)) || isspace(static_cast<uchar>(*p)) || (*p == ','))) p++;
      if (*p == '\0') return total;
   }
}

int64 ParseHumanReadableSignedTimeIntervalString(const String& text)
{
   const bool negative = text.StartsWith('-');
   const uint64 magnitude = ParseHumanReadableTimeIntervalString(negative ? text.Substring(1) : text);
   // Tested before the sign is applied, so "-forever" gives INT64_MAX as well, while "-5" goes on
   // to become -5000000.
   if (magnitude == CORVID_TIME_NEVER) return INT64_MAX;
   return static_cast<int64>(negative ? (0 - magnitude) : magnitude);
}

uint64 GetTimeUnitMultiplier(const String& unitText, uint64 defaultValue)
{
   return UnitMultiplier(unitText.Cstr(), defaultValue);
}

} // namespace corvid
