// The plug-in's LV2 UI entry: JUCE's LV2 UI, shown only where it can be. The host hands the UI's instantiate() its own
// window (ui:parent), in which the framework makes the editor's window at once and whose id it hands back; when the
// plug-in has no X display, or the host's window is not on it (another program's window there may have its id), that
// is an X error or a window the host cannot find, either of which ends most hosts. So the entry asks first
// (plugin/EditorDisplay.h) and refuses such a UI (no handle, the reason told). The framework's idle call runs the
// message loop until nothing is pending; the entry makes it one turn of the plug-in's callbacks
// (JUCECallbackMechanism::HostIdleCall), so that a backlog of a peer's messages does not hold the host's loop until
// its end. Every other entry of the UI is the framework's own.
#pragma once

#include <lv2/ui/ui.h>

namespace Lv2UiEntry
{

/** The UI descriptor the library exports: the framework's own (the first one given, for the life of the process)
 *  with instantiate and the idle interface wrapped. Null when the framework gives none. */
const LV2UI_Descriptor* wrap(const LV2UI_Descriptor* framework);

} // namespace Lv2UiEntry
