#include "common/ProcessLogPruning.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <vector>

#include "common/LogFileLock.h"

namespace
{

namespace fs = std::filesystem;

/** One process's files in the folder. */
struct ProcessFiles
{
   std::vector<fs::path> logs;
   fs::path lockFile; // empty: none
   fs::file_time_type newest = fs::file_time_type::min();
   LogFileLock lock; // held while the files are judged gone and removed
};

bool allDigits(const std::string& text)
{
   return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/** The process id of a process's file name ("<base>-<pid>" then ".lock", ".log" or ".<n>.log"), or 0. */
long processIdOf(const std::string& name, const std::string& baseName, bool& isLock)
{
   const std::string prefix = baseName + "-";
   if (name.compare(0, prefix.size(), prefix) != 0) return 0;
   const std::string rest = name.substr(prefix.size());
   const std::size_t dot = rest.find('.');
   if (dot == std::string::npos || dot > 9 || !allDigits(rest.substr(0, dot))) return 0;
   const std::string suffix = rest.substr(dot);
   isLock = suffix == ".lock";
   const bool log = suffix == ".log" || (suffix.size() > 5 && suffix.compare(suffix.size() - 4, 4, ".log") == 0 &&
                                         allDigits(suffix.substr(1, suffix.size() - 5)));
   if (!isLock && !log) return 0;
   return std::stol(rest.substr(0, dot));
}

/** Gone: its lock can be had (and is then held), or, with no lock file, no process has its id. */
bool isGone(long pid, ProcessFiles& files)
{
   if (!files.lockFile.empty())
   {
      files.lock = LogFileLock(files.lockFile.string(), LogFileLock::Creation::existingOnly);
      return files.lock.isHeld();
   }
   return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

/** The lock of the folder itself, held while a process prunes it (and tried without waiting). Two processes that
 *  started together would otherwise each take the locks of some of the gone processes and keep the newest few of
 *  those, more than the newest few in all. Where the folder cannot be locked (a file system without such locks), each
 *  prunes as if alone. */
class FolderLock
{
public:
   explicit FolderLock(const std::string& folder) : fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
   {
      busy = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
   }
   ~FolderLock()
   {
      if (fd >= 0) ::close(fd); // closing the descriptor drops the lock
   }
   FolderLock(const FolderLock&) = delete;
   FolderLock& operator=(const FolderLock&) = delete;

   /** Another process prunes the folder now. */
   bool isBusy() const { return busy; }

private:
   const int fd;
   bool busy = false;
};

} // namespace

ProcessLogPruning ProcessLogPruning::run(const std::string& folder, const std::string& baseName)
{
   ProcessLogPruning result;
   const FolderLock pruning(folder);
   if (pruning.isBusy()) return result; // the other one leaves the newest few of all
   std::map<long, ProcessFiles> processes;
   std::error_code error;
   for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
   {
      const fs::directory_entry& entry = *it;
      bool isLock = false;
      const long pid = processIdOf(entry.path().filename().string(), baseName, isLock);
      if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
      std::error_code ignored;
      if (!entry.is_regular_file(ignored)) continue;
      ProcessFiles& files = processes[pid];
      if (isLock)
         files.lockFile = entry.path();
      else
         files.logs.push_back(entry.path());
      files.newest = std::max(files.newest, entry.last_write_time(ignored));
   }

   std::vector<ProcessFiles*> gone;
   for (auto& [pid, files] : processes)
      if (isGone(pid, files)) gone.push_back(&files);
   result.goneProcesses = static_cast<int>(gone.size());
   std::sort(gone.begin(), gone.end(),
             [](const ProcessFiles* a, const ProcessFiles* b) { return a->newest > b->newest; });
   for (std::size_t i = keptGoneProcesses; i < gone.size(); ++i)
   {
      // The lock file last, while its lock is held: a new process of the same id waits for it to go.
      ProcessFiles& files = *gone[i];
      int failed = 0;
      for (const fs::path& log : files.logs)
         if (!fs::remove(log, error) && error) ++failed;
      if (failed == 0 && !files.lockFile.empty() && !fs::remove(files.lockFile, error) && error) ++failed;
      result.failedRemovals += failed;
      if (failed == 0) ++result.removedProcesses;
   }
   return result;
}
