// Where the editor goes on screen in a host's process. JUCE's window system opens its X display when a library's first
// instance starts the message thread, and with no display named then (DISPLAY unset: a scan, a host started without
// one) it opens none (common/HostDisplayGuard.h). When the host shows the editor, a display is wanted: the one DISPLAY
// names, else the framework's default ":0", as users of X programs expect. The format's entry asks here before the
// framework puts the editor in the host's window (LV2: the UI's instantiate; VST3: the controller's createView for
// the display, the view's attached for the host's window), and refuses the editor (no UI, no view, or a failed
// attach) when no display answers or the host's window is not on it (or, by the same id, another program's window is
// there): a host then goes on without the editor, told why, instead of dying of an X error.
#pragma once

#include <optional>
#include <string>

#include "plugin/ParentWindowCheck.h"

namespace EditorDisplay
{

/** Any thread (it locks the message manager, as the framework does when it makes an editor view): the display the
 *  editor's window goes to, given to the framework's window system first if it has none (the window system, made
 *  while none was named, is made again). None, with the reason, when no X server answers there or the message
 *  thread cannot be reached: the editor must not be shown then. */
std::optional<ParentWindowCheck::Target> open(std::string& why);

/** open(), then whether the editor's window may go in the host's window there (ParentWindowCheck::holdsEditor());
 *  false with the reason: the editor must not be shown then. */
bool admit(unsigned long hostWindow, std::string& why);

/** Tells why the editor is not shown, with what the user can do: a warning in the log when the plug-in logs (and so
 *  on the host's standard error), else a line on standard error. */
void reportRefusal(const std::string& why);

} // namespace EditorDisplay
