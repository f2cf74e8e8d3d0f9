// A host that shows the plug-in's editor in a window of its own X connection, on the display it was told to use
// whatever DISPLAY says (as `jalv.gtk3 --display=NAME` does), and tells whether the editor was shown there or refused.
// Either is a host's ordinary day; an X error in the process (the host's connection or the plug-in's), the plug-in's
// window anywhere but in the host's window, or a host that does not come back, is not: a host whose X error handler is
// the X library's ends on the first. The instance is made and used first (LV2: instantiated and activated; VST3: the
// component initialized and activated), as hosts do before they show an editor, so the framework has already set up
// its window system (without a display when none is named) when the editor is asked for.
//   tesserix_editor_check [options] lv2 <binary.so> <bundle-folder/> <uri> <host-display> shown|refused
//   tesserix_editor_check [options] vst3 <binary.so> <host-display> shown|refused
// Options:
//   --later-client          the host is not its display's first client (HostXDisplay.h)
//   --no-wm-properties      the host's windows carry no _NET_WM_PID or WM_CLIENT_MACHINE (HostXDisplay.h)
//   --other-host DISPLAY    another process of this program, started first, makes its window on DISPLAY (a fresh
//                           server's first client there) and keeps it until this host ends: on a fresh server of its
//                           own, this host's first window gets the same id, which the check requires
#include <sys/wait.h>
#include <unistd.h>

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

std::string hex(unsigned long id)
{
   char text[24];
   std::snprintf(text, sizeof text, "0x%lx", id);
   return text;
}

/** Another host process of this program with a window on a display of its own, from construction (which waits for
 *  the window) to destruction (which ends the process and waits for it); none when the display's name is empty. */
class OtherHost
{
public:
   OtherHost(const std::string& name, bool ownerProperties)
   {
      int ready[2];
      int hold[2];
      if (name.empty() || pipe(ready) != 0) return;
      if (pipe(hold) != 0)
      {
         close(ready[0]);
         close(ready[1]);
         return;
      }
      process = fork();
      if (process == 0)
      {
         close(ready[0]);
         close(hold[1]);
         Window made = 0;
         {
            host_x::HostDisplay display(name, false, ownerProperties);
            if (display.isOpen()) made = display.makeParent(320, 200);
            (void)!write(ready[1], &made, sizeof made);
            close(ready[1]);
            char byte;
            while (read(hold[0], &byte, 1) > 0) // until the host's end closes the other end
            {
            }
         }
         _exit(0);
      }
      close(ready[1]);
      close(hold[0]);
      holdEnd = hold[1];
      if (process > 0 && read(ready[0], &window, sizeof window) != sizeof window) window = 0;
      close(ready[0]);
   }

   ~OtherHost()
   {
      if (holdEnd >= 0) close(holdEnd);
      if (process > 0) (void)waitpid(process, nullptr, 0);
   }

   OtherHost(const OtherHost&) = delete;
   OtherHost& operator=(const OtherHost&) = delete;

   /** Its window, 0 when it made none. */
   Window getWindow() const { return window; }

private:
   pid_t process = -1;
   int holdEnd = -1;
   Window window = 0;
};

} // namespace

int main(int argc, char** argv)
{
   bool laterClient = false;
   bool ownerProperties = true;
   std::string otherHostDisplay;
   while (argc > 1 && std::strncmp(argv[1], "--", 2) == 0)
   {
      const std::string option = argv[1];
      if (option == "--later-client")
         laterClient = true;
      else if (option == "--no-wm-properties")
         ownerProperties = false;
      else if (option == "--other-host" && argc > 2)
      {
         otherHostDisplay = argv[2];
         --argc;
         ++argv;
      }
      else
      {
         argc = 0; // the usage below
         break;
      }
      --argc;
      ++argv;
   }
   const bool lv2 = argc == 7 && std::strcmp(argv[1], "lv2") == 0;
   const bool vst3 = argc == 5 && std::strcmp(argv[1], "vst3") == 0;
   const char* expected = argc > 0 ? argv[argc - 1] : "";
   if ((!lv2 && !vst3) || (std::strcmp(expected, "shown") != 0 && std::strcmp(expected, "refused") != 0))
      return fail("usage: tesserix_editor_check [--later-client] [--no-wm-properties] [--other-host DISPLAY] lv2 "
                  "<binary.so> <bundle/> <uri> <host-display> shown|refused | [options] vst3 <binary.so> "
                  "<host-display> shown|refused");
   const std::string hostDisplay = argv[argc - 2];
   const char* named = std::getenv("DISPLAY");
   const std::string situation =
       std::string(lv2 ? "LV2" : "VST3") + " editor with the host on " + hostDisplay +
       (laterClient ? " (not its first client)" : "") +
       (ownerProperties ? "" : " (no _NET_WM_PID, WM_CLIENT_MACHINE)") +
       (otherHostDisplay.empty() ? "" : ", another host's window on " + otherHostDisplay + " with the same id") +
       " and DISPLAY " + (named != nullptr ? std::string("=") + named : "unset");

   // Before anything of the host's: the other process is a copy of this one as it starts.
   const OtherHost otherHost(otherHostDisplay, ownerProperties);
   if (!otherHostDisplay.empty() && otherHost.getWindow() == 0)
      return fail("the other host made no window on " + otherHostDisplay);
   host_x::HostDisplay display(hostDisplay, laterClient, ownerProperties);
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
   if (!otherHostDisplay.empty() && (display.parents().empty() || display.parents().front() != otherHost.getWindow()))
      return fail(situation + ": the other host's window (" + hex(otherHost.getWindow()) +
                  ") does not have the id of the host's first window, so the case was not made");
   if (std::strcmp(nameOf(outcome), expected) != 0)
      return fail(situation + ": " + nameOf(outcome) + ", where " + expected + " was expected");
   if (lv2 ? !lv2Library.close(error) : !vst3Library.close(error)) return fail("unloading the library: " + error);
   std::printf("%s: %s%s\n", situation.c_str(), nameOf(outcome),
               outcome == plugin_hosts::EditorOutcome::shown ? " in the host's window" : ", and the host ran on");
   return 0;
}
