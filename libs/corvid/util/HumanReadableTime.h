// Human-readable texts for microsecond times and intervals, and their parsers.
// Time types (TIME_TYPE_UTC, TIME_TYPE_LOCAL) name the scale of a microsecond value: a UTC value is shown in,
// and read from, the host's local time; a local value is shown and read unchanged.
#ifndef CORVID_UTIL_HUMANREADABLETIME_H
#define CORVID_UTIL_HUMANREADABLETIME_H

#include "corvid/util/String.h"
#include "corvid/util/TimeUtilityFunctions.h"

namespace corvid
{

/** A timestamp broken down into calendar fields. Month and day of month count from 0. */
class HumanReadableTimeValues
{
public:
   HumanReadableTimeValues() = default;

   /** month 0-11, dayOfMonth 0-30, dayOfWeek 0-6 (Sunday = 0). */
   HumanReadableTimeValues(int32 year, int32 month, int32 dayOfMonth, int32 dayOfWeek, int32 hour, int32 minute,
                           int32 second, int32 microsecond)
       : _year(year), _month(month), _dayOfMonth(dayOfMonth), _dayOfWeek(dayOfWeek), _hour(hour), _minute(minute),
         _second(second), _microsecond(microsecond)
   {
   }

   int32 GetYear() const { return _year; }
   int32 GetMonth() const { return _month; }
   int32 GetDayOfMonth() const { return _dayOfMonth; }
   int32 GetDayOfWeek() const { return _dayOfWeek; }
   int32 GetHour() const { return _hour; }
   int32 GetMinute() const { return _minute; }
   int32 GetSecond() const { return _second; }
   int32 GetMicrosecond() const { return _microsecond; }

   void SetYear(int32 v) { _year = v; }
   void SetMonth(int32 v) { _month = v; }
   void SetDayOfMonth(int32 v) { _dayOfMonth = v; }
   void SetDayOfWeek(int32 v) { _dayOfWeek = v; }
   void SetHour(int32 v) { _hour = v; }
   void SetMinute(int32 v) { _minute = v; }
   void SetSecond(int32 v) { _second = v; }
   void SetMicrosecond(int32 v) { _microsecond = v; }

   bool operator==(const HumanReadableTimeValues& rhs) const = default;

   /** Fills a pattern's tokens: %Y year, %M month (01-12), %Q month name, %D or %d day (01-31), %W or %w day of
    *  week (01-07), %q day name, %h hour, %m minute, %s second, %x microsecond, %r a random number (the same
    *  one at every %r), %% a percent sign, and the composites %T ("%Q %D %Y %h:%m:%s"), %t
    *  ("%Y/%M/%D %h:%m:%s") and %f ("%Y-%M-%D_%hh%mm%s", fit for a file name). */
   String ExpandTokens(const String& pattern) const;

   /** ExpandTokens("%T"), e.g. "January 05 2021 13:04:09". */
   String ToString() const { return ExpandTokens("%T"); }

private:
   int32 _year = 0;
   int32 _month = 0;
   int32 _dayOfMonth = 0;
   int32 _dayOfWeek = 0;
   int32 _hour = 0;
   int32 _minute = 0;
   int32 _second = 0;
   int32 _microsecond = 0;
};

/** Breaks a timestamp down; B_BAD_ARGUMENT for the never value, the errno status when the C library fails. */
status_t GetHumanReadableTimeValues(uint64 timeUS, HumanReadableTimeValues& values, uint32 timeType = TIME_TYPE_UTC);

/** The reverse of GetHumanReadableTimeValues (whole seconds: the microsecond field is not used). */
status_t GetTimeStampFromHumanReadableTimeValues(const HumanReadableTimeValues& values, uint64& timeUS,
                                                 uint32 timeType = TIME_TYPE_UTC);

/** "YYYY/MM/DD hh:mm:ss"; "(never)" for the never value; empty when the time cannot be broken down. */
String GetHumanReadableTimeString(uint64 timeUS, uint32 timeType = TIME_TYPE_UTC);

/** Reads "YYYY/MM/DD hh:mm:ss" (missing fields count as 0); a text containing "never", or one that names no
 *  representable time, gives the never value. */
uint64 ParseHumanReadableTimeString(const String& text, uint32 timeType = TIME_TYPE_UTC);

/** An interval as up to maxClauses clauses such as "1 hour, 5 minutes"; remainders not above minPrecision
 *  are dropped. *optRetIsAccurate (when given) tells whether nothing was dropped. With roundUp the last clause
 *  is rounded to the nearest unit. The never value gives "forever". */
String GetHumanReadableTimeIntervalString(uint64 intervalUS, uint32 maxClauses = UINT32_MAX, uint64 minPrecision = 0,
                                          bool* optRetIsAccurate = nullptr, bool roundUp = false);

/** As above for a signed interval: a negative one gets a leading "-"; INT64_MAX gives "forever". */
String GetHumanReadableSignedTimeIntervalString(int64 intervalUS, uint32 maxClauses = UINT32_MAX,
                                                uint64 minPrecision = 0, bool* optRetIsAccurate = nullptr,
                                                bool roundUp = false);

/** Reads texts such as "5" (seconds), "1.5 hours" or "2 weeks, 1 day"; "forever", "never" and anything
 *  beginning with "inf" give the never value, and so does a total too large for 64 bits. Unreadable numbers
 *  count as 0, unknown units as seconds. */
uint64 ParseHumanReadableTimeIntervalString(const String& text);

/** As above with an optional leading '-'; the never value becomes INT64_MAX. */
int64 ParseHumanReadableSignedTimeIntervalString(const String& text);

/** Microseconds per unit named by unitText ("ms", "min", "hours", "mo", ...), or defaultValue when the text
 *  is empty or names no unit. */
uint64 GetTimeUnitMultiplier(const String& unitText, uint64 defaultValue);

} // namespace corvid

#endif
