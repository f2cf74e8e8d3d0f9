// What a host's process shows of the plug-in through the real entry points of one of its libraries: an instance made
// and deleted without being used, as hosts do to scan a plug-in (LV2: instantiate and cleanup; VST3: the factory's
// createInstance, initialize, terminate and release), writes no file, starts no thread but JUCE's message thread and
// opens no network socket, not even for a moment inside those calls. JUCE's format wrappers run their message thread
// for as long as any instance of the library lives; it is told apart by the name it asks for ("JUCE Plugin Message
// Thread", longer than the 15 characters the system keeps, so it goes by the host's name), which this host sees as it
// puts itself in the way of the thread-naming, socket and connect calls (HostCallRecord.h). An instance that is used
// (LV2: activated; VST3: initialized and activated) writes its log file and runs the plug-in's threads; once it is
// deleted, no thread of the plug-in remains. The process names no display (DISPLAY unset, as a scan or a render
// without a screen has it), and neither instance shows its editor: neither may reach an X server, by its local
// socket (a file in /tmp/.X11-unix or its abstract name) or TCP, not even for a moment; scripts/check-plugin runs this
// host once with an X server answering on :0 too, which the framework's own default would reach.
//   tesserix_first_use_check lv2 <binary.so> <bundle-folder/> <uri> <config-folder> <folder>...
//   tesserix_first_use_check vst3 <binary.so> <config-folder> <folder>...
// The folders (the user's configuration folder, home and temporary folder, fresh and empty) must stay empty until
// an instance is used; the log is looked for in the configuration folder.
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "HostCallRecord.h"
#include "PluginLibraries.h"

namespace
{

/** The name JUCE's message thread asks for (juce_LinuxMessageThread.h). */
constexpr const char* frameworkMessageThreadName = "JUCE Plugin Message Thread";

/** The log file's folder under the configuration folder, and the line that opens each log. */
constexpr const char* logFolder = "/Tavenor/Tesserix Plugin";
constexpr const char* logOpening = "STARTING NEW LOG";

int fail(const std::string& what)
{
   std::fprintf(stderr, "tesserix_first_use_check: %s\n", what.c_str());
   return 1;
}

std::string joined(const std::vector<std::string>& items)
{
   std::string text;
   for (const std::string& item : items) text += (text.empty() ? "" : ", ") + ("\"" + item + "\"");
   return text;
}

/** The system's ids of the threads that asked for JUCE's message thread's name, among the calls recorded. */
std::vector<pid_t> frameworkMessageThreads()
{
   std::vector<pid_t> threads;
   for (std::size_t i = 0; i < host_calls::count(); ++i)
   {
      const host_calls::Call call = host_calls::at(i);
      if (call.kind == host_calls::Kind::threadName && call.text == frameworkMessageThreadName)
         threads.push_back(call.thread);
   }
   return threads;
}

/** The connections to an X server asked for since the mark, described; empty when there were none. */
std::vector<std::string> xConnectsSince(std::size_t mark)
{
   std::vector<std::string> calls;
   for (std::size_t i = mark; i < host_calls::count(); ++i)
   {
      const host_calls::Call call = host_calls::at(i);
      if (call.kind == host_calls::Kind::connect && call.xServer) calls.push_back("connect to " + call.text);
   }
   return calls;
}

/** The sockets other than local ones made, and the connections to other than local addresses asked for, since the
 *  mark, described; empty when there were none. */
std::vector<std::string> networkCallsSince(std::size_t mark)
{
   std::vector<std::string> calls;
   for (std::size_t i = mark; i < host_calls::count(); ++i)
   {
      const host_calls::Call call = host_calls::at(i);
      if (call.kind == host_calls::Kind::socket && call.family != AF_UNIX)
         calls.push_back(host_calls::familyName(call.family) + " socket made");
      else if (call.kind == host_calls::Kind::connect && call.family != AF_UNIX)
         calls.push_back("connect to " + call.text);
   }
   return calls;
}

/** What the process shows at a moment: its threads (by id, with their names), its open sockets by address family
 *  and those connected to an X server, the files in the folders. */
struct Observation
{
   std::map<pid_t, std::string> threads;
   std::map<std::string, int> sockets;
   int xConnections = 0;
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
            seen.threads[static_cast<pid_t>(std::atoi(task->d_name))] = name;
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
         ++seen.sockets[host_calls::familyName(domain)];
         sockaddr_storage peer{};
         socklen_t peerSize = sizeof peer;
         if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0 &&
             host_calls::isXServerAddress(reinterpret_cast<const sockaddr*>(&peer), peerSize))
            ++seen.xConnections;
      }
      for (const std::string& folder : folders)
         for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored))
            seen.files.push_back(entry.path().string());
      return seen;
   }

   /** The threads that are here and not in the earlier observation. */
   std::map<pid_t, std::string> newThreads(const Observation& earlier) const
   {
      std::map<pid_t, std::string> added;
      for (const auto& [id, name] : threads)
         if (earlier.threads.count(id) == 0) added.emplace(id, name);
      return added;
   }

   /** The open sockets other than local ones. */
   int networkSockets() const
   {
      int count = 0;
      for (const auto& [family, n] : sockets)
         if (family != host_calls::familyName(AF_UNIX)) count += n;
      return count;
   }

   std::string describeSockets() const
   {
      std::string text;
      for (const auto& [family, n] : sockets) text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + family;
      return text.empty() ? "none" : text;
   }
};

