// The library's leveled log front end: levels, the line preamble, console output, log callbacks, stack traces and
// source-code location keys.
#ifndef CORVID_UTIL_SYSLOG_H
#define CORVID_UTIL_SYSLOG_H

#include <cstdio>

#include "corvid/support/CorvidSupport.h"
#include "corvid/util/LogCallback.h"
#include "corvid/util/NestCount.h"

namespace corvid
{

class String;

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

/** Logs one event with a preamble to the file logger, the console (each by its own threshold) and every log
 *  callback. Use the LogTime() shorthand, which fills in the source location. Always B_NO_ERROR. */
status_t _LogTime(const char* sourceFile, const char* sourceFunction, int sourceLine, int logLevel, const char* fmt,
                  ...) __attribute__((format(printf, 5, 6)));

/** Logs one event without a preamble (source file and function empty, line -1). Always B_NO_ERROR. */
status_t Log(int logLevel, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

/** Decides, while it is installed on a thread, whether each line that thread logs goes out (see PeerLogScope). Lines
 *  of a level above both thresholds and above LOG_LEVEL_INFO are not put to it: they go out as they would without
 *  it. */
class LogLineGate
{
public:
   /** Whether the line at that level goes out. Lines logged from here pass without asking it again. */
   virtual bool PassLine(int logLevel) = 0;
   virtual ~LogLineGate() = default;
};

/** Installs the gate for the calling thread's lines (null: every line goes out); returns the gate it replaces. */
LogLineGate* SetThreadLogLineGate(LogLineGate* gate);

/** Whether the calling thread's gate, if any, lets a line at that level out: for diagnostics that are printed rather
 *  than logged. The log's own calls ask it themselves. */
bool PassesThreadLogLineGate(int logLevel);

/** Writes the preamble of an event, "[L mm/dd hh:mm:ss] [file:line] ", into a buffer of at least 64 bytes. */
void GetStandardLogLinePreamble(char* buffer, const LogCallbackArgs& args);

/** The recursive lock that every log operation takes. */
status_t LockLog();
status_t UnlockLog();

/** Level texts; "???" outside 0..6. */
const char* GetLogLevelName(int logLevel);
const char* GetLogLevelKeyword(int logLevel);

/** The level whose keyword equals the text exactly, or -1. */
int ParseLogLevelKeyword(const char* keyword);

/** The console threshold (4 at start); events at or below it reach stdout. */
int GetConsoleLogLevel();
status_t SetConsoleLogLevel(int logLevel);

/** The file threshold (0 at start). */
int GetFileLogLevel();
status_t SetFileLogLevel(int logLevel);

/** The larger of the two thresholds: skip building costly log arguments above it. */
int GetMaxLogLevel();

/** Enters a callback in the registry (once per object). A counted reference keeps the object alive while it is
 *  registered; an uncounted one leaves its life to the caller. */
status_t PutLogCallback(const LogCallbackRef& callback);

/** Removes the callback's entry (B_DATA_NOT_FOUND when it is not registered). */
status_t RemoveLogCallback(const LogCallbackRef& callback);

/** Removes every callback. */
status_t ClearLogCallbacks();

/** Flush() on every registered callback. */
status_t LogFlush();

/** Writes the current call stack to the stream (stdout when null); at most 256 frames. */
status_t PrintStackTrace(FILE* optFile = nullptr, uint32 maxDepth = 64);

/** Appends the current call stack, with demangled names, to the text. */
status_t GetStackTrace(String& text, uint32 maxDepth = 64);

/** Logs the current call stack, with demangled names, one event per line. */
status_t LogStackTrace(int logLevel = LOG_LEVEL_INFO, uint32 maxDepth = 64);

/** A malloc'd copy of one frame text of the platform's symbolizer with its symbol demangled, or null when there is
 *  nothing to demangle. The caller frees it. */
char* DemangleStackFrameText(const char* frame);

/** A key in 1..456975 naming a source file's base name and a line, written as four characters. */
uint32 GenerateSourceCodeLocationKey(const char* fileName, uint32 lineNumber);

/** The four characters of a key into a buffer of at least 5 bytes: empty for 0, "????" beyond the range. */
void SourceCodeLocationKeyToString(uint32 key, char* buffer);

/** The key written by the four characters (case and surrounding blanks ignored, '5' read as 'S'), or 0. */
uint32 SourceCodeLocationKeyFromString(const char* text);

/** String forms of the two above. */
String SourceCodeLocationKeyToString(uint32 key);
uint32 SourceCodeLocationKeyFromString(const String& text);

/** Non-zero while the front end hands a preamble to the file logger (which must not rotate in between). */
extern NestCount _inLogPreamble;

} // namespace corvid

#define LogTime(logLevel, ...) corvid::_LogTime(__FILE__, __FUNCTION__, __LINE__, logLevel, __VA_ARGS__)

#endif
