// The plug-in's logging front: lines with {} placeholders and their source position go to the plug-in's own logger,
// never to spdlog's process-wide default logger or registry (another plug-in in the host may use the same library,
// and the host may unload this one while it runs). Only the light fmt core is seen by callers; the formatting and
// spdlog itself stay in PluginLog.cpp.
#pragma once

#include <memory>

#include <fmt/core.h>

namespace spdlog
{
class logger;
}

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
   off, // written all the same: the plug-in's logger lets every level through
};

/** Any thread: the logger that lines go to from now on (null: they are dropped); returns the one it replaces. */
std::shared_ptr<spdlog::logger> setLogger(std::shared_ptr<spdlog::logger> logger);

/** Any thread: sets the logger to the replacement only while the expected one is still in use; true if it did. */
bool replaceLogger(const spdlog::logger* expected, std::shared_ptr<spdlog::logger> replacement);

/** Any thread: the logger in use, or null. */
std::shared_ptr<spdlog::logger> getLogger();

/** Sees each line before the logger (tests collect lines through it); a line it takes (true) goes no further. */
using Tap = bool (*)(Level level, const char* file, int line, fmt::string_view text);
/** Any thread; null removes it. */
void setTap(Tap tap);

/** Formats the line and hands it to the logger with its source position. */
void write(Level level, const char* file, int line, const char* function, fmt::string_view format,
           fmt::format_args args);

/** Hands an already formatted text to the logger unchanged (no placeholders are read from it). */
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
