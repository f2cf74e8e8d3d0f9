#include "util/PluginLog.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include <spdlog/logger.h>

#include "corvid/util/ProcessWide.h"
#include "util/LogText.h"

namespace PluginLog
{

namespace
{

std::mutex pluginLoggerLock;

/** The logger in use, guarded by pluginLoggerLock. Left alone at exit while the libraries are set up: their threads
 *  log through it while a host's exit() runs the static destructors with the plug-in still loaded. */
std::shared_ptr<spdlog::logger>& pluginLogger()
{
   static corvid::ProcessWide<std::shared_ptr<spdlog::logger>> logger;
   return logger.Get();
}
std::atomic<Tap> pluginLogTap{nullptr};

spdlog::level::level_enum spdlogLevelOf(Level level)
{
   return static_cast<spdlog::level::level_enum>(static_cast<int>(level));
}

/** Hands the line (made only when someone takes it, into the storage when it is not given as it stands) to the tap or
 *  to the logger in use, which lives until the line is written. */
template <typename MakeText>
void deliverLine(Level level, const char* file, int line, const char* function, MakeText&& makeText)
{
   const Tap tap = pluginLogTap.load(std::memory_order_acquire);
   const std::shared_ptr<spdlog::logger> logger = getLogger();
   const bool logged = logger != nullptr && logger->should_log(spdlogLevelOf(level));
   if (tap == nullptr && !logged) return;
   std::string storage;
   const fmt::string_view text = makeText(storage);
   if (tap != nullptr && tap(level, file, line, text)) return;
   if (logged)
      logger->log(spdlog::source_loc{file, line, function}, spdlogLevelOf(level),
                  spdlog::string_view_t(text.data(), text.size()));
}

} // namespace

std::shared_ptr<spdlog::logger> setLogger(std::shared_ptr<spdlog::logger> logger)
{
   const std::lock_guard<std::mutex> guard(pluginLoggerLock);
   return std::exchange(pluginLogger(), std::move(logger));
}

bool replaceLogger(const spdlog::logger* expected, std::shared_ptr<spdlog::logger> replacement)
{
   std::shared_ptr<spdlog::logger> replaced; // released outside the lock
   const std::lock_guard<std::mutex> guard(pluginLoggerLock);
   if (pluginLogger().get() != expected) return false;
   replaced = std::exchange(pluginLogger(), std::move(replacement));
   return true;
}

std::shared_ptr<spdlog::logger> getLogger()
{
   const std::lock_guard<std::mutex> guard(pluginLoggerLock);
   return pluginLogger();
}

void setTap(Tap tap)
{
   pluginLogTap.store(tap, std::memory_order_release);
}

void write(Level level, const char* file, int line, const char* function, fmt::string_view format,
           fmt::format_args args)
{
   deliverLine(level, file, line, function,
               [&](std::string& storage)
               {
                  storage = fmt::vformat(format, args);
                  return fmt::string_view(storage);
               });
}

void writeText(Level level, const char* file, int line, const char* function, fmt::string_view text)
{
   deliverLine(level, file, line, function,
               [text](std::string& storage)
               {
                  const std::string_view form = LogText::written(std::string_view(text.data(), text.size()), storage);
                  return fmt::string_view(form.data(), form.size());
               });
}

} // namespace PluginLog
