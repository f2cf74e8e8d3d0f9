// Advisory locks on the log folder's lock files: one makes a process of a host the owner of the shared log file, and
// each process that writes a log file of its own holds one on that file's lock file, for as long as it writes it, so
// that others can tell its log from the logs of processes that are gone (ProcessLogPruning.h).
#pragma once

#include <string>

class LogFileLock
{
public:
   enum class Creation
   {
      createWhenMissing,
      existingOnly,
   };

   LogFileLock() = default;
   /** Tries, without waiting, to take an exclusive lock on the file. It is held only when the path still names the
    *  file locked then: whoever removes a lock file removes it while holding its lock. */
   explicit LogFileLock(const std::string& lockFilePath, Creation creation = Creation::createWhenMissing);
   ~LogFileLock();

   LogFileLock(LogFileLock&& other) noexcept;
   LogFileLock& operator=(LogFileLock&& other) noexcept;
   LogFileLock(const LogFileLock&) = delete;
   LogFileLock& operator=(const LogFileLock&) = delete;

   bool isHeld() const noexcept { return fd >= 0; }

   /** Not held because another holds the lock (or held it a moment ago, while it removed the file): asking again
    *  soon may get it. False when held, or when the file could not be opened. */
   bool wasBusy() const noexcept { return busy; }

private:
   void release() noexcept;

   int fd = -1;
   bool busy = false;
};

/** The log file a process writes to: the shared one when it holds the shared lock, else one named with its process
 *  id ("<base>-<pid>.log"), while it holds the lock of that name's lock file ("<base>-<pid>.lock"). Neither lock
 *  file is ever renamed by rotation, so each keeps guarding its current file. An empty logFile when neither lock
 *  could be had. */
struct LogFileChoice
{
   std::string logFile;
   LogFileLock lock;
   bool shared = false;
};

LogFileChoice chooseLogFile(const std::string& folder, const std::string& baseName);
