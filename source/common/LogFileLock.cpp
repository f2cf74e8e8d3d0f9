#include "common/LogFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

LogFileLock::LogFileLock(const std::string& lockFilePath, Creation creation)
{
   const int flags = O_RDWR | O_CLOEXEC | (creation == Creation::createWhenMissing ? O_CREAT : 0);
   fd = ::open(lockFilePath.c_str(), flags, 0644);
   if (fd < 0) return;
   if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
   {
      busy = errno == EWOULDBLOCK;
      release();
      return;
   }
   // A remover may have unlinked the path between the open and the lock: the lock of a file no longer named is none.
   struct stat locked
   {
   }, named{};
   if (::fstat(fd, &locked) != 0 || ::stat(lockFilePath.c_str(), &named) != 0 || locked.st_ino != named.st_ino ||
       locked.st_dev != named.st_dev)
   {
      busy = true;
      release();
   }
}

LogFileLock::~LogFileLock()
{
   release();
}

LogFileLock::LogFileLock(LogFileLock&& other) noexcept
    : fd(std::exchange(other.fd, -1)), busy(std::exchange(other.busy, false))
{
}

LogFileLock& LogFileLock::operator=(LogFileLock&& other) noexcept
{
   if (this != &other)
   {
      release();
      fd = std::exchange(other.fd, -1);
      busy = std::exchange(other.busy, false);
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
   const std::string shared = folder + "/" + baseName;
   choice.lock = LogFileLock(shared + ".lock");
   if (choice.lock.isHeld())
   {
      choice.logFile = shared + ".log";
      choice.shared = true;
      return choice;
   }
   // The own lock is busy only while another process removes the files of a process that was gone and had the same
   // id, which takes a moment; past a generous wait, the process writes no file rather than one that may be removed.
   const std::string own = shared + "-" + std::to_string(::getpid());
   for (int attempt = 0; attempt < 200; ++attempt)
   {
      choice.lock = LogFileLock(own + ".lock");
      if (choice.lock.isHeld() || !choice.lock.wasBusy()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
   }
   if (choice.lock.isHeld()) choice.logFile = own + ".log";
   return choice;
}
