// Whether a window on an X server is this process's own. Window ids are unique only per server: a host on another
// display than the plug-in's hands over an id that, on the plug-in's display, may well be another program's window
// (a first copy of the same host there made the same ids). An editor put in it shows in that program's window, and the
// host, which looks for the editor's window on its own display, dies of an X error. Two signs tell, each where it can
// be read:
// - the properties that toolkits (GTK, Qt) set on their top-level windows, _NET_WM_PID and WM_CLIENT_MACHINE: those of
//   the window, or of the first of its ancestors up to its top-level window that carries either (a window manager's
//   frame above the top-level window is not looked at: its properties are the window manager's);
// - the server's record of the process of each local client (the X-Resource extension, version 1.2): the client that
//   made the window and the one making the check must be of one process. A host makes its windows with a connection
//   of its own (its toolkit's), so the clients' ids differ; their processes, both in the server's numbering, do not.
// Where neither tells (no such property; a server without the extension, or a client it knows no process of, as over
// TCP), the window counts as the process's own.
#pragma once

#include <string>

namespace WindowOwner
{

/** Any thread, over an X connection of the caller's (an Xlib Display*) whose X errors the caller keeps from the
 *  process's handler: a word on whose the window is when it is another program's ("another program's (process 12
 *  on this machine)"), else empty. */
std::string anotherProgramsWindow(void* connection, unsigned long window);

} // namespace WindowOwner
