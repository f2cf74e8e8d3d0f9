/*
 * Ends the process on fatal errors and reports failed allocations. The size of a failed request is
 * left in a shared slot by SetFailedMemoryRequestSize(), and WarnOutOfMemory() takes it out again
 * for its message.
 */
#include "corvid/support/CorvidSupport.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <execinfo.h>
#include <unistd.h>

#include "corvid/util/NestCount.h"
#include "corvid/util/SysLog.h"
#include "corvid/util/TimeUtilityFunctions.h"

namespace corvid
{

// Shared by every thread: the number of active allocation-failure reports (read by the log front end).
constinit NestCount _inWarnOutOfMemory;

namespace
{
// All ones means that no size was recorded; the report's cast to int then prints it as -1.
std::atomic<uint32> _failedMemoryRequestSize{0xFFFFFFFF};
std::atomic<uint64> _prevCallTime{0};
} // namespace

void Crash()
{
   abort();
}

void ExitWithoutCleanup(int exitCode)
{
   // _exit() skips atexit handlers, static destructors and the flushing of stdio buffers.
   _exit(exitCode);
}

void AssertionFailed(const char* file, const char* function, int line, const char* message)
{
   _LogTime(file, function, line, LOG_LEVEL_CRITICAL, "ASSERTION FAILED: (%s:%i) %s\n", file, line, message);
   LogStackTrace(LOG_LEVEL_CRITICAL, 64);
   Crash();
}

void SetFailedMemoryRequestSize(uint32 numBytes)
{
   _failedMemoryRequestSize.store(numBytes);
}

uint32 GetAndClearFailedMemoryRequestSize()
{
   return _failedMemoryRequestSize.exchange(0xFFFFFFFF);
}

void WarnOutOfMemory(const char* file, int line)
{
   (void)_inWarnOutOfMemory.Increment();
   const uint32 size = GetAndClearFailedMemoryRequestSize();
   _LogTime(file, "WarnOutOfMemory", line, LOG_LEVEL_CRITICAL,
            "ERROR--MEMORY ALLOCATION FAILURE!  (%i bytes at %s:%i)\n", (int)size, file, line);

   // A report that overlaps another, nested or on another thread, logs its line but leaves out the
   // trace.
   if (_inWarnOutOfMemory.GetCount() == 1)
   {
      // At most one stack trace per five seconds, written straight to the descriptor (no allocation).
      const uint64 now = GetRunTime64();
      uint64 prev = _prevCallTime.load();
      // Of several threads that read the same prev, the exchange lets one through.
      if ((now >= prev + 5000000) && _prevCallTime.compare_exchange_strong(prev, now))
      {
         void* frames[64];
         const int n = backtrace(frames, 64);
         printf("--Stack trace follows (%i frames):\n", n);
         // The frames bypass stdio's buffer, so the heading must be flushed first to appear above
         // them.
         fflush(stdout);
         backtrace_symbols_fd(frames, n, fileno(stdout));
         printf("--End Stack trace\n");
         fflush(stdout);
      }
   }
   (void)_inWarnOutOfMemory.Decrement();
}

} // namespace corvid
