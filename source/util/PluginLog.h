// The plug-in's logging front: lines with {} placeholders and their source position go to the plug-in's own logger,
// never to spdlog's process-wide default logger or registry (another plug-in in the host may use the same library,
// and the host may unload this one while it runs). Only the light fmt core is seen by callers; the formatting and
// spdlog itself stay in PluginLog.cpp. Every string argument of a line is written escaped (util/LogText.h), so that
// text from outside (a peer's names, addresses, a saved session) keeps the line one line of valid UTF-8.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/core.h>

#include "util/LogText.h"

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

/** Hands an already formatted text (a library's line) to the logger, escaped as a string argument is (no
 *  placeholders are read from it). */
void writeText(Level level, const char* file, int line, const char* function, fmt::string_view text);

/** A string argument written as it stands, control characters included: only for the plug-in's own text that spans
 *  several lines on purpose, in a plain "{}". The text must outlive the log call. */
struct OwnText
{
   std::string_view text;
};

inline OwnText ownText(std::string_view text)
{
   return OwnText{text};
}

/** A line's argument as it is formatted: a string in its written form (util/LogText.h; made in storage only when
 *  something in it is escaped), the rest as it is. */
template <typename T>
decltype(auto) loggedArgument(const T& argument, std::string& storage)
{
   if constexpr (std::is_same_v<T, OwnText>)
      return argument.text;
   else if constexpr (std::is_pointer_v<T> && std::is_convertible_v<T, const char*>)
      return LogText::written(argument != nullptr ? std::string_view(argument) : std::string_view("(null)"), storage);
   else if constexpr (std::is_convertible_v<const T&, std::string_view>)
      return LogText::written(std::string_view(argument), storage);
   else if constexpr (std::is_same_v<T, fmt::string_view>)
      return LogText::written(std::string_view(argument.data(), argument.size()), storage);
   else
      return (argument);
}

template <typename... Args, std::size_t... Index>
void logWritten(Level level, const char* file, int line, const char* function, fmt::string_view format,
                std::index_sequence<Index...>, const Args&... args)
{
   std::array<std::string, sizeof...(Args)> storage; // empty: allocates nothing
   (void)storage;
   write(level, file, line, function, format, fmt::make_format_args(loggedArgument(args, storage[Index])...));
}

template <typename... Args>
void log(Level level, const char* file, int line, const char* function, fmt::format_string<Args...> format,
         const Args&... args)
{
   logWritten(level, file, line, function, format, std::index_sequence_for<Args...>{}, args...);
}

} // namespace PluginLog

// Own text is written as it stands: "{}" with no width, fill or other option.
template <>
struct fmt::formatter<PluginLog::OwnText>
{
   template <typename ParseContext>
   constexpr auto parse(ParseContext& context) -> decltype(context.begin())
   {
      return context.begin();
   }

   template <typename FormatContext>
   auto format(const PluginLog::OwnText& argument, FormatContext& context) const -> decltype(context.out())
   {
      return std::copy(argument.text.begin(), argument.text.end(), context.out());
   }
};

#define TESSERIX_LOG_INFO(...) PluginLog::log(PluginLog::Level::info, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define TESSERIX_LOG_WARN(...) PluginLog::log(PluginLog::Level::warn, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define TESSERIX_LOG_ERROR(...) PluginLog::log(PluginLog::Level::error, __FILE__, __LINE__, __func__, __VA_ARGS__)
