/*
 * Runs discovery on a worker thread and passes its findings to the owner. The thread's event loop
 * serves the network watcher and the manager session, which calls the Report methods here. System
 * changes wait in _pendingUpdates under _lock, while sleep and interface states travel as callback
 * bits alone. The owner's thread fetches the changes with SwapPendingUpdates().
 */
#include "qorvcommon/glue/CoreDiscoveryImplementation.h"

#include "corvid/reflector/DetectNetworkConfigChangesSession.h"
#include "corvid/reflector/ReflectServer.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/glue/CoreDiscoveryManagerSession.h"
#include "qorvcommon/glue/CoreDiscoveryModule.h"

namespace qorvcommon
{

CoreDiscoveryImplementation::CoreDiscoveryImplementation(CoreDiscoveryModule* owner)
    : Thread(nullptr, true), _owner(owner)
{
}

CoreDiscoveryImplementation::~CoreDiscoveryImplementation()
{
   // The worker uses this object until it ends, so the wait comes first; the table can then be
   // cleared without the lock.
   ShutdownInternalThread(true);
   _pendingUpdates.Clear();
}

void CoreDiscoveryImplementation::ReportSystemUpdate(const String& systemName, const MessageRef& result)
{
   {
      MutexGuard mg(_lock);
      SystemReports* reports = _pendingUpdates.GetOrPut(systemName);
      if (reports == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return;
      }
      reports->Add(result);
   }
   // Asked for after the change is stored and the lock released, so a dispatch that runs at once
   // finds the change and need not wait for this thread.
   _owner->RequestBits(DISCOVERY_CALLBACK_BIT_UPDATES, 0);
}

void CoreDiscoveryImplementation::ReportSleepChange(bool isAboutToSleep)
{
   // Each request sets one bit and clears its opposite, so the two are not both left pending.
   if (isAboutToSleep)
      _owner->RequestBits(DISCOVERY_CALLBACK_BIT_SLEEP, DISCOVERY_CALLBACK_BIT_WOKE_UP);
   else
      _owner->RequestBits(DISCOVERY_CALLBACK_BIT_WOKE_UP, DISCOVERY_CALLBACK_BIT_SLEEP);
}

void CoreDiscoveryImplementation::ReportInterfaces(bool anyCanCarry)
{
   if (anyCanCarry)
      _owner->RequestBits(DISCOVERY_CALLBACK_BIT_INTERFACE_UP, DISCOVERY_CALLBACK_BIT_NO_INTERFACE);
   else
      _owner->RequestBits(DISCOVERY_CALLBACK_BIT_NO_INTERFACE, DISCOVERY_CALLBACK_BIT_INTERFACE_UP);
}

void CoreDiscoveryImplementation::SwapPendingUpdates(Hashtable<String, SystemReports>& swapWith)
{
   MutexGuard mg(_lock);
   _pendingUpdates.SwapContents(swapWith);
}

status_t CoreDiscoveryImplementation::HandleMessagesFromOwner()
{
   while (true)
   {
      MessageRef msg;
      // A wait time of 0 makes this a poll that empties the queue and returns without blocking the
      // event loop.
      if (WaitForNextMessageFromOwner(msg, 0) < 0) return B_NO_ERROR;
      if (msg() == nullptr) return B_ERROR; // the quit request
      printf("CoreDiscoveryManagerSession:  Got the following Message from the main thread:\n");
      msg()->PrintToStream(stdout, 0xFFFFFFFF, 0);
   }
}

void CoreDiscoveryImplementation::InternalThreadEntry()
{
   // Both sessions live on this stack and the server's references do not own them, so each way out
   // calls Cleanup() while they still exist.
   ReflectServer server;
   DetectNetworkConfigChangesSession watcher(true);
   CoreDiscoveryManagerSession manager(this, _owner->GetPingIntervalMicros());

   status_t ret;
   if ((ret = server.AddNewSession(AbstractReflectSessionRef(&watcher, false))).IsError())
   {
      LogTime(LOG_LEVEL_ERRORS, "CoreDiscoveryServer:  Couldn't add DetectNetworkChangesSession! [%s]\n", ret());
      server.Cleanup();
      return;
   }
   // The manager reads the thread's wake-up socket, so a message queued by the owner wakes the
   // loop.
   if ((ret = server.AddNewSession(AbstractReflectSessionRef(&manager, false), GetInternalThreadWakeupSocket()))
           .IsError())
   {
      LogTime(LOG_LEVEL_ERRORS, "CoreDiscoveryServer:  Couldn't add CoreDiscoveryManagerSession! [%s]\n", ret());
      server.Cleanup();
      return;
   }
   (void)server.ServerProcessLoop();
   server.Cleanup();
}

} // namespace qorvcommon
