// A plug-in in a host's process connects to the X server that the host names (DISPLAY), and to no other. JUCE's
// window system opens display ":0.0" when DISPLAY is unset: in a host without a display (a scan, a render, a server)
// that meant connections to the local X server (its socket in /tmp/.X11-unix and TCP port 6000) whenever a library's
// first instance was made. JUCE's core module looks up the functions of the libraries it loads through
// tesserixFrameworkDlsym() (source/CMakeLists.txt), which hands out the X library's XOpenDisplay() wrapped: with no
// display named, a plug-in opens none, as when no X server runs. The Standalone program, a process of its own, keeps
// the framework's default.
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <juce_events/juce_events.h>

namespace
{

using OpenDisplay = void* (*)(const char* name);

std::atomic<OpenDisplay> xOpenDisplay{nullptr}; // the X library's, once the framework has looked it up

void* openDisplayTheHostNames(const char* name)
{
   const char* named = std::getenv("DISPLAY");
   if ((named == nullptr || *named == 0) && !juce::JUCEApplicationBase::isStandaloneApp()) return nullptr;
   return xOpenDisplay.load()(name);
}

} // namespace

extern "C" void* tesserixFrameworkDlsym(void* handle, const char* name) noexcept
{
   void* found = dlsym(handle, name);
   if (found == nullptr || std::strcmp(name, "XOpenDisplay") != 0) return found;
   xOpenDisplay.store(reinterpret_cast<OpenDisplay>(found));
   return reinterpret_cast<void*>(&openDisplayTheHostNames);
}
