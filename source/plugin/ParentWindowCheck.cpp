// Xlib through the framework's own loading of the library (its symbols table), so the X library is the one the
// framework's windows use, and its XOpenDisplay() the guarded one (common/HostDisplayGuard.h). Built outside the
// unity batches: the X headers' names (Window, Status, None, ...) are not for other sources.
#include "plugin/ParentWindowCheck.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "common/HostDisplayGuard.h"
#include "plugin/WindowOwner.h"

// The connection's own fields (the ids it gives out), after everything else: the header's macros are Xlib's own.
#include <X11/Xlibint.h>

namespace
{

juce::X11Symbols& x()
{
   return *juce::X11Symbols::getInstance();
}

std::string hex(unsigned long id)
{
   char text[24];
   std::snprintf(text, sizeof text, "0x%lx", id);
   return text;
}

/** For its life, X errors of one connection are kept here instead of going to the process's handler, which gets
 *  every other connection's errors as before; the handler it replaced comes back after. One at a time. */
class XErrorTrap
{
public:
   explicit XErrorTrap(::Display* trapped) : hold(lock)
   {
      error.store(0);
      display.store(trapped);
      previous.store(x().xSetErrorHandler(&XErrorTrap::handle));
   }

   ~XErrorTrap()
   {
      const XErrorHandler replaced = x().xSetErrorHandler(previous.load());
      if (replaced != &XErrorTrap::handle) x().xSetErrorHandler(replaced); // installed meanwhile: it stays
      display.store(nullptr);
   }

   XErrorTrap(const XErrorTrap&) = delete;
   XErrorTrap& operator=(const XErrorTrap&) = delete;

   /** The error code of the last error of the connection, 0 when there was none. */
   int code() const { return error.load(); }

private:
   static int handle(::Display* from, XErrorEvent* event)
   {
      if (from == display.load())
      {
         error.store(event->error_code);
         return 0;
      }
      const XErrorHandler before = previous.load(); // another thread's connection: its handler, as without the trap
      return before != nullptr ? before(from, event) : 0;
   }

   static inline std::mutex lock;
   static inline std::atomic<::Display*> display{nullptr};
   static inline std::atomic<int> error{0};
   static inline std::atomic<XErrorHandler> previous{nullptr};
   const std::lock_guard<std::mutex> hold;
};

} // namespace

ParentWindowCheck::Target ParentWindowCheck::describe(void* display)
{
   auto* connection = static_cast<_XDisplay*>(display);
   const char* name = connection->display_name;
   return {name != nullptr ? name : "", connection->resource_base, connection->resource_mask};
}

bool ParentWindowCheck::holdsEditor(const Target& target, unsigned long parent, std::string& why)
{
   const std::string window = "the host's window " + hex(parent);
   if (parent == 0)
   {
      why = "the host gave no window to put the editor in";
      return false;
   }
   if ((parent & ~target.ownMask) == target.ownBase)
   {
      why = window + " is not on X display " + target.name +
            ", where the plug-in's windows go (that id is the plug-in's own there): the host is on another display";
      return false;
   }
   ::Display* connection = nullptr;
   {
      const HostDisplayGuard::EditorScope editor;
      connection = x().xOpenDisplay(target.name.c_str());
   }
   if (connection == nullptr)
   {
      why = "no X server answers on display " + target.name;
      return false;
   }
   XWindowAttributes attributes{};
   Status found = 0;
   int error = 0;
   std::string whose;
   {
      const XErrorTrap trap(connection);
      found = x().xGetWindowAttributes(connection, static_cast<::Window>(parent), &attributes);
      error = trap.code();
      if (found != 0 && error == 0) whose = WindowOwner::anotherProgramsWindow(connection, parent);
   }
   const ::Window root = x().xRootWindow(connection, x().xDefaultScreen(connection));
   x().xCloseDisplay(connection);
   if (found == 0 || error != 0)
      why = window + " does not exist on X display " + target.name +
            ", where the plug-in's windows go: the host is on another display";
   else if (attributes.c_class != InputOutput)
      why = window + " on X display " + target.name + " is an input-only window";
   else if (attributes.root != root)
      why = window + " is on another screen of X display " + target.name + " than its default one";
   else if (!whose.empty())
      why = window + " on X display " + target.name + ", where the plug-in's windows go, is " + whose +
            ": the host is on another display, or handed over a window not its own";
   return why.empty();
}
