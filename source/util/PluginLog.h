// The plug-in's logging front: lines with {} placeholders and their source position go to spdlog's default
// logger. Only the light fmt core is seen by callers; the formatting and spdlog itself stay in PluginLog.cpp,
// which keeps every file that logs quick to compile.
#pragma once

#include <fmt/core.h>

namespace PluginLog
{

enum class Level
{
   trace,
   debug,
   info,
   warn,
   error,
   critical,
   off, // written all the same: the default logger lets every level through
};

/** Formats the line and hands it to the default logger with its source position. */
void write(Level level, const char* file, int line, const char* function, fmt::string_view format,
           fmt::format_args args);

/** Hands an already formatted text to the default logger unchanged (no placeholders are read from it). */
void writeText(Level level, const char* file, int line, const char* function, fmt::string_view text);

template <typename... Args>
void log(Level level, const char* file, int line, const char* function, fmt::format_string<Args...> format,
         const Args&... args)
{
   write(level, file, line, function, format, fmt::make_format_args(args...));
}

} // namespace PluginLog

#define TESSERIX_LOG_INFO(...) PluginLog::log(PluginLog::Level::info, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define TESSERIX_LOG_WARN(...) PluginLog::log(PluginLog::Level::warn, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define TESSERIX_LOG_ERROR(...) PluginLog::log(PluginLog::Level::error, __FILE__, __LINE__, __func__, __VA_ARGS__)
