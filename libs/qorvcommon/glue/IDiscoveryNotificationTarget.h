// The receiver of discovery results: attached to one discovery module, told on the owner's thread of every
// system found, changed or lost, of the computer going to sleep and waking up, and when no network interface can
// carry discovery (and when one can again).
#ifndef QORVCOMMON_GLUE_IDISCOVERYNOTIFICATIONTARGET_H
#define QORVCOMMON_GLUE_IDISCOVERYNOTIFICATIONTARGET_H

#include "corvid/message/Message.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

using namespace corvid;

class CoreDiscoveryModule;

class IDiscoveryNotificationTarget
{
public:
   /** Attaches to optModule when one is given. */
   explicit IDiscoveryNotificationTarget(CoreDiscoveryModule* optModule = nullptr);

   /** Leaves the module it is attached to; may run inside one of the module's calls to it (it gets no more). */
   virtual ~IDiscoveryNotificationTarget();

   IDiscoveryNotificationTarget(const IDiscoveryNotificationTarget&) = delete;
   IDiscoveryNotificationTarget& operator=(const IDiscoveryNotificationTarget&) = delete;

   /** A non-null result: the system is present with this result (one "modinfo" per unit); null: it is gone. */
   virtual void DiscoveryUpdate(const String& systemName, const MessageRef& result) = 0;

   virtual void ComputerIsAboutToSleep() {}
   virtual void ComputerJustWokeUp() {}

   /** No network interface can carry discovery (none joins the discovery group): no system will be found until the
    *  network changes. Told each time discovery starts or the network changes and no interface can, and to a target
    *  attached meanwhile with the known systems. */
   virtual void NoInterfaceCanCarryDiscovery() {}

   /** After NoInterfaceCanCarryDiscovery(): an interface can carry discovery again (the network changed). */
   virtual void InterfaceCanCarryDiscovery() {}

   /** Detaches from the current module and attaches to module (null: none); a target newly attached is given
    *  the module's known systems at its next dispatch. Nothing when module is the current one. Owner's thread. */
   void SetDiscoveryModule(CoreDiscoveryModule* module);

   CoreDiscoveryModule* GetDiscoveryModule() const { return _module; }

private:
   friend class CoreDiscoveryModule;

   CoreDiscoveryModule* _module = nullptr;
};

} // namespace qorvcommon

#endif
