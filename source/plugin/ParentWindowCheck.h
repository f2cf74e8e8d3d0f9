// Whether the window that a host hands over for the editor (the parent of the editor's window) can hold it on the X
// display the plug-in's windows go to. A window made in a parent that its server does not have, in an input-only
// one or on another screen, is an X error; the framework handles none in a host (the handler is the host's, often
// the X library's, which ends the process), and an LV2 host embeds the editor's window by its id on its own display.
// Another program's window there (ids are unique only per server: a host on another display may hand over an id
// that is another program's on the plug-in's) takes the editor without an error, in that program's window, and the
// host dies of one when it looks for the editor on its own display. So the parent is looked at first: over a connection
// of the check's own, under an X error handler that the check installs for that call alone and that passes every other
// connection's errors on to the handler it replaced, which comes back as it was.
#pragma once

#include <string>

namespace ParentWindowCheck
{

/** The display that the editor's window would be made on: its name, and the ids that the connection making the
 *  window gives out (a host's window on another display may carry one of those ids). */
struct Target
{
   std::string name;
   unsigned long ownBase = 0;
   unsigned long ownMask = 0;
};

/** Any thread: the target of the X connection (an Xlib Display*), read from the connection without a request. */
Target describe(void* display);

/** Any thread: whether the window is an input-output window of the target's display, on its default screen (the one
 *  the editor's window is made on), none of the target connection's own, and this process's as far as the window's
 *  properties and the server tell (plugin/WindowOwner.h); false with the reason. */
bool holdsEditor(const Target& target, unsigned long parent, std::string& why);

} // namespace ParentWindowCheck
