// The listener interface of the system client: found and lost systems, whether any network interface can carry
// discovery, each new connection module, the connected system lost and back, and the first touch and last release of
// a channel's control.
#pragma once

#include <juce_core/juce_core.h>

#include "tessera/ITesseraConnectionModule.h"
#include "tessera/TesseraTouch.h"

class ITesseraClientSubscriber
{
public:
   struct SystemInfo
   {
      juce::String moduleName;
   };

   /** The system the instance was connected to while its links, up before, are down: the connection module waits
    *  for it and reconnects when it returns. */
   struct LostSystem
   {
      juce::String shownName;  // as the editor names it: the system's name, else its address text; empty: none lost
      juce::String systemName; // as discovery lists it; empty for a system connected to by address
      bool isLost() const { return shownName.isNotEmpty(); }
      bool operator==(const LostSystem&) const = default;
   };

   virtual ~ITesseraClientSubscriber() = default;

   virtual void coreSystemDiscovered(const juce::String& systemName, const SystemInfo& info)
   {
      (void)systemName;
      (void)info;
   }
   virtual void coreSystemLost(const juce::String& systemName) { (void)systemName; }
   /** Whether any network interface can carry discovery: false when none can (no system will be found until the
    *  network changes), true again once one can. A new listener is told false when none can. */
   virtual void discoveryInterfacesChanged(bool anyCanCarry) { (void)anyCanCarry; }
   virtual void coreConnectionModuleCreated(ITesseraConnectionModule& module) { (void)module; }
   /** The connected system is lost, or no longer (isLost() false): its links are up again, or another system was
    *  picked. A new listener is told while one is lost. */
   virtual void lostSystemChanged(const LostSystem& lost) { (void)lost; }
   virtual void tesseraTouchActivated(int channel, TesseraTouch::Subject subject)
   {
      (void)channel;
      (void)subject;
   }
   virtual void tesseraTouchReleased(int channel, TesseraTouch::Subject subject)
   {
      (void)channel;
      (void)subject;
   }
};
