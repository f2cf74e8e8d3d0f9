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

[[gnu::noinline]] bool CpuCeiling::ReadClock()
{
   if (_over) return false;
   const uint64 now = GetThreadCpuTime64();
   _numReads++;
   _untilRead = _unitsPerRead;
   if (!_inSpan)
   {
      _inSpan = true;
      _spanStart = now;
      _spanCounted = 0;
   }
   else
      _spanCounted = (now > _spanStart) ? (now - _spanStart) : 0;
   if (_counted + _spanCounted <= _ceiling) return true;
   _over = true;
   _untilRead = 0; // every later count comes here, and is refused
   return false;
}

void CpuCeiling::EndSpan()
{
   if (!_inSpan) return;
   const uint64 now = GetThreadCpuTime64();
   _numReads++;
   _counted += (now > _spanStart) ? (now - _spanStart) : 0;
   _spanCounted = 0;
   _inSpan = false;
   if (_counted > _ceiling)
   {
      _over = true;
      _untilRead = 0;
   }
}

} // namespace corvid
