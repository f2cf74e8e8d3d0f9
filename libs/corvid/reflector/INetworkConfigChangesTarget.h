// What sessions and session factories implement to hear, on their event loop's thread, of network-interface
// changes and of the computer going to sleep and waking up.
#ifndef CORVID_REFLECTOR_INETWORKCONFIGCHANGESTARGET_H
#define CORVID_REFLECTOR_INETWORKCONFIGCHANGESTARGET_H

#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/String.h"

namespace corvid
{

class INetworkConfigChangesTarget
{
public:
   virtual ~INetworkConfigChangesTarget() = default;

   /** The names of the interfaces whose configuration changed; an empty table means any may have changed. */
   virtual void NetworkInterfacesChanged(const Hashtable<String, Void>& interfaceNames) = 0;

   virtual void ComputerIsAboutToSleep() = 0;
   virtual void ComputerJustWokeUp() = 0;
};

} // namespace corvid

#endif
