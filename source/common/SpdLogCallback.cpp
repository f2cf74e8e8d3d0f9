#include "common/SpdLogCallback.h"

#include <string_view>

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
   // The library hands on each line without its newline; a "\r\n" line end leaves its '\r', which is no part of the
   // text. Whatever else the line holds (a peer's name or address among it) is escaped by writeText().
   std::string_view text = args.text ? args.text : "";
   if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
   PluginLog::writeText(levelOf(args.logLevel), args.sourceFile ? args.sourceFile : "",
                        args.sourceLine < 0 ? 0 : static_cast<int>(args.sourceLine),
                        args.sourceFunction ? args.sourceFunction : "", fmt::string_view(text.data(), text.size()));
}
