// The X side of a check host that shows the plug-in's editor: the host's own connection to the display it was told
// to use (as `jalv.gtk3 --display=NAME` has, whatever DISPLAY says), the window it hands the plug-in, and the X
// errors of the process. A host's X error handler is the process's (the X library has one for all connections);
// this one keeps every error, of the host's connection and of the plug-in's, instead of ending the process as the X
// library's own does, so a check can say what went wrong; a host that does not keep running has failed all the same.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace host_x
{

struct Error
{
   std::string display; // the connection's display name
   int code;
   int request;
};

class HostDisplay
{
public:
   /** Installs the handler and connects; check isOpen(). With laterClient, another connection of the host's comes
    *  first, so the ids of the host's windows are not those of the server's first client (as on a desktop, where the
    *  host is seldom the first client; on a fresh server the plug-in's connection may well be the first). With
    *  ownerProperties, the host's top-level windows carry its process and machine (_NET_WM_PID, WM_CLIENT_MACHINE),
    *  as toolkits set them; without, they carry neither, as with hosts that make their windows with Xlib alone. */
   HostDisplay(const std::string& name, bool laterClient, bool ownerProperties);
   ~HostDisplay();
   HostDisplay(const HostDisplay&) = delete;
   HostDisplay& operator=(const HostDisplay&) = delete;

   bool isOpen() const { return display != nullptr; }

   /** A mapped top-level window of that size, made and shown: what a host hands the plug-in to put its editor in. */
   Window makeParent(int width, int height);

   /** Reads what the server has sent (errors among it) until the queue is empty. */
   void drain();

   /** Whether the window exists and is a child of the parent, asked of the server; an error is kept if it is not a
    *  window there. */
   bool isChildOf(Window window, Window parent);

   /** The children of the window on the host's display. */
   std::vector<Window> childrenOf(Window window);

   /** The X errors of the process so far, described; empty when there were none. */
   static std::string describeErrors();

   /** Whether the process's X error handler is still this host's (a plug-in that changes it must put it back). */
   static bool handlerIsOurs();

   Display* get() const { return display; }

   /** The windows made by makeParent(), first to last. */
   const std::vector<Window>& parents() const { return made; }

private:
   Display* first = nullptr;
   Display* display = nullptr;
   const bool ownerProperties;
   std::vector<Window> made;
};

} // namespace host_x
