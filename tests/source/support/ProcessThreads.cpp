/*
 * Walks the kernel's per-thread folders through one shared iterator; the count, the count by name
 * and the listing are each a lambda run on every folder. No lock holds the threads still, so a
 * result is only a view of the moment.
 */
#include "source/support/ProcessThreads.h"

#include <dirent.h>

#include <fstream>

namespace
{

/** Calls back with each thread's folder under /proc/self/task. */
template <typename Each>
void forEachTask(Each&& each)
{
   DIR* dir = opendir("/proc/self/task");
   if (dir == nullptr) return;
   while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') each(std::string("/proc/self/task/") + entry->d_name);
   closedir(dir);
}

std::string taskName(const std::string& task)
{
   // A thread that has ended meanwhile leaves no comm to open; the read then fails and the name
   // comes back empty.
   std::ifstream comm(task + "/comm");
   std::string line;
   std::getline(comm, line);
   return line;
}

} // namespace

int countProcessThreads()
{
   int threads = 0;
   forEachTask([&threads](const std::string&) { ++threads; });
   return threads;
}

int countThreadsNamed(const std::string& name)
{
   int named = 0;
   forEachTask([&](const std::string& task) { named += taskName(task) == name ? 1 : 0; });
   return named;
}

std::string describeProcessThreads()
{
   std::string names;
   forEachTask([&](const std::string& task) { names += (names.empty() ? "" : ", ") + ("\"" + taskName(task) + "\""); });
   return names;
}
