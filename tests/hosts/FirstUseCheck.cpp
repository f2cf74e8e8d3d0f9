// What a host's process shows of the plug-in through the real entry points of one of its libraries: an instance made
// and deleted without being used (LV2: instantiate and cleanup; VST3: the factory's createInstance and release, as
// hosts do to scan a plug-in) writes no file, starts no thread of the plug-in and opens no network socket; the
// format wrapper's own message thread (JUCE's, for as long as any instance of the library lives; its name is longer
// than the 15 characters the system keeps, so it goes by the host's) and its local sockets are all that may come and
// go. An instance that is used (LV2: activated; VST3: initialized and
// activated) writes its log and runs the plug-in's threads; once it is deleted, no thread of the plug-in remains.
//   tesserix_first_use_check lv2 <binary.so> <bundle-folder/> <uri> <folder>...
//   tesserix_first_use_check vst3 <binary.so> <folder>...
// The folders (the user's configuration folder, home and temporary folder, fresh and empty) must stay empty until
// an instance is used.
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PluginLibraries.h"

namespace
{

/** The name that JUCE's format wrappers' message thread goes by: the process's own, as the system refuses its name. */
std::string frameworkMessageThreadName()
{
   std::ifstream comm("/proc/self/comm");
   std::string name;
   std::getline(comm, name);
   return name;
}

int fail(const std::string& what)
{
   std::fprintf(stderr, "tesserix_first_use_check: %s\n", what.c_str());
   return 1;
}

/** What the process shows at a moment: its threads' names, its sockets by address family, the files in the folders. */
struct Observation
{
   std::multiset<std::string> threads;
   std::map<std::string, int> sockets;
   std::vector<std::string> files;

   static Observation take(const std::vector<std::string>& folders)
   {
      Observation seen;
      if (DIR* tasks = opendir("/proc/self/task"))
      {
         while (const dirent* task = readdir(tasks))
         {
            if (task->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            seen.threads.insert(name);
         }
         closedir(tasks);
      }
      std::error_code ignored;
      for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored))
      {
         const int fd = std::atoi(entry.path().filename().c_str());
         struct stat status
         {
         };
         int domain = 0;
         socklen_t size = sizeof domain;
         if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode) ||
             getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0)
            continue;
         ++seen.sockets[domain == AF_UNIX      ? "local"
                        : domain == AF_INET    ? "IPv4"
                        : domain == AF_INET6   ? "IPv6"
                        : domain == AF_NETLINK ? "netlink"
                                               : "family " + std::to_string(domain)];
      }
      for (const std::string& folder : folders)
         for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored))
            seen.files.push_back(entry.path().string());
      return seen;
   }

   /** The threads that are here and not in the earlier observation. */
   std::vector<std::string> newThreads(const Observation& earlier) const
   {
      std::multiset<std::string> left = earlier.threads;
      std::vector<std::string> added;
      for (const std::string& name : threads)
      {
         const auto found = left.find(name);
         if (found != left.end())
            left.erase(found);
         else
            added.push_back(name);
      }
      return added;
   }

   int networkSockets() const
   {
      int count = 0;
      for (const auto& [family, n] : sockets)
         if (family != "local") count += n;
      return count;
   }

   std::string describeSockets() const
   {
      std::string text;
      for (const auto& [family, n] : sockets) text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + family;
      return text.empty() ? "none" : text;
   }
};

std::string joined(const std::vector<std::string>& items)
{
   std::string text;
   for (const std::string& item : items) text += (text.empty() ? "" : ", ") + ("\"" + item + "\"");
   return text;
}

/** Whether an instance made and not used (or deleted) left the process as the README says; false with the reason. */
bool quiet(const Observation& before, const Observation& now, const char* when, std::string& error)
{
   std::vector<std::string> plugins = now.newThreads(before);
   // The framework's message thread, at most one.
   const auto framework = std::find(plugins.begin(), plugins.end(), frameworkMessageThreadName());
   if (framework != plugins.end()) plugins.erase(framework);
   if (!now.files.empty())
      error = std::string(when) + ": files written: " + joined(now.files);
   else if (!plugins.empty())
      error = std::string(when) + ": threads started: " + joined(plugins);
   else if (now.networkSockets() > before.networkSockets())
      error = std::string(when) + ": network sockets open: " + now.describeSockets();
   return error.empty();
}

/** Waits up to ten seconds for the condition (a thread that names itself once it runs). */
template <typename Condition>
bool waitFor(Condition&& condition)
{
   const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
   while (!condition())
   {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
   }
   return true;
}

} // namespace

int main(int argc, char** argv)
{
   const bool lv2 = argc >= 6 && std::strcmp(argv[1], "lv2") == 0;
   const bool vst3 = argc >= 4 && std::strcmp(argv[1], "vst3") == 0;
   if (!lv2 && !vst3)
      return fail("usage: tesserix_first_use_check lv2 <binary.so> <bundle/> <uri> <folder>... | vst3 <binary.so> "
                  "<folder>...");
   const std::vector<std::string> folders(argv + (lv2 ? 5 : 3), argv + argc);
   const Observation before = Observation::take(folders);
   if (!before.files.empty()) return fail("the folders are not empty: " + joined(before.files));

   plugin_hosts::Lv2Library lv2Library;
   plugin_hosts::Vst3Library vst3Library;
   std::string error;
   if (lv2 ? !lv2Library.open(argv[2], argv[3], argv[4], error) : !vst3Library.open(argv[2], error))
      return fail("loading the library: " + error);
   auto useAnInstance = [&](plugin_hosts::Use use, const plugin_hosts::Meanwhile& meanwhile)
   { return lv2 ? lv2Library.useAnInstance(error, use, meanwhile) : vst3Library.useAnInstance(error, use, meanwhile); };

   // Made and deleted, unused.
   std::string made;
   if (!quiet(before, Observation::take(folders), "the library loaded", error) ||
       !useAnInstance(plugin_hosts::Use::none,
                      [&](std::string& why)
                      {
                         const Observation now = Observation::take(folders);
                         made = std::to_string(now.newThreads(before).size()) +
                                " new thread (the framework's message thread) and sockets: " + now.describeSockets();
                         return quiet(before, now, "an instance made", why);
                      }) ||
       !quiet(before, Observation::take(folders), "an unused instance deleted", error))
      return fail(error);

   // Used: its log and the plug-in's threads; none of them once it is deleted.
   std::string used;
   const bool wasUsed = useAnInstance(
       plugin_hosts::Use::activate,
       [&](std::string& why)
       {
          if (!waitFor([&] { return std::filesystem::exists(folders.front() + "/Tavenor/Tesserix Plugin"); }))
             why = "an instance used wrote no log in " + folders.front();
          else if (!waitFor([&] { return Observation::take(folders).newThreads(before).size() > 1; }))
             why = "an instance used started no thread of the plug-in";
          const Observation now = Observation::take(folders);
          used = joined(now.newThreads(before));
          return why.empty();
       });
   if (!wasUsed) return fail(error);
   std::vector<std::string> left;
   waitFor(
       [&]
       {
          left = Observation::take(folders).newThreads(before);
          return left.empty();
       });
   if (!left.empty()) return fail("threads outlived the last instance: " + joined(left));
   if (lv2 ? !lv2Library.close(error) : !vst3Library.close(error)) return fail("unloading the library: " + error);

   std::printf("%s: an instance made and deleted unused wrote no file, started no thread and opened no network socket "
               "(meanwhile %s); one used started %s and wrote its log\n",
               lv2 ? "LV2" : "VST3", made.c_str(), used.c_str());
   return 0;
}
