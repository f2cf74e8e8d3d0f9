#include "source/support/PluginTestEnvironment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

namespace
{

struct Isolation
{
   bool isolated = false;
   std::string failure;
   std::string configFolder;
};

bool bringLoopbackUp(std::string& failure)
{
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
   if (!ok) failure = std::string("bringing lo up failed: ") + strerror(errno);
   close(fd);
   return ok;
}

char folderToRemove[64] = {};

void removeConfigFolder()
{
   std::error_code ignored;
   std::filesystem::remove_all(folderToRemove, ignored);
}

Isolation makeIsolation()
{
   Isolation result;
   char pattern[] = "/tmp/tesserix_plugin_test_XXXXXX";
   if (const char* made = mkdtemp(pattern)) result.configFolder = made;
   if (result.configFolder.empty())
   {
      result.failure = "no temporary folder";
      return result;
   }
   std::strncpy(folderToRemove, result.configFolder.c_str(), sizeof(folderToRemove) - 1);
   std::atexit(removeConfigFolder);
   // The log folder and the settings of a standalone application land here, never in the user's own folders.
   setenv("XDG_CONFIG_HOME", result.configFolder.c_str(), 1);
   setenv("HOME", result.configFolder.c_str(), 1);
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
