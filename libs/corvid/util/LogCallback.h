// Log sinks: the record of one log event, the callback interface, and the ready-made line and console callbacks.
#ifndef CORVID_UTIL_LOGCALLBACK_H
#define CORVID_UTIL_LOGCALLBACK_H

#include <atomic>
#include <cstdarg>
#include <ctime>

#include "corvid/util/RefCount.h"

namespace corvid
{

/** One log event, built on the stack for each delivery; it owns none of the texts it points to. */
struct LogCallbackArgs
{
   LogCallbackArgs() = default;
   LogCallbackArgs(time_t w, int level, const char* file, const char* function, int line, const char* t, va_list* args)
       : when(w), logLevel(level), sourceFile(file), sourceFunction(function), sourceLine(line), text(t), argList(args)
   {
   }

   time_t when = 0;             // wall-clock seconds since 1970
   int32 logLevel = 4;          // LOG_LEVEL_*
   const char* sourceFile = ""; // as the caller passed it; empty for Log() events
   const char* sourceFunction = "";
   int32 sourceLine = 0;       // -1 for Log() events
   const char* text = "";      // a printf format
   va_list* argList = nullptr; // the arguments of text; each receiver gets a list that starts at the first one
};

/** A log sink. Calls arrive under the log lock, so Log() and Flush() never run in two threads at once. */
class LogCallback : public RefCountable
{
public:
   virtual void Log(const LogCallbackArgs& args) = 0;
   virtual void Flush() = 0;
};

using LogCallbackRef = Ref<LogCallback>;

/** Turns the stream of events into whole lines and hands each to LogLine(), without its newline. Lines are held
 *  in a fixed buffer: at most 2046 characters; text beyond that is cut off and the rest of that event dropped. */
class LogLineCallback : public LogCallback
{
public:
   /** A line ends at every newline of the events' text; with argumentNewlinesInLine, a newline that an event's
    *  arguments bring (a peer's name among them) stays inside its line instead, for LogLine() to write as it likes,
    *  wherever the event's format has newlines only at its end (the usual "...\n"). */
   explicit LogLineCallback(bool argumentNewlinesInLine = false);

   void Log(const LogCallbackArgs& args) override;

   /** Hands a pending partial line to LogLine(). */
   void Flush() override;

   /** One complete line in args.text, already formatted (not to be formatted again); the other fields describe the
    *  event during which the line was completed. Must not log through the library. */
   virtual void LogLine(const LogCallbackArgs& args) = 0;

private:
   const bool _argumentNewlinesInLine;
   LogCallbackArgs _lastLog;
   char* _writeTo;
   char _buffer[2048];
};

/** Prints events up to its level to stdout. The log front end writes to the console by the same rule itself. */
class DefaultConsoleLogger : public LogCallback
{
public:
   void Log(const LogCallbackArgs& args) override;
   void Flush() override;

   int GetLogLevel() const noexcept { return _logLevel.load(std::memory_order_relaxed); }
   void SetLogLevel(int logLevel) noexcept { _logLevel.store(logLevel, std::memory_order_relaxed); }

private:
   // Read without the log lock by every thread that asks whether a level is logged at all.
   std::atomic<int32> _logLevel{4}; // LOG_LEVEL_INFO
};

} // namespace corvid

#endif
