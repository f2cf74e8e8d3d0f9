// A scoped stopwatch that adds up the time spent in numbered phases and reports them when it goes out of scope.
#ifndef CORVID_UTIL_DEBUGTIMER_H
#define CORVID_UTIL_DEBUGTIMER_H

#include "corvid/util/Hashtable.h"
#include "corvid/util/String.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

/** Reads the wall clock. At destruction reports, in the order the modes were first entered, each mode whose total
 *  reaches the minimum: to the log at debugLevel, or to stdout when debugLevel is negative. */
class DebugTimer
{
public:
   DebugTimer(const String& title = String(), uint64 minLogTime = 0, uint32 startMode = 0,
              int debugLevel = LOG_LEVEL_DEBUG);
   ~DebugTimer();

   DebugTimer(const DebugTimer&) = delete;
   DebugTimer& operator=(const DebugTimer&) = delete;

   /** Charges the time since the last switch to the current mode and starts timing newMode. */
   void SetMode(uint32 newMode);
   uint32 GetMode() const { return _currentMode; }

   /** With false the destructor reports nothing. */
   void SetEnabled(bool enabled) { _enabled = enabled; }

private:
   uint32 _currentMode;
   uint64 _startTime = 0;
   Hashtable<uint32, uint64> _elapsed;
   String _title;
   uint64 _minLogTime;
   int32 _debugLevel;
   bool _enabled = true;
};

} // namespace corvid

#endif
