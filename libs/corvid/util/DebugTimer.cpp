/*
 * Adds up wall-clock time per mode and prints the totals at destruction. Each switch charges the
 * time since _startTime to the mode being left, and the destructor charges the last one.
 */
#include "corvid/util/DebugTimer.h"

#include <cstdio>

#include "corvid/util/SysLog.h"
#include "corvid/util/TimeUtilityFunctions.h"

namespace corvid
{

// _currentMode starts one off startMode, because SetMode() returns at once for the current mode
// and would never start the clock. That placeholder has no table entry, so nothing is charged to
// it.
DebugTimer::DebugTimer(const String& title, uint64 minLogTime, uint32 startMode, int debugLevel)
    : _currentMode(startMode + 1), _title(title), _minLogTime(minLogTime), _debugLevel(debugLevel)
{
   SetMode(startMode); // starts the clock
}

DebugTimer::~DebugTimer()
{
   if (!_enabled) return;
   if (uint64* e = _elapsed.Get(_currentMode)) *e += GetCurrentTime64() - _startTime;
   for (HashtableIterator<uint32, uint64> iter(_elapsed); iter.HasCurrent(); iter++)
   {
      const uint64 micros = iter.CurrentValue();
      if (micros < _minLogTime) continue;
      const bool inMillis = (micros >= 1000);
      const char* format =
          inMillis ? "%s: mode %u: %llu milliseconds elapsed\n" : "%s: mode %u: %llu microseconds elapsed\n";
      // The division drops the remainder: 2750 microseconds are shown as 2 milliseconds.
      const unsigned long long shown = inMillis ? (micros / 1000) : micros;
      if (_debugLevel >= 0)
         _LogTime(__FILE__, "~DebugTimer", __LINE__, _debugLevel, format, _title.Cstr(), iter.CurrentKey(), shown);
      else
         printf(format, _title.Cstr(), iter.CurrentKey(), shown);
   }
}

void DebugTimer::SetMode(uint32 newMode)
{
   if (newMode == _currentMode) return;
   const uint64 now = GetCurrentTime64();
   if (uint64* e = _elapsed.Get(_currentMode)) *e += now - _startTime;
   _currentMode = newMode;
   (void)_elapsed.GetOrPut(newMode);
   _startTime = now;
}

} // namespace corvid
