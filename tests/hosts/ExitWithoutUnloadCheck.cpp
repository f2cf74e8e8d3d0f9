// A host that ends as one leaving on a fatal error does (an X error handler calling exit(), a crash handler): it
// loads one of the plug-in's libraries, makes an instance and uses it (activated, so that the plug-in logs and
// discovers), and calls exit() without deleting the instance or unloading the library; or it deletes the instance
// first and exits without the unload. The libraries' own developer text (pool reports, lists of objects still in
// use) is no business of such a host's user: the process must end with nothing of theirs on standard error, and with
// the status the host gave.
//   tesserix_exit_check <lv2|vst3> <live|deleted> <binary.so> [<lv2-bundle-folder/> <lv2-uri>]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "PluginLibraries.h"

namespace
{

/** The status the host exits with: neither 0 nor a failure of ours, so that the check sees the exit it asked for. */
constexpr int hostExitStatus = 7;

/** How long the instance runs before the exit. */
constexpr int runMillis = 2000;

int fail(const std::string& what)
{
   std::fprintf(stderr, "tesserix_exit_check: %s\n", what.c_str());
   return 1;
}

[[noreturn]] void leave()
{
   // Our own line goes out before the exit, so that the check tells it from anything written during the exit.
   std::fflush(stdout);
   std::exit(hostExitStatus);
}

} // namespace

int main(int argc, char** argv)
{
   const bool lv2 = argc == 6 && std::strcmp(argv[1], "lv2") == 0;
   const bool vst3 = argc == 4 && std::strcmp(argv[1], "vst3") == 0;
   if ((!lv2 && !vst3) || (std::strcmp(argv[2], "live") != 0 && std::strcmp(argv[2], "deleted") != 0))
      return fail("usage: tesserix_exit_check <lv2|vst3> <live|deleted> <binary.so> [<lv2-bundle/> <lv2-uri>]");
   const bool live = std::strcmp(argv[2], "live") == 0;
   std::string error;
   // With the instance alive, the exit comes from inside its use, as from a host's error handler.
   const plugin_hosts::Meanwhile exitInside = [](std::string&)
   {
      // A while first, as a host runs: the plug-in's threads then hold the libraries' pooled objects.
      std::this_thread::sleep_for(std::chrono::milliseconds(runMillis));
      std::printf("exiting with the instance alive\n");
      leave();
      return true;
   };
   const plugin_hosts::Meanwhile meanwhile = live ? exitInside : plugin_hosts::Meanwhile{};
   if (lv2)
   {
      plugin_hosts::Lv2Library library;
      if (!library.open(argv[3], argv[4], argv[5], error)) return fail("LV2: " + error);
      if (!library.useAnInstance(error, plugin_hosts::Use::activate, meanwhile)) return fail("LV2: " + error);
   }
   else
   {
      plugin_hosts::Vst3Library library;
      if (!library.open(argv[3], error)) return fail("VST3: " + error);
      if (!library.useAnInstance(error, plugin_hosts::Use::activate, meanwhile)) return fail("VST3: " + error);
   }
   std::printf("exiting with the instance deleted and the library loaded\n");
   leave();
}
