#include "corvid/syslog/DefaultFileLogger.h"

namespace corvid
{

void DefaultFileLogger::Log(const LogCallbackArgs& args)
{
   if (args.logLevel > _fileLogLevel) return;
   // The file itself belongs to the file logger proper, which replaces this body.
}

void DefaultFileLogger::Flush() {}

void DefaultFileLogger::CloseLogFile() {}

} // namespace corvid
