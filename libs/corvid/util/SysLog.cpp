#include "corvid/util/SysLog.h"

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <new>

#include "corvid/support/Mutex.h"
#include "corvid/util/LogCallbackRegistry.h"

namespace corvid
{

extern NestCount _inWarnOutOfMemory;
constinit NestCount _inLogPreamble;

namespace
{

const char* const _logLevelNames[] = {
    "None", "Critical Errors Only", "Errors Only", "Warnings and Errors Only", "Informational", "Debug", "Trace"};
const char* const _logLevelKeywords[] = {"none", "critical", "errors", "warnings", "info", "debug", "trace"};

// The process-wide log state. It is built on first use (during static initialisation at the latest) and never
// destroyed, so that logging stays safe from any static constructor or destructor.
struct LogState
{
   Mutex mutex;
   DefaultConsoleLogger console;
   LogCallback* file = nullptr; // the process-wide file logger, once it exists
};

LogState& GetLogState()
{
   alignas(LogState) static unsigned char storage[sizeof(LogState)];
   static LogState* const state = new (storage) LogState;
   return *state;
}

} // namespace

void SetFileLogConsumer(LogCallback* consumer)
{
   LogState& s = GetLogState();
   MutexGuard mg(s.mutex);
   s.file = consumer;
}

namespace
{

// Builds the log state before main(); at exit lets go of the registered callbacks.
struct LogStateKeeper
{
   LogStateKeeper() { (void)GetLogState(); }
   ~LogStateKeeper() { (void)ClearLogCallbacks(); }
} _logStateKeeper;

// Copies text with every '%' doubled, so that a consumer that formats it prints it as it stands.
void EscapePercents(const char* in, char* out, size_t outSize)
{
   size_t n = 0;
   for (; (*in) && (n + 2 < outSize); in++)
   {
      if (*in == '%') out[n++] = '%';
      out[n++] = *in;
   }
   out[n] = '\0';
}

thread_local LogLineGate* _threadLogLineGate = nullptr;

const char* BaseName(const char* path)
{
   const char* slash = strrchr(path, '/');
   return slash ? (slash + 1) : path;
}

// The part of _LogTime and Log after the preamble: file logger, console message, callbacks.
void LogMessage(LogState& s, const LogCallbackArgs& args)
{
   if (s.file != nullptr) DeliverLogEvent(*s.file, args);
   DeliverLogEvent(s.console, args); // applies the console threshold
   DispatchToLogCallbacks(args);
}

} // namespace

bool PassesThreadLogLineGate(int logLevel)
{
   // The gate is taken off while it decides, so that what it logs itself goes out.
   LogLineGate* gate = _threadLogLineGate;
   if (gate == nullptr) return true;
   // Detail that neither the file nor the console writes, nor any callback at the usual levels, costs no line of the
   // gate's: debug lines of ordinary input must not use up the lines its warnings need.
   const int written = GetMaxLogLevel();
   if (logLevel > ((written > LOG_LEVEL_INFO) ? written : LOG_LEVEL_INFO)) return true;
   _threadLogLineGate = nullptr;
   const bool pass = gate->PassLine(logLevel);
   _threadLogLineGate = gate;
   return pass;
}

LogLineGate* SetThreadLogLineGate(LogLineGate* gate)
{
   LogLineGate* previous = _threadLogLineGate;
   _threadLogLineGate = gate;
   return previous;
}

status_t _LogTime(const char* sourceFile, const char* sourceFunction, int sourceLine, int logLevel, const char* fmt,
                  ...)
{
   if (!PassesThreadLogLineGate(logLevel)) return B_NO_ERROR;
   LogState& s = GetLogState();
   MutexGuard mg(s.mutex);
   if (_inWarnOutOfMemory.GetCount() >= 2) return B_NO_ERROR; // reporting a failure inside a failure report

   va_list ap;
   va_start(ap, fmt);
   const LogCallbackArgs args(time(nullptr), logLevel, sourceFile ? sourceFile : "",
                              sourceFunction ? sourceFunction : "", sourceLine, fmt ? fmt : "", &ap);

   // The preamble holds the source file's name: it goes out as data, never as a format.
   char preamble[128];
   char escapedPreamble[sizeof(preamble) * 2];
   {
      NestCountGuard inPreamble(_inLogPreamble);
      GetStandardLogLinePreamble(preamble, args);
      EscapePercents(preamble, escapedPreamble, sizeof(escapedPreamble));
      LogCallbackArgs preambleArgs = args;
      preambleArgs.text = escapedPreamble;
      if (s.file != nullptr) DeliverLogEvent(*s.file, preambleArgs);
   }
   if (logLevel <= s.console.GetLogLevel())
   {
      NestCountGuard inPreamble(_inLogPreamble);
      fputs(preamble, stdout);
      fflush(stdout);
   }
   LogMessage(s, args);
   va_end(ap);
   return B_NO_ERROR;
}

status_t Log(int logLevel, const char* fmt, ...)
{
   if (!PassesThreadLogLineGate(logLevel)) return B_NO_ERROR;
   LogState& s = GetLogState();
   MutexGuard mg(s.mutex);
   va_list ap;
   va_start(ap, fmt);
   LogMessage(s, LogCallbackArgs(time(nullptr), logLevel, "", "", -1, fmt ? fmt : "", &ap));
   va_end(ap);
   return B_NO_ERROR;
}

void GetStandardLogLinePreamble(char* buffer, const LogCallbackArgs& args)
{
   struct tm lt;
   const time_t when = args.when;
   if (localtime_r(&when, &lt) == nullptr) memset(&lt, 0, sizeof(lt));
   const char* file = args.sourceFile ? args.sourceFile : "";
   snprintf(buffer, 48, "[%c %02i/%02i %02i:%02i:%02i] [%s", GetLogLevelName(args.logLevel)[0], lt.tm_mon + 1,
            lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec, BaseName(file));
   const size_t len = strlen(buffer);
   snprintf(buffer + len, 16, ":%i] ", static_cast<int>(args.sourceLine));
}

status_t LockLog()
{
   GetLogState().mutex.Lock();
   return B_NO_ERROR;
}

status_t UnlockLog()
{
   GetLogState().mutex.Unlock();
   return B_NO_ERROR;
}

const char* GetLogLevelName(int logLevel)
{
   return (static_cast<unsigned>(logLevel) < NUM_LOG_LEVELS) ? _logLevelNames[logLevel] : "???";
}

const char* GetLogLevelKeyword(int logLevel)
{
   return (static_cast<unsigned>(logLevel) < NUM_LOG_LEVELS) ? _logLevelKeywords[logLevel] : "???";
}

int ParseLogLevelKeyword(const char* keyword)
{
   if (keyword == nullptr) keyword = "";
   for (int i = 0; i < NUM_LOG_LEVELS; i++)
      if (strcmp(keyword, _logLevelKeywords[i]) == 0) return i;
   return -1;
}

int GetConsoleLogLevel()
{
   return GetLogState().console.GetLogLevel();
}

status_t SetConsoleLogLevel(int logLevel)
{
   LogState& s = GetLogState();
   MutexGuard mg(s.mutex);
   s.console.SetLogLevel(logLevel);
   LogTime(LOG_LEVEL_DEBUG, "Console logging level set to: %s\n", GetLogLevelName(logLevel));
   return B_NO_ERROR;
}

int GetMaxLogLevel()
{
   const int c = GetConsoleLogLevel(), f = GetFileLogLevel();
   return (c > f) ? c : f;
}

} // namespace corvid
