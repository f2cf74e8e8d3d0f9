// Which X display the framework's window system may open in a host's process (HostDisplayGuard.cpp). With a display
// named (DISPLAY), that one. With none named, none: JUCE's window system opens its display when a library's first
// instance starts the message thread, which scans and renders without a screen do too. Only where a host puts the
// editor on screen is a display wanted then, and the framework's own default (":0") is opened: the entry that shows
// the editor opens a scope on its thread for it.
#pragma once

#include <string>

namespace HostDisplayGuard
{

/** While one lives on a thread, a display the framework opens there with none named is opened all the same. */
class EditorScope
{
public:
   EditorScope() noexcept;
   ~EditorScope();
   EditorScope(const EditorScope&) = delete;
   EditorScope& operator=(const EditorScope&) = delete;

private:
   const bool outer;
};

/** The display the framework opens when one is wanted: the one DISPLAY names, else its default ":0.0". */
std::string frameworkDisplayName();

/** Whether DISPLAY names a display. */
bool isDisplayNamed();

} // namespace HostDisplayGuard
