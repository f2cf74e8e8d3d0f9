#include "corvid/util/LogLineBudget.h"

#include "corvid/util/TimeUtilityFunctions.h"

namespace corvid
{

bool LogLineBudget::IsWithin(uint64 now, uint32 burst, uint32 perSecond)
{
   return IsWithinEvery(now, burst, SecondsToMicros(1) / perSecond);
}

void LogLineBudget::Spend(uint64 now, uint32 perSecond)
{
   SpendEvery(now, SecondsToMicros(1) / perSecond);
}

bool LogLineBudget::IsWithinEvery(uint64 now, uint32 burst, uint64 interval)
{
   const uint64 tolerance = static_cast<uint64>(burst - 1) * interval;
   // Rising time leaves the next line at most a line and the line before it that says what was left out ahead of the
   // tolerance; more, and the clock went back: the wait is cut to that.
   const uint64 latest = AddTimeSaturated(now, tolerance + 2 * interval);
   if (_nextLineTime > latest) _nextLineTime = latest;
   return _nextLineTime <= AddTimeSaturated(now, tolerance);
}

void LogLineBudget::SpendEvery(uint64 now, uint64 interval)
{
   const uint64 from = (_nextLineTime > now) ? _nextLineTime : now;
   _nextLineTime = AddTimeSaturated(from, interval);
}

} // namespace corvid
