#include "util/PluginLog.h"

#include <string>

#include <spdlog/spdlog.h>

namespace PluginLog
{

void write(Level level, const char* file, int line, const char* function, fmt::string_view format,
           fmt::format_args args)
{
   spdlog::logger* logger = spdlog::default_logger_raw();
   const auto spdLevel = static_cast<spdlog::level::level_enum>(static_cast<int>(level));
   if (logger == nullptr || !logger->should_log(spdLevel)) return;
   const std::string text = fmt::vformat(format, args);
   logger->log(spdlog::source_loc{file, line, function}, spdLevel, spdlog::string_view_t(text.data(), text.size()));
}

void writeText(Level level, const char* file, int line, const char* function, fmt::string_view text)
{
   spdlog::logger* logger = spdlog::default_logger_raw();
   const auto spdLevel = static_cast<spdlog::level::level_enum>(static_cast<int>(level));
   if (logger == nullptr || !logger->should_log(spdLevel)) return;
   logger->log(spdlog::source_loc{file, line, function}, spdLevel, spdlog::string_view_t(text.data(), text.size()));
}

} // namespace PluginLog
