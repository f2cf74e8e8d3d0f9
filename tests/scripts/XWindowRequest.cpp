// What a window manager or another X client may do to a top-level window, for tests of the Standalone program:
//   x_window_request find NAME        prints the id of the first shown top-level window named NAME (exit 1: none)
//   x_window_request protocols ID     prints the names of the window's WM_PROTOCOLS, one a line
//   x_window_request close ID         sends the close request a window manager sends (WM_DELETE_WINDOW)
//   x_window_request kill ID          closes the connection of the window's client (XKillClient), as a window
//                                     manager may
//   x_window_request destroy ID       destroys the window
// The display is the one DISPLAY names.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{

int fail(const char* what)
{
   fprintf(stderr, "x_window_request: %s\n", what);
   return 2;
}

/** The text of a property of the window (of any type, 8 bits a character), empty when it has none. */
std::string textProperty(Display* display, Window window, const char* property)
{
   Atom type = None;
   int format = 0;
   unsigned long count = 0, after = 0;
   unsigned char* data = nullptr;
   std::string text;
   if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1024, False, AnyPropertyType,
                          &type, &format, &count, &after, &data) == Success &&
       data != nullptr && format == 8)
      text.assign(reinterpret_cast<const char*>(data), count);
   if (data != nullptr) XFree(data);
   return text;
}

/** The window's name: _NET_WM_NAME, else WM_NAME (either may be UTF-8). */
std::string windowName(Display* display, Window window)
{
   const std::string name = textProperty(display, window, "_NET_WM_NAME");
   return name.empty() ? textProperty(display, window, "WM_NAME") : name;
}

/** Whether the window is mapped and all its ancestors too. A program may make, name and destroy windows before it
 *  shows the one it keeps (JUCE makes a window's peer anew as the window's style changes). */
bool isShown(Display* display, Window window)
{
   XWindowAttributes attributes;
   return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

/** The first shown window named name among the root's children and their children (a window manager's frame holds
 *  the client's window), or None. */
Window findWindow(Display* display, Window parent, const char* name, int depth)
{
   Window root = None, parentOut = None, *children = nullptr;
   unsigned int count = 0;
   if (XQueryTree(display, parent, &root, &parentOut, &children, &count) == 0) return None;
   Window found = None;
   for (unsigned int i = 0; i < count && found == None; i++)
      if (windowName(display, children[i]) == name && isShown(display, children[i])) found = children[i];
   for (unsigned int i = 0; i < count && found == None && depth > 0; i++)
      found = findWindow(display, children[i], name, depth - 1);
   if (children != nullptr) XFree(children);
   return found;
}

} // namespace

int main(int argc, char** argv)
{
   if (argc != 3) return fail("usage: x_window_request find NAME | protocols ID | close ID | kill ID | destroy ID");
   Display* display = XOpenDisplay(nullptr);
   if (display == nullptr) return fail("cannot open the display that DISPLAY names");
   const std::string request = argv[1];
   int rc = 0;
   if (request == "find")
   {
      const Window found = findWindow(display, DefaultRootWindow(display), argv[2], 2);
      if (found == None)
         rc = 1;
      else
         printf("0x%lx\n", found);
   }
   else
   {
      char* end = nullptr;
      const Window window = strtoul(argv[2], &end, 0);
      if (end == argv[2] || *end != '\0' || window == None)
         rc = fail("the window must be given by its id");
      else if (request == "protocols")
      {
         Atom* protocols = nullptr;
         int count = 0;
         if (XGetWMProtocols(display, window, &protocols, &count) != 0)
         {
            for (int i = 0; i < count; i++)
            {
               char* name = XGetAtomName(display, protocols[i]);
               printf("%s\n", name != nullptr ? name : "?");
               if (name != nullptr) XFree(name);
            }
            XFree(protocols);
         }
      }
      else if (request == "close")
      {
         XEvent event;
         memset(&event, 0, sizeof(event));
         event.xclient.type = ClientMessage;
         event.xclient.window = window;
         event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
         event.xclient.format = 32;
         event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
         event.xclient.data.l[1] = CurrentTime;
         if (XSendEvent(display, window, False, NoEventMask, &event) == 0) rc = fail("the close request was refused");
      }
      else if (request == "kill")
         XKillClient(display, window);
      else if (request == "destroy")
         XDestroyWindow(display, window);
      else
         rc = fail("unknown request");
   }
   XSync(display, False);
   XCloseDisplay(display);
   return rc;
}
