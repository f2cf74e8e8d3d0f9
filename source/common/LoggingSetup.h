// The plug-in's logging while any plug-in instance in use holds it: the log folder and file, the plug-in's own
// logger with its file and console sinks and its flusher, the library log bridge, the header, and the count of
// instances. None of it lives in process-wide state of a shared library (a host may load other plug-ins that use
// the same logging library, and unload this one): when the last holder lets go, the bridge is removed, the flusher
// stopped and the logger released, so nothing of the module runs or is referred to after that.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <juce_core/juce_core.h>

#include "common/LogFileLock.h"
#include "corvid/util/LogCallback.h"

namespace spdlog
{
class logger;
}
class LogFlusher;

class LoggingSetup
{
public:
   /** Any thread but the audio thread: the process's set-up. The first holder makes it, under systemLogFolder()
    *  and with its host text ("Running from" in the header); it is torn down when the last holder lets it go. */
   static std::shared_ptr<LoggingSetup> acquire(const juce::String& hostDescription);

   /** Whether the process's set-up (the one acquire() gives) exists now. */
   static bool isAcquired();

   /** The folder that holds the log folders: $XDG_CONFIG_HOME, or ~/.config when that is not set. */
   static juce::File systemLogFolder();

   /** Runs the whole set-up under the given system log folder and makes its logger the plug-in's: every line to the
    *  log file, warnings and errors also to standard error (a host's standard output is its own, and a musician can
    *  act on those alone; the Standalone program does the same). The process uses acquire(). */
   LoggingSetup(const juce::File& systemLogFolder, const juce::String& hostDescription);
   /** Removes the library bridge, stops the flusher, writes out the file and gives the plug-in's logging back to
    *  the logger this one replaced, when that one still exists (else lines are dropped). */
   ~LoggingSetup();
   LoggingSetup(const LoggingSetup&) = delete;
   LoggingSetup& operator=(const LoggingSetup&) = delete;

   void registerPluginInstance();
   void unregisterPluginInstance();

   /** Removes the log folder of an older release, and the logs of host processes that are gone but for the newest
    *  few (ProcessLogPruning.h). */
   void doMaintenance();

   /** The file this process writes to: the shared log file, or its own when another process holds the lock; empty
    *  when it writes none. */
   const std::string& logFile() const noexcept { return logFilePath; }

   /** Writes out what this set-up's logger holds. */
   void flush();

private:
   const juce::File systemFolder;
   std::atomic<int> instanceCount{0};
   corvid::LogCallbackRef libraryBridge; // holds one SpdLogCallback
   LogFileLock fileLock;
   std::string logFolderPath;
   std::string logFilePath;
   std::shared_ptr<spdlog::logger> logger;
   std::weak_ptr<spdlog::logger> replaced;
   std::unique_ptr<LogFlusher> flusher;
};

/** Logs the signal as critical and aborts. Not installed by the plug-in. */
void signalHandler(int signal);
