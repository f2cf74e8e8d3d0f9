/*
 * Plays the host's part on an X display: it connects, makes top-level windows dressed like a
 * toolkit's, and asks the server about the window tree. The constructor comes first and may fail
 * to connect; the methods that talk to the server use the connection unchecked, so isOpen() must
 * be true before they are called. X errors take a separate path: Xlib calls keep(), which adds
 * them to a list shared by the whole process, and describeErrors() reads it under the same lock.
 */
#include "HostXDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <cstring>
#include <mutex>

namespace
{

std::mutex errorsLock;
std::vector<host_x::Error> errors; // guarded by errorsLock: the handler runs on whichever thread reads the error

// Xlib ignores the returned value; returning at all is what lets the process go on. The display
// name is copied into the entry, so it outlives the connection.
int keep(Display* display, XErrorEvent* event)
{
   const char* name = DisplayString(display);
   const std::lock_guard<std::mutex> hold(errorsLock);
   errors.push_back({name != nullptr ? name : "?", event->error_code, event->request_code});
   return 0;
}

} // namespace

host_x::HostDisplay::HostDisplay(const std::string& name, bool laterClient, bool ownerProperties)
    : ownerProperties(ownerProperties)
{
   // Installed before any connection is opened, so that errors from the very first requests are
   // kept as well.
   XSetErrorHandler(&keep);
   // Held open until the destructor, so that its range of ids stays taken while the second
   // connection gets its own.
   if (laterClient) first = XOpenDisplay(name.c_str());
   display = XOpenDisplay(name.c_str());
   // The window manager's atoms that toolkits make as they start (a server with neither a window manager nor such a
   // client has none of them, and the framework takes a few for granted).
   if (display != nullptr)
      for (const char* atom : {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_STATE",
                               "WM_CHANGE_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
         (void)XInternAtom(display, atom, False);
}

host_x::HostDisplay::~HostDisplay()
{
   if (first != nullptr) XCloseDisplay(first);
   if (display == nullptr) return;
   for (const Window window : made) XDestroyWindow(display, window);
   // Brings in any errors from destroying the windows, such as one already gone, while the
   // connection can still deliver them to keep().
   XSync(display, False);
   XCloseDisplay(display);
}

Window host_x::HostDisplay::makeParent(int width, int height)
{
   const int screen = DefaultScreen(display);
   const Window window =
       XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                           static_cast<unsigned>(height), 0, BlackPixel(display, screen), BlackPixel(display, screen));
   // A toolkit's top-level window.
   Atom protocols[] = {XInternAtom(display, "WM_DELETE_WINDOW", False), XInternAtom(display, "WM_TAKE_FOCUS", False),
                       XInternAtom(display, "_NET_WM_PING", False)};
   XSetWMProtocols(display, window, protocols, 3);
   // An Atom is as wide as a long, which is the form Xlib expects for 32-bit property data, so its
   // address can be passed as it is.
   const Atom normal = XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False);
   XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                   reinterpret_cast<const unsigned char*>(&normal), 1);
   if (ownerProperties)
   {
      const long process = getpid(); // 32-bit properties are longs to Xlib
      XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&process), 1);
      // Zeroed and filled to one byte less than its size, so strlen() finds an end even if the
      // name was cut short.
      char machine[256] = {};
      (void)gethostname(machine, sizeof machine - 1);
      XChangeProperty(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(machine), static_cast<int>(std::strlen(machine)));
   }
   // Mapped only after the properties are set, so that a window manager finds them when it first
   // handles the window.
   XMapWindow(display, window);
   // The server must have made the window before its id is given out: requests from another
   // connection are not ordered after this one's.
   XSync(display, False);
   made.push_back(window);
   return window;
}

void host_x::HostDisplay::drain()
{
   // The sync brings in everything the server has to send, errors going to keep(); the loop then
   // throws the queued events away, and XPending() keeps XNextEvent() from blocking.
   XSync(display, False);
   while (XPending(display) > 0)
   {
      XEvent event;
      XNextEvent(display, &event);
   }
}

std::vector<Window> host_x::HostDisplay::childrenOf(Window window)
{
   Window root = 0;
   Window parent = 0;
   Window* children = nullptr;
   unsigned count = 0;
   std::vector<Window> found;
   // A failed query, as for a window that no longer exists, gives an empty list, just like a
   // window without children; only the kept error tells them apart.
   if (XQueryTree(display, window, &root, &parent, &children, &count) != 0)
   {
      found.assign(children, children + count);
      if (children != nullptr) XFree(children);
   }
   XSync(display, False);
   return found;
}

bool host_x::HostDisplay::isChildOf(Window window, Window expectedParent)
{
   Window root = 0;
   Window parent = 0;
   Window* children = nullptr;
   unsigned count = 0;
   const bool found = XQueryTree(display, window, &root, &parent, &children, &count) != 0;
   if (children != nullptr) XFree(children);
   XSync(display, False);
   return found && parent == expectedParent;
}

std::string host_x::HostDisplay::describeErrors()
{
   const std::lock_guard<std::mutex> hold(errorsLock);
   std::string text;
   for (const Error& error : errors)
      text += (text.empty() ? "" : ", ") + std::string("error ") + std::to_string(error.code) + " (request " +
              std::to_string(error.request) + ") on display " + error.display;
   return text;
}

bool host_x::HostDisplay::handlerIsOurs()
{
   // Xlib tells the current handler only when a new one is set, so asking also puts keep() back:
   // after one false answer, the next is true unless the handler was changed again.
   const XErrorHandler current = XSetErrorHandler(&keep);
   return current == &keep;
}
