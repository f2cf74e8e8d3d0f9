#include "corvid/util/CpuCeiling.h"

#include <time.h>

namespace corvid
{

uint64 GetThreadCpuTime64()
{
   timespec ts{};
   if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return 0;
   return static_cast<uint64>(ts.tv_sec) * 1000000000ULL + static_cast<uint64>(ts.tv_nsec);
}

[[gnu::noinline]] bool CpuCeiling::ReadClock(uint64 left)
{
   if (_over) return true;
   const uint64 now = GetThreadCpuTime64();
   _numReads++;
   _readBelow = (left > _unitsPerRead) ? (left - _unitsPerRead) : 0;
   if ((_inSpan) && (now > _spanStart)) _counted += now - _spanStart;
   _spanStart = now;
   _inSpan = true;
   if (_counted <= _ceiling) return false;
   _over = true;
   _readBelow = UINT64_MAX; // every later look comes here, and is refused
   return true;
}

[[gnu::noinline]] void CpuCeiling::EndSpanAux()
{
   const uint64 now = GetThreadCpuTime64();
   _numReads++;
   if (now > _spanStart) _counted += now - _spanStart;
   _inSpan = false;
   // The next span starts at its first look, wherever the call stands in its interval: a span whose intervals ended
   // only at its end would otherwise count next to nothing.
   _readBelow = UINT64_MAX;
   if (_counted > _ceiling) _over = true;
}

[[gnu::noinline]] bool CeilingBudget::TakeAux(uint64 units)
{
   const uint64 left = GetLeft();
   if ((IsClosed()) || (units > left)) return false;
   const uint64 after = left - units;
   const bool past = _ceiling.IsPast(after);
   if (_ceiling.IsInSpan()) _flags |= IN_SPAN;
   if (past)
   {
      // Every later take comes here, and is refused.
      _beyond = left;
      _untilLook = 0;
      return false;
   }
   _beyond = _ceiling.GetReadPoint(); // at most after: the clock was read, or after is above the read point
   _untilLook = after - _beyond;
   return true;
}

[[gnu::noinline]] bool CeilingBudget::EndSpanAux()
{
   if (_flags & IN_SPAN)
   {
      _ceiling.EndSpan();
      _flags &= static_cast<uint8>(~IN_SPAN);
      // The next span starts at its first take, which looks.
      _beyond = GetLeft();
      _untilLook = 0;
   }
   return IsClosed();
}

} // namespace corvid
