// The library's own log file: the first consumer of every log event.
#ifndef CORVID_SYSLOG_DEFAULTFILELOGGER_H
#define CORVID_SYSLOG_DEFAULTFILELOGGER_H

#include "corvid/syslog/LogCallback.h"

namespace corvid
{

/** Receives every event of the log front end before the console and the callbacks, and keeps the file threshold
 *  (0 at start: no file). Writing, rotating and compressing the file are added with the file logger proper; until
 *  then events that pass the threshold are not written anywhere. */
class DefaultFileLogger : public LogCallback
{
public:
   void Log(const LogCallbackArgs& args) override;
   void Flush() override;

   /** Closes the open file, if any; called under the log lock, also when the process exits. */
   void CloseLogFile();

   int GetFileLogLevel() const noexcept { return _fileLogLevel; }
   void SetFileLogLevel(int logLevel) noexcept { _fileLogLevel = logLevel; }

private:
   int32 _fileLogLevel = 0;
};

} // namespace corvid

#endif
