// Minimal log front end: console output only, until the full front end with its callbacks and file logger lands.
#include "corvid/syslog/SysLog.h"

#include <atomic>
#include <cstdarg>
#include <ctime>
#include <execinfo.h>
#include <mutex>
#include <unistd.h>

#include "corvid/util/NestCount.h"

namespace corvid
{

extern NestCount _inWarnOutOfMemory;

namespace
{
// Built on first use, so that static constructors elsewhere can already log. It is recursive so
// that a thread holding it can log again without deadlock.
std::recursive_mutex& LogMutex()
{
   static std::recursive_mutex m;
   return m;
}
std::atomic<int> _consoleLevel{LOG_LEVEL_INFO};

const char* BaseName(const char* path)
{
   const char* slash = strrchr(path, '/');
   return slash ? slash + 1 : path;
}
} // namespace

status_t _LogTime(const char* sourceFile, const char*, int sourceLine, int logLevel, const char* fmt, ...)
{
   std::lock_guard<std::recursive_mutex> lock(LogMutex());
   // Once out-of-memory warnings nest two deep, further events are dropped, which keeps a warning
   // about memory from setting off an endless chain of others.
   if (_inWarnOutOfMemory.GetCount() >= 2) return B_NO_ERROR;
   if (logLevel > _consoleLevel.load()) return B_NO_ERROR;

   // Indexed by level: LOG_LEVEL_ERRORS is 2 and gives 'E'. The unsigned cast below turns a
   // negative level into a huge number, so it prints '?' instead of reading outside the array.
   static const char letters[] = "NCEWIDT";
   const time_t now = time(nullptr);
   struct tm lt;
   localtime_r(&now, &lt);
   printf("[%c %02i/%02i %02i:%02i:%02i] [%.27s:%i] ",
          (((unsigned)logLevel) < NUM_LOG_LEVELS) ? letters[logLevel] : '?', lt.tm_mon + 1, lt.tm_mday, lt.tm_hour,
          lt.tm_min, lt.tm_sec, BaseName(sourceFile ? sourceFile : ""), sourceLine);
   va_list va;
   va_start(va, fmt);
   vprintf(fmt, va);
   va_end(va);
   fflush(stdout);
   return B_NO_ERROR;
}

status_t Log(int logLevel, const char* fmt, ...)
{
   std::lock_guard<std::recursive_mutex> lock(LogMutex());
   if (logLevel > _consoleLevel.load()) return B_NO_ERROR;
   va_list va;
   va_start(va, fmt);
   vprintf(fmt, va);
   va_end(va);
   fflush(stdout);
   return B_NO_ERROR;
}

status_t LogStackTrace(int logLevel, uint32 maxDepth)
{
   void* frames[256];
   // The depth is capped at the size of the frames array.
   const int n = backtrace(frames, (int)((maxDepth < 256) ? maxDepth : 256));
   char** texts = backtrace_symbols(frames, n);
   if (texts == nullptr) return B_OUT_OF_MEMORY;
   LogTime(logLevel, "--Stack trace follows (%i frames):\n", n);
   for (int i = 0; i < n; i++) LogTime(logLevel, "  %s\n", texts[i]);
   LogTime(logLevel, "--End Stack trace\n");
   // backtrace_symbols() returns one block that holds both the pointers and the texts, so a single
   // free() releases everything.
   free(texts);
   return B_NO_ERROR;
}

status_t PrintStackTrace(FILE* optFile, uint32 maxDepth)
{
   FILE* f = optFile ? optFile : stdout;
   void* frames[256];
   const int n = backtrace(frames, (int)((maxDepth < 256) ? maxDepth : 256));
   fprintf(f, "--Stack trace follows (%i frames):\n", n);
   // The next call writes straight to the descriptor, past the stream's buffer. Without this flush
   // the heading could appear after the frames.
   fflush(f);
   backtrace_symbols_fd(frames, n, fileno(f));
   fprintf(f, "--End Stack trace\n");
   fflush(f);
   return B_NO_ERROR;
}

int GetConsoleLogLevel() { return _consoleLevel.load(); }

status_t SetConsoleLogLevel(int logLevel)
{
   _consoleLevel.store(logLevel);
   return B_NO_ERROR;
}

} // namespace corvid
