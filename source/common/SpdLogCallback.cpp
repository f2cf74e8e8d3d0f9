#include "common/SpdLogCallback.h"

#include "corvid/util/SysLog.h"
#include "util/PluginLog.h"

namespace
{

PluginLog::Level levelOf(int libraryLevel)
{
   switch (libraryLevel)
   {
   case corvid::LOG_LEVEL_CRITICAL:
      return PluginLog::Level::critical;
   case corvid::LOG_LEVEL_ERRORS:
      return PluginLog::Level::error;
   case corvid::LOG_LEVEL_WARNINGS:
      return PluginLog::Level::warn;
   case corvid::LOG_LEVEL_INFO:
      return PluginLog::Level::info;
   default:
      return PluginLog::Level::off;
   }
}

} // namespace

void SpdLogCallback::LogLine(const corvid::LogCallbackArgs& args)
{
   if (args.logLevel > corvid::LOG_LEVEL_INFO) return;
   const char* text = args.text ? args.text : "";
   PluginLog::writeText(levelOf(args.logLevel), args.sourceFile ? args.sourceFile : "",
                        args.sourceLine < 0 ? 0 : static_cast<int>(args.sourceLine),
                        args.sourceFunction ? args.sourceFunction : "", text);
}
