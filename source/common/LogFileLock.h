// An advisory lock that makes one process of a host the owner of the shared log file.
#pragma once

#include <string>

class LogFileLock
{
public:
   LogFileLock() = default;
   /** Tries, without waiting, to take an exclusive lock on the file (created when missing). */
   explicit LogFileLock(const std::string& lockFilePath);
   ~LogFileLock();

   LogFileLock(LogFileLock&& other) noexcept;
   LogFileLock& operator=(LogFileLock&& other) noexcept;
   LogFileLock(const LogFileLock&) = delete;
   LogFileLock& operator=(const LogFileLock&) = delete;

   bool isHeld() const noexcept { return fd >= 0; }

private:
   void release() noexcept;

   int fd = -1;
};

/** The log file a process writes to: the shared one when it holds the lock, else one named with its process id.
 *  The lock is taken on a companion file that rotation never renames, so it keeps guarding the current file. */
struct LogFileChoice
{
   std::string logFile;
   LogFileLock lock;
};

LogFileChoice chooseLogFile(const std::string& folder, const std::string& baseName);
