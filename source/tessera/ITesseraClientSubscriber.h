// The listener interface of the system client: found and lost systems, whether any network interface can carry
// discovery, each new connection module, and the first touch and last release of a channel's control.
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