std::vector<std::string> namesOf(const std::map<pid_t, std::string>& threads)
{
   std::vector<std::string> names;
   for (const auto& [id, name] : threads) names.push_back(name + " (" + std::to_string(id) + ")");
   return names;
}

/** Whether the process is as docs/host-promises.md says of an instance made and not used (or deleted) since the
 * observation before and the mark of the calls then; false with the reason. The socket and connect calls recorded show
 * what was open only for a moment; the sockets open now show those whose call no host sees (the C library's own). */
bool quiet(const Observation& before, std::size_t mark, const Observation& now, const char* when, std::string& error)
{
   std::map<pid_t, std::string> others = now.newThreads(before);
   const std::vector<pid_t> framework = frameworkMessageThreads();
   std::vector<std::string> frameworkThreads;
   for (auto thread = others.begin(); thread != others.end();)
      if (std::find(framework.begin(), framework.end(), thread->first) != framework.end())
      {
         frameworkThreads.push_back(thread->second);
         thread = others.erase(thread);
      }
      else
         ++thread;
   const std::vector<std::string> network = networkCallsSince(mark);
   const std::vector<std::string> xServer = xConnectsSince(mark);
   if (!now.files.empty())
      error = std::string(when) + ": files written: " + joined(now.files);
   else if (!others.empty())
      error = std::string(when) + ": threads started that are not JUCE's message thread (which asks for the name \"" +
              frameworkMessageThreadName + "\"): " + joined(namesOf(others));
   else if (frameworkThreads.size() > 1)
      error = std::string(when) + ": more than one JUCE message thread: " + joined(frameworkThreads);
   else if (!xServer.empty() || now.xConnections > before.xConnections)
      error = std::string(when) +
              ": X server connections with no display named, now or for a moment: " + joined(xServer) +
              " (connected now: " + std::to_string(now.xConnections) + ")";
   else if (!network.empty())
      error = std::string(when) + ": network sockets, now or for a moment: " + joined(network) +
              " (sockets open now: " + now.describeSockets() + ")";
   else if (now.networkSockets() > before.networkSockets())
      error = std::string(when) +
              ": network sockets open, made where this host does not see the call (inside the C "
              "library, or by a system call of the module's own): " +
              now.describeSockets();
   return error.empty();
}

/** Waits up to ten seconds for the condition (a thread that names itself once it runs, a log written out). */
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

/** The log files in the folder that hold the opening line of a log. */
std::vector<std::string> logFilesIn(const std::string& folder)
{
   std::vector<std::string> logs;
   std::error_code ignored;
   for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
   {
      if (entry.path().extension() != ".log") continue;
      std::ifstream in(entry.path());
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (text.find(logOpening) != std::string::npos) logs.push_back(entry.path().filename().string());
   }
   return logs;
}

} // namespace

