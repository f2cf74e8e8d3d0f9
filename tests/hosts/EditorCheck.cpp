// A host that shows the plug-in's editor in a window of its own X connection, on the display it was told to use
// whatever DISPLAY says (as `jalv.gtk3 --display=NAME` does), and tells whether the editor was shown there or refused.
// Either is a host's ordinary day; an X error in the process (the host's connection or the plug-in's), the plug-in's
// window anywhere but in the host's window, or a host that does not come back, is not: a host whose X error handler is
// the X library's ends on the first. The instance is made and used first (LV2: instantiated and activated; VST3: the
// component initialized and activated), as hosts do before they show an editor, so the framework has already set up
// its window system (without a display when none is named) when the editor is asked for.
//   tesserix_editor_check [--later-client] lv2 <binary.so> <bundle-folder/> <uri> <host-display> shown|refused
//   tesserix_editor_check [--later-client] vst3 <binary.so> <host-display> shown|refused
// With --later-client the host is not the display's first client (HostXDisplay.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "HostXDisplay.h"
#include "Lv2EditorHost.h"
#include "PluginLibraries.h"
#include "Vst3EditorHost.h"

namespace
{

int fail(const std::string& what)
{
   std::fprintf(stderr, "tesserix_editor_check: %s\n", what.c_str());
   return 1;
}

const char* nameOf(plugin_hosts::EditorOutcome outcome)
{
   return outcome == plugin_hosts::EditorOutcome::shown ? "shown" : "refused";
}

} // namespace

int main(int argc, char** argv)
{
   const bool laterClient = argc > 1 && std::strcmp(argv[1], "--later-client") == 0;
   if (laterClient)
   {
      --argc;
      ++argv;
   }
   const bool lv2 = argc == 7 && std::strcmp(argv[1], "lv2") == 0;
   const bool vst3 = argc == 5 && std::strcmp(argv[1], "vst3") == 0;
   const char* expected = argv[argc - 1];
   if ((!lv2 && !vst3) || (std::strcmp(expected, "shown") != 0 && std::strcmp(expected, "refused") != 0))
      return fail("usage: tesserix_editor_check [--later-client] lv2 <binary.so> <bundle/> <uri> <host-display> "
                  "shown|refused | [--later-client] vst3 <binary.so> <host-display> shown|refused");
   const std::string hostDisplay = argv[argc - 2];
   const char* named = std::getenv("DISPLAY");
   const std::string situation = std::string(lv2 ? "LV2" : "VST3") + " editor with the host on " + hostDisplay +
                                 (laterClient ? " (not its first client)" : "") + " and DISPLAY " +
                                 (named != nullptr ? std::string("=") + named : "unset");

   host_x::HostDisplay display(hostDisplay, laterClient);
   if (!display.isOpen()) return fail("no X server answers on " + hostDisplay);
   plugin_hosts::Lv2Library lv2Library;
   plugin_hosts::Vst3Library vst3Library;
   std::string error;
   if (lv2 ? !lv2Library.open(argv[2], argv[3], argv[4], error) : !vst3Library.open(argv[2], error))
      return fail("loading the library: " + error);

   plugin_hosts::EditorOutcome outcome = plugin_hosts::EditorOutcome::refused;
   const bool shownAsHostsExpect =
       lv2 ? lv2Library.useAnInstance(error, plugin_hosts::Use::activate,
                                      [&](std::string& why)
                                      { return plugin_hosts::showLv2Editor(lv2Library, display, outcome, why); })
           : vst3Library.useAnInstance(error, plugin_hosts::Use::activate,
                                       [&](std::string& why) {
                                          return plugin_hosts::showVst3Editor(vst3Library.getFactory(),
                                                                              vst3Library.getComponent(), display,
                                                                              outcome, why);
                                       });
   display.drain();
   const std::string errors = host_x::HostDisplay::describeErrors();
   if (!errors.empty()) return fail(situation + ": X errors in the host's process: " + errors);
   if (!shownAsHostsExpect) return fail(situation + ": " + error);
   if (!host_x::HostDisplay::handlerIsOurs())
      return fail(situation + ": the host's X error handler was replaced and not put back");
   if (std::strcmp(nameOf(outcome), expected) != 0)
      return fail(situation + ": " + nameOf(outcome) + ", where " + expected + " was expected");
   if (lv2 ? !lv2Library.close(error) : !vst3Library.close(error)) return fail("unloading the library: " + error);
   std::printf("%s: %s%s\n", situation.c_str(), nameOf(outcome),
               outcome == plugin_hosts::EditorOutcome::shown ? " in the host's window" : ", and the host ran on");
   return 0;
}
