// An LV2 host's editor side, as hosts that embed X11 UIs have it (jalv through suil): the plug-in's UI made with the
// instance (instance access), a window of the host's own X connection as its parent and a URID map, its idle
// interface called while it is up, and the window it hands back looked for in the host's window on the host's display.
#pragma once

#include <string>

#include "HostXDisplay.h"
#include "PluginLibraries.h"
#include "Vst3EditorHost.h"

namespace plugin_hosts
{

/** Makes the UI of the instance (in use), keeps it up a while and deletes it; false, with the reason, when the host
 *  could not tell, or when the UI's window is not in the host's window on the host's display. */
bool showLv2Editor(const Lv2Library& library, host_x::HostDisplay& display, EditorOutcome& outcome, std::string& error);

} // namespace plugin_hosts
