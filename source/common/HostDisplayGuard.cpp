// A plug-in in a host's process connects to the X server that the host names (DISPLAY), and with none named to none
// unless the host shows its editor (HostDisplayGuard.h). JUCE's window system opens display ":0.0" when DISPLAY is
// unset: in a host without a display (a scan, a render, a server) that meant connections to the local X server (its
// socket in /tmp/.X11-unix and TCP port 6000) whenever a library's first instance was made. JUCE's core module looks
// up the functions of the libraries it loads through tesserixFrameworkDlsym() (source/CMakeLists.txt), which hands out
// the X library's XOpenDisplay() wrapped: with no display named and no editor being shown on this thread, a plug-in
// opens none, as when no X server runs. The Standalone program, a process of its own, keeps the framework's default.
#include "common/HostDisplayGuard.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <juce_events/juce_events.h>

struct _XDisplay; // the X library's connection, which it calls Display

namespace
{

using OpenDisplay = _XDisplay* (*)(const char* name); // XOpenDisplay()'s type, which the framework calls it as

std::atomic<OpenDisplay> xOpenDisplay{nullptr}; // the X library's, once the framework has looked it up

thread_local bool editorShownHere = false;

_XDisplay* openDisplayTheHostNames(const char* name)
{
   if (!HostDisplayGuard::isDisplayNamed() && !editorShownHere && !juce::JUCEApplicationBase::isStandaloneApp())
      return nullptr;
   return xOpenDisplay.load()(name);
}

} // namespace

HostDisplayGuard::EditorScope::EditorScope() noexcept : outer(editorShownHere)
{
   editorShownHere = true;
}

HostDisplayGuard::EditorScope::~EditorScope()
{
   editorShownHere = outer;
}

bool HostDisplayGuard::isDisplayNamed()
{
   const char* named = std::getenv("DISPLAY");
   return named != nullptr && *named != 0;
}

std::string HostDisplayGuard::frameworkDisplayName()
{
   const char* named = std::getenv("DISPLAY");
   return named != nullptr && *named != 0 ? named : ":0.0";
}

extern "C" void* tesserixFrameworkDlsym(void* handle, const char* name) noexcept
{
   void* found = dlsym(handle, name);
   if (found == nullptr || std::strcmp(name, "XOpenDisplay") != 0) return found;
   xOpenDisplay.store(reinterpret_cast<OpenDisplay>(found));
   return reinterpret_cast<void*>(&openDisplayTheHostNames);
}
