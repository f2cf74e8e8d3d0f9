// A VST3 host's editor side, as hosts on Linux have it: the instance's edit controller made from the factory and
// connected to the component, its editor view asked for, given a frame that offers the host's run loop, and attached
// to a window of the host's own X connection; while it is attached the run loop serves the plug-in's file
// descriptors and timers. The interfaces are declared as tables of methods laid out as the library's ABI has them
// (PluginLibraries.h), and so are the frame and the run loop that this host hands the plug-in.
#pragma once

#include <string>

#include "HostXDisplay.h"
#include "PluginLibraries.h"

namespace plugin_hosts
{

/** What came of asking for the editor. */
enum class EditorOutcome
{
   shown,   // in the host's window, on the host's display
   refused, // no view, or attaching it failed
};

/** Asks the instance (made by the factory and in use) for its editor, attaches it to a window of the host's display
 *  and keeps it there a while; false, with the reason, when the host could not tell or the plug-in did something a
 *  host does not expect (a resize request naming a view the host was not given, the editor outside its window). */
bool showVst3Editor(PluginFactory* factory, Component* component, host_x::HostDisplay& display, EditorOutcome& outcome,
                    std::string& error);

} // namespace plugin_hosts
