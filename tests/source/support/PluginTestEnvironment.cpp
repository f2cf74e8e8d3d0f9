/*
 * Gives the process its own configuration folder first, then its own network with the loopback
 * interface up. All of it happens once, on the first call of any accessor, and the outcome is kept
 * for later calls. For fresh copies of the program the parent makes the folder and passes it down
 * in the environment.
 */
#include "source/support/PluginTestEnvironment.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "support/FreshTestProcess.h"

namespace
{

// The folder can be set while isolated is false: a failed network step keeps the folder and fills
// in failure.
struct Isolation
{
   bool isolated = false;
   std::string failure;
   std::string configFolder;
};

// A new network namespace starts with its loopback interface down. The flags are read first and
// written back with two added, so the others survive; a failed read skips the write.
bool bringLoopbackUp(std::string& failure)
{
   // Nothing is sent through this socket; it is only the handle the interface ioctls need.
   const int fd = socket(AF_INET, SOCK_DGRAM, 0);
   if (fd < 0)
   {
      failure = std::string("socket() failed: ") + strerror(errno);
      return false;
   }
   ifreq request{};
   std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
   bool ok = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
   request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
   ok = ok && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
   // The text is built before close, which could overwrite errno.
   if (!ok) failure = std::string("bringing lo up failed: ") + strerror(errno);
   close(fd);
   return ok;
}

// The folder this process made, removed when it exits (a fixed buffer: nothing of it is destroyed before that).
char folderToRemove[PATH_MAX] = {};

void removeConfigFolder()
{
   // With an error code remove_all reports failure there instead of throwing, which at exit would
   // end the process.
   std::error_code ignored;
   std::filesystem::remove_all(folderToRemove, ignored);
}

/** The folder a parent handed down (its own to remove), else one made in the temporary folder and removed at exit;
 *  "" with the failure when there is none. */
std::string takeConfigFolder(std::string& failure)
{
   // Returns before the exit handler is registered, so a copy never removes its parent's folder.
   if (const char* given = std::getenv(FreshProcessIsolation::folderVariable))
   {
      std::error_code error;
      if (std::filesystem::is_directory(given, error)) return given;
      failure = std::string("the isolation folder handed down is no folder: ") + given;
      return "";
   }
   std::string pattern = TempFolder::Root() + "/tesserix_plugin_test_XXXXXX";
   // The size test leaves room for the terminating null that the copy below includes. mkdtemp
   // replaces the X's in place, so pattern then holds the real path.
   if (pattern.size() >= sizeof(folderToRemove) || mkdtemp(pattern.data()) == nullptr)
   {
      failure = "no temporary folder could be made in " + TempFolder::Root();
      return "";
   }
   std::memcpy(folderToRemove, pattern.c_str(), pattern.size() + 1);
   std::atexit(removeConfigFolder);
   return pattern;
}

Isolation makeIsolation()
{
   Isolation result;
   result.configFolder = takeConfigFolder(result.failure);
   if (result.configFolder.empty()) return result;
   // The log folder and the settings of a standalone application land here, never in the user's own folders.
   setenv("XDG_CONFIG_HOME", result.configFolder.c_str(), 1);
   setenv("HOME", result.configFolder.c_str(), 1);
   // Affects the calling thread and those it starts later; a thread already running would stay on
   // the machine's network.
   if (unshare(CLONE_NEWNET) != 0)
   {
      result.failure = std::string("no private network (unshare: ") + strerror(errno) + ")";
      return result;
   }
   result.isolated = bringLoopbackUp(result.failure);
   return result;
}

const Isolation& isolation()
{
   // Made once, so a failed attempt is not repeated and its reason stays the same.
   static const Isolation made = makeIsolation();
   return made;
}

} // namespace

bool isolatePluginTestProcess()
{
   return isolation().isolated;
}

const std::string& pluginTestIsolationFailure()
{
   return isolation().failure;
}

const std::string& pluginTestConfigFolder()
{
   return isolation().configFolder;
}

std::vector<std::string> FreshProcessIsolation::environment(std::vector<std::string> given) const
{
   given.push_back(std::string(folderVariable) + "=" + made.Path());
   for (const std::string name : {"TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
   {
      const char* value = std::getenv(name.c_str());
      // The "=" in the prefix keeps a longer name from matching: "TMPDIR=/a" counts as TMPDIR,
      // "TMPDIR2=/a" does not. A variable already given wins over this process's value.
      const auto named = [&name](const std::string& e) { return e.rfind(name + "=", 0) == 0; };
      if (value != nullptr && std::none_of(given.begin(), given.end(), named)) given.push_back(name + "=" + value);
   }
   return given;
}

int runPluginTestInFreshProcess(const std::string& test, std::vector<std::string> environment)
{
   // Must outlive the run, as its destructor removes the folder the copy is using.
   const FreshProcessIsolation isolation;
   return corvid_test::RunTestInFreshProcess(test, isolation.environment(std::move(environment)));
}
