#include "common/LoggingSetup.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "common/LogFlusher.h"
#include "common/LoggingInformation.h"
#include "common/ProcessLogPruning.h"
#include "common/SpdLogCallback.h"
#include "corvid/util/SysLog.h"
#include "util/PluginLog.h"

namespace
{

const char* const oldFolderName = "Arbelon";
const char* const companyName = "Tavenor";
const char* const productName = "Tesserix Plugin";
// The shared log: the file and up to ten earlier ones, 5 MiB each. A process's own log (when another process holds
// the shared one): the file and one earlier one.
constexpr std::size_t maxFileSize = 5242880;
constexpr std::size_t maxFiles = 10;
constexpr std::size_t maxFilesOfAProcess = 1;

// The set-up that acquire() hands out, while anyone holds it. It is torn down under the lock too, so a new one is
// made only once the old one is gone.
std::mutex processLoggingLock;
std::weak_ptr<LoggingSetup> processLogging; // guarded by processLoggingLock

// The message left-aligned in 100 characters, never cut. spdlog caps its own padding widths at 64, which would
// leave "%-100v" short by 36 characters, so the pattern uses this flag in its place.
class PaddedMessage : public spdlog::custom_flag_formatter
{
public:
   void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override
   {
      dest.append(msg.payload.data(), msg.payload.data() + msg.payload.size());
      for (std::size_t n = msg.payload.size(); n < messageWidth; ++n) dest.push_back(' ');
   }
   std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<PaddedMessage>(); }

private:
   static constexpr std::size_t messageWidth = 100;
};

} // namespace

std::shared_ptr<LoggingSetup> LoggingSetup::acquire(const juce::String& hostDescription)
{
   const std::lock_guard<std::mutex> guard(processLoggingLock);
   if (std::shared_ptr<LoggingSetup> held = processLogging.lock()) return held;
   std::shared_ptr<LoggingSetup> made(new LoggingSetup(systemLogFolder(), hostDescription),
                                      [](LoggingSetup* setup)
                                      {
                                         const std::lock_guard<std::mutex> teardown(processLoggingLock);
                                         delete setup;
                                      });
   processLogging = made;
   return made;
}

bool LoggingSetup::isAcquired()
{
   const std::lock_guard<std::mutex> guard(processLoggingLock);
   return !processLogging.expired();
}

juce::File LoggingSetup::systemLogFolder()
{
   const char* config = std::getenv("XDG_CONFIG_HOME");
   if (config != nullptr && juce::File::isAbsolutePath(config)) return juce::File(config);
   return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".config");
}

LoggingSetup::LoggingSetup(const juce::File& systemLogFolder, const juce::String& hostDescription)
    : systemFolder(systemLogFolder), libraryBridge(newnothrow SpdLogCallback)
{
   const juce::File logFolder = systemFolder.getChildFile(companyName).getChildFile(productName);
   (void)logFolder.createDirectory();

   logFolderPath = logFolder.getFullPathName().toStdString();
   LogFileChoice choice = chooseLogFile(logFolderPath, productName);
   fileLock = std::move(choice.lock);
   logFilePath = std::move(choice.logFile);

   std::vector<spdlog::sink_ptr> sinks;
   auto consoleSink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(spdlog::color_mode::automatic);
   consoleSink->set_level(spdlog::level::warn);
   sinks.push_back(std::move(consoleSink));
   std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> fileSink;
   try
   {
      if (!logFilePath.empty())
      {
         fileSink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
             logFilePath, maxFileSize, choice.shared ? maxFiles : maxFilesOfAProcess, false);
         sinks.push_back(fileSink);
      }
   }
   catch (const spdlog::spdlog_ex&)
   {
      // No file to write to: the plug-in still loads and logs to the console.
   }

   // The plug-in's own logger, formatter and level: none of them is registered with the library.
   logger = std::make_shared<spdlog::logger>(productName, sinks.begin(), sinks.end());
   auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local);
   formatter->add_flag<PaddedMessage>('*').set_pattern("%Y-%m-%d %T.%f%z tid=%t [%=L] %* (%s:%#)");
   logger->set_formatter(std::move(formatter));
   logger->set_level(spdlog::level::trace);
   logger->flush_on(spdlog::level::err);
   replaced = PluginLog::setLogger(logger);
   flusher = std::make_unique<LogFlusher>(logger, std::chrono::seconds(1));

   if (libraryBridge()) (void)corvid::PutLogCallback(libraryBridge);
   (void)corvid::SetConsoleLogLevel(corvid::LOG_LEVEL_NONE);

   TESSERIX_LOG_INFO(" ========== STARTING NEW LOG ========== ");
   if (fileSink)
      TESSERIX_LOG_INFO("Logging to: ({})", fileSink->filename());
   else
      TESSERIX_LOG_ERROR("Could not open a log file in {}", logFolderPath);
   Logging::logBasicBuildInformation();
   Logging::logBasicSystemInformation();
   TESSERIX_LOG_INFO("Running from: {} ({})", hostDescription.toStdString(),
                     juce::File::getSpecialLocation(juce::File::hostApplicationPath).getFullPathName().toStdString());
   TESSERIX_LOG_INFO("Tracy disabled");
   doMaintenance(); // with the logger in place, so that a failure is logged
}

LoggingSetup::~LoggingSetup()
{
   // The library must not call the bridge once it is gone.
   if (libraryBridge()) (void)corvid::RemoveLogCallback(libraryBridge);
   flusher.reset();
   logger->flush();
   (void)PluginLog::replaceLogger(logger.get(), replaced.lock());
}

void LoggingSetup::registerPluginInstance()
{
   const int count = instanceCount.fetch_add(1) + 1;
   TESSERIX_LOG_INFO("Added plugin instance (now {} total)", count);
}

void LoggingSetup::unregisterPluginInstance()
{
   const int count = instanceCount.fetch_sub(1) - 1;
   TESSERIX_LOG_INFO("Removed plugin instance ({} left)", count);
}

void LoggingSetup::doMaintenance()
{
   const std::filesystem::path oldFolder =
       std::filesystem::path(systemFolder.getFullPathName().toStdString()) / oldFolderName;
   std::error_code error;
   std::filesystem::remove_all(oldFolder, error); // a missing folder is no error; links are removed, not followed
   if (error) TESSERIX_LOG_WARN("Failed to remove old logfolder {}", oldFolder.string());

   const ProcessLogPruning pruned = ProcessLogPruning::run(logFolderPath, productName);
   if (pruned.removedProcesses > 0)
      TESSERIX_LOG_INFO("Removed the logs of {} host processes that are gone (the newest {} kept)",
                        pruned.removedProcesses, ProcessLogPruning::keptGoneProcesses);
   if (pruned.failedRemovals > 0)
      TESSERIX_LOG_WARN("Failed to remove {} log files of host processes that are gone in {}", pruned.failedRemovals,
                        logFolderPath);
}

void LoggingSetup::flush()
{
   logger->flush();
}

void signalHandler(int signal)
{
   std::signal(SIGABRT, SIG_DFL);
   PluginLog::log(PluginLog::Level::critical, __FILE__, __LINE__, __func__, "Signal: {}", signal);
   std::abort();
}
