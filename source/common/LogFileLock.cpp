#include "common/LogFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

LogFileLock::LogFileLock(const std::string& lockFilePath)
{
   fd = ::open(lockFilePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
   if (fd < 0) return;
   if (::flock(fd, LOCK_EX | LOCK_NB) != 0) release();
}

LogFileLock::~LogFileLock()
{
   release();
}

LogFileLock::LogFileLock(LogFileLock&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

LogFileLock& LogFileLock::operator=(LogFileLock&& other) noexcept
{
   if (this != &other)
   {
      release();
      fd = std::exchange(other.fd, -1);
   }
   return *this;
}

void LogFileLock::release() noexcept
{
   if (fd >= 0) ::close(fd); // closing the last descriptor drops the lock
   fd = -1;
}

LogFileChoice chooseLogFile(const std::string& folder, const std::string& baseName)
{
   LogFileChoice choice;
   choice.lock = LogFileLock(folder + "/" + baseName + ".lock");
   if (choice.lock.isHeld())
      choice.logFile = folder + "/" + baseName + ".log";
   else
      choice.logFile = folder + "/" + baseName + "-" + std::to_string(::getpid()) + ".log";
   return choice;
}
