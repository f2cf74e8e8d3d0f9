// The worker side of discovery: a thread running an event loop with the network-change watcher and the
// discovery manager, and the table of system changes waiting for the owner.
#ifndef QORVCOMMON_GLUE_COREDISCOVERYIMPLEMENTATION_H
#define QORVCOMMON_GLUE_COREDISCOVERYIMPLEMENTATION_H

#include "corvid/support/Mutex.h"
#include "corvid/system/Thread.h"
#include "corvid/util/Hashtable.h"
#include "qorvcommon/glue/SystemReports.h"

namespace qorvcommon
{

using namespace corvid;

class CoreDiscoveryModule;

class CoreDiscoveryImplementation : public Thread
{
public:
   explicit CoreDiscoveryImplementation(CoreDiscoveryModule* owner);

   /** Shuts the thread down, waiting for it, and drops the pending changes. */
   ~CoreDiscoveryImplementation() override;

   /** Worker thread: keeps the change of one system (null: lost) for the owner, after the ones of that system
    *  still waiting (SystemReports says which it coalesces), and asks for a dispatch. */
   void ReportSystemUpdate(const String& systemName, const MessageRef& result);

   /** Worker thread: takes the owner's queued messages; B_ERROR once the quit request is among them. */
   status_t HandleMessagesFromOwner();

   /** Worker thread: asks the owner for a sleep (true) or wake (false) dispatch; the later one wins. */
   void ReportSleepChange(bool isAboutToSleep);

   /** Worker thread: asks the owner to tell its targets whether any network interface can carry discovery (of
    *  two reports before a dispatch, the later one wins). */
   void ReportInterfaces(bool anyCanCarry);

   /** Owner's thread: exchanges the pending changes with the (empty) table given: the systems in the order of their
    *  first change since the last exchange. */
   void SwapPendingUpdates(Hashtable<String, SystemReports>& swapWith);

   /** Owner's thread, after the worker has ended: drops the pending changes. */
   void ClearPendingUpdates() { _pendingUpdates.Clear(); }

   CoreDiscoveryModule* GetOwnerModule() const { return _owner; }

protected:
   void InternalThreadEntry() override;

private:
   CoreDiscoveryModule* const _owner;
   Mutex _lock; // guards _pendingUpdates
   Hashtable<String, SystemReports> _pendingUpdates;
};

} // namespace qorvcommon

#endif