int main(int argc, char** argv)
{
   const bool lv2 = argc >= 6 && std::strcmp(argv[1], "lv2") == 0;
   const bool vst3 = argc >= 4 && std::strcmp(argv[1], "vst3") == 0;
   if (!lv2 && !vst3)
      return fail("usage: tesserix_first_use_check lv2 <binary.so> <bundle/> <uri> <config-folder> <folder>... | "
                  "vst3 <binary.so> <config-folder> <folder>...");
   const std::vector<std::string> folders(argv + (lv2 ? 5 : 3), argv + argc);
   const Observation before = Observation::take(folders);
   if (!before.files.empty()) return fail("the folders are not empty: " + joined(before.files));
   const std::size_t start = host_calls::count();

   plugin_hosts::Lv2Library lv2Library;
   plugin_hosts::Vst3Library vst3Library;
   std::string error;
   if (lv2 ? !lv2Library.open(argv[2], argv[3], argv[4], error) : !vst3Library.open(argv[2], error))
      return fail("loading the library: " + error);
   auto useAnInstance = [&](plugin_hosts::Use use, const plugin_hosts::Meanwhile& meanwhile)
   { return lv2 ? lv2Library.useAnInstance(error, use, meanwhile) : vst3Library.useAnInstance(error, use, meanwhile); };

   // Made, initialized as a scan does (VST3), and deleted, unused; the calls are looked at from the library's
   // loading on, so a socket that the instance made and closed again inside an entry point counts too.
   std::string made;
   if (!quiet(before, start, Observation::take(folders), "the library loaded", error) ||
       !useAnInstance(plugin_hosts::Use::initialize,
                      [&](std::string& why)
                      {
                         const Observation now = Observation::take(folders);
                         made = joined(namesOf(now.newThreads(before))) +
                                " (JUCE's message thread) and sockets: " + now.describeSockets();
                         return quiet(before, start, now, "an instance made", why);
                      }) ||
       !quiet(before, start, Observation::take(folders), "an unused instance deleted", error))
      return fail(error);

   // Used: its log file and the plug-in's threads; none of them once it is deleted.
   std::string used;
   const bool wasUsed = useAnInstance(
       plugin_hosts::Use::activate,
       [&](std::string& why)
       {
          const std::string logs = folders.front() + logFolder;
          if (!waitFor([&] { return !logFilesIn(logs).empty(); }))
             why = "an instance used wrote no log file (with \"" + std::string(logOpening) + "\") in " + logs;
          else if (!waitFor([&] { return Observation::take(folders).newThreads(before).size() > 1; }))
             why = "an instance used started no thread of the plug-in";
          const Observation now = Observation::take(folders);
          const std::vector<std::string> xServer = xConnectsSince(start);
          if (why.empty() && (!xServer.empty() || now.xConnections > before.xConnections))
             why = "an instance used, its editor never shown, reached an X server with no display named: " +
                   joined(xServer) + " (connected now: " + std::to_string(now.xConnections) + ")";
          used = joined(namesOf(now.newThreads(before))) + " and wrote " + joined(logFilesIn(logs));
          return why.empty();
       });
   if (!wasUsed) return fail(error);
   std::map<pid_t, std::string> left;
   waitFor(
       [&]
       {
          left = Observation::take(folders).newThreads(before);
          return left.empty();
       });
   if (!left.empty()) return fail("threads outlived the last instance: " + joined(namesOf(left)));
   if (lv2 ? !lv2Library.close(error) : !vst3Library.close(error)) return fail("unloading the library: " + error);

   std::printf("%s: an instance made%s and deleted unused wrote no file, started no thread but JUCE's message thread "
               "and made no network socket (meanwhile %s); one used started %s; neither reached an X server\n",
               lv2 ? "LV2" : "VST3", vst3 ? ", initialized, terminated" : "", made.c_str(), used.c_str());
   return 0;
}
