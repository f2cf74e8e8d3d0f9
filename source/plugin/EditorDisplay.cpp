// Reaches into the framework's X window system (its headers for modules that use X, JUCE_GUI_BASICS_INCLUDE_XHEADERS),
// so built outside the unity batches.
#include "plugin/EditorDisplay.h"

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

#include "common/HostDisplayGuard.h"
#include "plugin/ParentWindowCheck.h"
#include "util/PluginLog.h"

namespace
{

/** The message thread, or with the message manager locked: the framework's display, opened now when its window system
 *  has none and no window (the host asked for the editor: the guard lets this thread open the default one). */
::Display* frameworkDisplay()
{
   juce::XWindowSystem* system = juce::XWindowSystem::getInstanceWithoutCreating();
   if (system != nullptr && system->getDisplay() == nullptr && !juce::JUCEApplicationBase::isStandaloneApp() &&
       juce::ComponentPeer::getNumPeers() == 0)
   {
      juce::XWindowSystem::deleteInstance(); // made while no display was named
      system = nullptr;
   }
   if (system == nullptr)
   {
      {
         const HostDisplayGuard::EditorScope editor;
         system = juce::XWindowSystem::getInstance();
      }
      // Screens read without a display are none, which the editor's menus would find wanting.
      const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays()).refresh();
   }
   return system->getDisplay();
}

} // namespace

std::optional<ParentWindowCheck::Target> EditorDisplay::open(std::string& why)
{
   const juce::MessageManagerLock lock;
   if (!lock.lockWasGained())
   {
      why = "the plug-in's message thread could not be reached";
      return std::nullopt;
   }
   ::Display* display = frameworkDisplay();
   if (display == nullptr)
   {
      why = "no X server answers on display " + HostDisplayGuard::frameworkDisplayName();
      return std::nullopt;
   }
   return ParentWindowCheck::describe(display);
}

bool EditorDisplay::admit(unsigned long hostWindow, std::string& why)
{
   const std::optional<ParentWindowCheck::Target> target = open(why);
   return target && ParentWindowCheck::holdsEditor(*target, hostWindow, why);
}

void EditorDisplay::reportRefusal(const std::string& why)
{
   const std::string text =
       "the editor is not shown: " + why + " (the plug-in's windows go to the X display that DISPLAY names, " +
       (HostDisplayGuard::isDisplayNamed() ? std::string("now ") + HostDisplayGuard::frameworkDisplayName()
                                           : std::string("else to :0, as now")) +
       "; start the host with DISPLAY naming its own display)";
   if (PluginLog::getLogger() != nullptr)
      TESSERIX_LOG_WARN("{}", text);
   else
      std::fprintf(stderr, "Tesserix Plugin: %s\n", text.c_str());
}
