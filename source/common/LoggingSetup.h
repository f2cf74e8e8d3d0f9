// The process-wide logging set-up: log folder, the default logger with its file and console sinks, the library
// log bridge, the header, and the count of plug-in instances.
#pragma once

#include <atomic>
#include <string>

#include <juce_core/juce_core.h>

#include "common/LogFileLock.h"
#include "corvid/util/LogCallback.h"

class LoggingSetup
{
public:
   /** The one set-up of the process, created on the first call. */
   static LoggingSetup& instance();

   /** The folder that holds the log folders: $XDG_CONFIG_HOME, or ~/.config when that is not set. */
   static juce::File systemLogFolder();

   /** The host text of the header line "Running from"; takes effect when set before the first instance(). */
   static void setHostDescription(const juce::String& description);

   /** Runs the whole set-up under the given system log folder. The process uses instance(). */
   LoggingSetup(const juce::File& systemLogFolder, const juce::String& hostDescription);
   ~LoggingSetup();
   LoggingSetup(const LoggingSetup&) = delete;
   LoggingSetup& operator=(const LoggingSetup&) = delete;

   void registerPluginInstance();
   void unregisterPluginInstance();

   /** Removes the log folder of an older release. */
   void doMaintenance();

   /** The file this process writes to: the shared log file, or its own when another process holds the lock. */
   const std::string& logFile() const noexcept { return logFilePath; }

   /** Writes out what the default logger holds. */
   static void flush();

private:
   const juce::File systemFolder;
   std::atomic<int> instanceCount{0};
   corvid::LogCallbackRef libraryBridge; // holds one SpdLogCallback
   LogFileLock fileLock;
   std::string logFilePath;
};

/** Logs the signal as critical and aborts. Not installed by the plug-in. */
void signalHandler(int signal);
