// The library's leveled log front end.
#ifndef CORVID_SYSLOG_SYSLOG_H
#define CORVID_SYSLOG_SYSLOG_H

#include <cstdio>

#include "corvid/support/CorvidSupport.h"

namespace corvid
{

enum
{
   LOG_LEVEL_NONE = 0,
   LOG_LEVEL_CRITICAL,
   LOG_LEVEL_ERRORS,
   LOG_LEVEL_WARNINGS,
   LOG_LEVEL_INFO,
   LOG_LEVEL_DEBUG,
   LOG_LEVEL_TRACE,
   NUM_LOG_LEVELS
};

/** Logs one event with a preamble; use the LogTime() shorthand, which fills in the source location. */
status_t _LogTime(const char* sourceFile, const char* sourceFunction, int sourceLine, int logLevel, const char* fmt,
                  ...) __attribute__((format(printf, 5, 6)));

/** Logs one event without a preamble. */
status_t Log(int logLevel, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

/** Logs the current call stack, one event per line. */
status_t LogStackTrace(int logLevel = LOG_LEVEL_INFO, uint32 maxDepth = 64);

/** Writes the current call stack to the stream (stdout when null). */
status_t PrintStackTrace(FILE* optFile = nullptr, uint32 maxDepth = 64);

int GetConsoleLogLevel();
status_t SetConsoleLogLevel(int logLevel);

} // namespace corvid

#define LogTime(logLevel, ...) corvid::_LogTime(__FILE__, __FUNCTION__, __LINE__, logLevel, __VA_ARGS__)

#endif
