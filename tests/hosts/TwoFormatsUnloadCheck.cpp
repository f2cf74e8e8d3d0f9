// A host with both of the plug-in's libraries in one process, as a session with an LV2 and a VST3 instance has them:
// it loads both, makes, uses (activates, which starts the plug-in's logging and discovery) and deletes an instance
// of each, unloads one library, makes and uses another instance of the other, unloads that one too and exits 0.
// Whatever one library left behind in the process (a logger, a formatter, a flusher thread or a callback whose
// code went with it) crashes the second part or the exit.
//   tesserix_two_formats_check <lv2-binary.so> <lv2-bundle-folder/> <lv2-uri> <vst3-binary.so> <lv2|vst3>
// The last argument names the library that is unloaded first.
// The process is the host's: loading, using and unloading the libraries must leave its process-wide state (signal
// dispositions, locale, environment, working folder, umask, limits) as it was before the first was loaded.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "PluginLibraries.h"
#include "source/support/ProcessWideState.h"

namespace
{

int fail(const std::string& what)
{
   std::fprintf(stderr, "tesserix_two_formats_check: %s\n", what.c_str());
   return 1;
}

} // namespace

int main(int argc, char** argv)
{
   if (argc != 6 || (std::strcmp(argv[5], "lv2") != 0 && std::strcmp(argv[5], "vst3") != 0))
      return fail("usage: tesserix_two_formats_check <lv2.so> <lv2-bundle/> <lv2-uri> <vst3.so> <lv2|vst3>");
   const bool lv2First = std::strcmp(argv[5], "lv2") == 0;
   (void)std::signal(SIGPIPE, SIG_DFL); // as most programs have it, whatever this one inherited
   const ProcessWideState::Snapshot hostState = ProcessWideState::take();
   std::string error;
   auto unchanged = [&hostState, &error](const char* after)
   {
      const std::string changed = ProcessWideState::differences(hostState, ProcessWideState::take());
      if (!changed.empty())
         error = std::string("the host's process-wide state changed (after ") + after + "):\n" + changed;
      return changed.empty();
   };
   plugin_hosts::Lv2Library lv2;
   plugin_hosts::Vst3Library vst3;
   if (!lv2.open(argv[1], argv[2], argv[3], error)) return fail("LV2: " + error);
   if (!vst3.open(argv[4], error)) return fail("VST3: " + error);
   if (!unchanged("loading both libraries")) return fail(error);
   if (!lv2.useAnInstance(error)) return fail("LV2: " + error);
   if (!vst3.useAnInstance(error)) return fail("VST3: " + error);
   if (!unchanged("using an instance of each")) return fail(error);

   if (lv2First)
   {
      if (!lv2.close(error)) return fail("LV2 unload: " + error);
      if (!vst3.useAnInstance(error)) return fail("VST3 after the LV2 unload: " + error);
      if (!vst3.close(error)) return fail("VST3 unload: " + error);
   }
   else
   {
      if (!vst3.close(error)) return fail("VST3 unload: " + error);
      if (!lv2.useAnInstance(error)) return fail("LV2 after the VST3 unload: " + error);
      if (!lv2.close(error)) return fail("LV2 unload: " + error);
   }
   if (!unchanged("unloading both libraries")) return fail(error);
   std::printf("both formats loaded, used and unloaded (%s first)\n", lv2First ? "LV2" : "VST3");
   return 0;
}
