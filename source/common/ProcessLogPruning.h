// The log files of host processes that are gone. Each process that finds the shared log taken writes a log of its own
// ("<base>-<pid>.log", rotated as "<base>-<pid>.1.log") while it holds the lock of "<base>-<pid>.lock"
// (LogFileLock.h). Those of processes that are gone (their lock free, or, for a log without lock file as earlier
// versions wrote, their process id no longer in use) are removed but for the newest few; a live process's files are
// never touched. One process at a time prunes the folder (under the folder's own lock): another that comes meanwhile
// leaves it to that one. A process that ends while another prunes is judged live by it, so a few more than the newest
// few may stay until the next process that starts prunes again.
#pragma once

#include <string>

struct ProcessLogPruning
{
   /** The logs of gone processes kept, newest first (by their files' last change). */
   static constexpr int keptGoneProcesses = 4;

   int goneProcesses = 0;    // processes whose files were found gone
   int removedProcesses = 0; // those whose files were removed
   int failedRemovals = 0;   // files that could not be removed

   /** Prunes the folder; the calling process's own files are left alone. */
   static ProcessLogPruning run(const std::string& folder, const std::string& baseName);
};
