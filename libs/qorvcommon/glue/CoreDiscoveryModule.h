// The owner-side handle of system discovery: runs discovery on a worker thread of its own and tells its targets,
// on the owner's thread, of every system found, changed or lost, of sleep and wake, and when no network interface
// can carry discovery (and when one can again). The systems' changes go out for at most a slice of the owner's thread
// per callback, the rest in the next callbacks.
#ifndef QORVCOMMON_GLUE_COREDISCOVERYMODULE_H
#define QORVCOMMON_GLUE_COREDISCOVERYMODULE_H

#include "corvid/message/Message.h"
#include "corvid/system/CallbackMechanism.h"
#include "corvid/system/DispatchSlice.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"
#include "corvid/util/RefCount.h"
#include "corvid/util/String.h"
#include "qorvcommon/glue/IDiscoveryNotificationTarget.h"
#include "qorvcommon/glue/SystemReports.h"

namespace qorvcommon
{

using namespace corvid;

class CoreDiscoveryImplementation;

/** Callback bits of the module. */
enum
{
   DISCOVERY_CALLBACK_BIT_UPDATES = 1,       ///< pending updates, or a target waiting for the known systems
   DISCOVERY_CALLBACK_BIT_SLEEP = 2,         ///< the computer is about to sleep
   DISCOVERY_CALLBACK_BIT_WOKE_UP = 4,       ///< the computer has just woken up
   DISCOVERY_CALLBACK_BIT_NO_INTERFACE = 8,  ///< no network interface can carry discovery
   DISCOVERY_CALLBACK_BIT_INTERFACE_UP = 16, ///< an interface can carry discovery
};

/** The discovery debug switch ("debug_discovery"): the discovery sessions print every datagram they send and
 *  read. Read once when the library loads. */
extern bool _debugDiscovery;

/** Every operation runs on the owner's thread, the one on which the mechanism dispatches. */
class CoreDiscoveryModule : public ICallbackSubscriber, public RefCountable
{
public:
   /** Registers with the mechanism; no thread runs until Start(). */
   explicit CoreDiscoveryModule(ICallbackMechanism* mechanism);

   /** Stops the worker thread and waits for it, and detaches every target still attached. */
   ~CoreDiscoveryModule() override;

   /** Restarts discovery with a ping every pingIntervalMicros (> 0); the error of starting the thread, if any. */
   status_t Start(uint64 pingIntervalMicros);

   /** Ends the worker thread and waits for it; forgets pending updates (those being handed on too) and known
    *  systems. Targets stay attached and are not told. */
   void Stop();

   /** Adds the target (again) as one that needs the known systems, and asks for a dispatch. Leaves the target's
    *  module pointer alone: IDiscoveryNotificationTarget::SetDiscoveryModule() is the usual way in. */
   void RegisterTarget(IDiscoveryNotificationTarget* target);

   /** Removes the target; an absent one is ignored. A target may leave (and be destroyed) inside any call the
    *  module makes to it: it is called no more. */
   void UnregisterTarget(IDiscoveryNotificationTarget* target);

   /** Delivers pending updates (bit 1), then sleep (bit 2) or wake (bit 4), then that no interface can carry
    *  discovery (bit 8, each time) or that one can again (bit 16, only after bit 8), to the targets. The updates are
    *  handed on as a batch, each system's reports in the order made (as SystemReports keeps them), the systems in the
    *  order of their first report: each target in turn is told, when it is newly attached, of the known systems in
    *  the order first seen (one the batch changes, with that change, once; and, while no interface can carry
    *  discovery, of that), then of the batch; the batch joins the known systems once every target has had its turn
    *  (a system that went and came back is seen anew, last). A callback tells them for at most the dispatch slice and
    *  asks for another for the rest. */
   void DispatchCallbacks(uint32 eventBits) override;

   /** The slice of the owner's thread per callback (DispatchSliceSetting() unless a test sets its own). */
   void SetDispatchSlice(const DispatchSliceSetting& setting) { _slice = setting; }

   /** Calls ComputerIsAboutToSleep() (true) or ComputerJustWokeUp() (false) on every target. */
   void MainThreadNotifyAllOfSleepChange(bool isAboutToSleep);

   /** Microseconds between pings; 0 while stopped. */
   uint64 GetPingIntervalMicros() const { return _pingIntervalMicros; }

   /** The latest result of every known system, in the order first seen (since it last came back). */
   const Hashtable<String, MessageRef>& GetSystemCache() const { return _systemCache; }

   /** Whether the last word of the worker was that no network interface can carry discovery (kept across Stop()
    *  and Start(): a new start says again). */
   bool HasNoInterface() const { return _noInterface; }

   /** The worker side (null when it could not be allocated). */
   CoreDiscoveryImplementation* GetImplementation() const { return _implementation; }

   /** Whether the target is attached here. */
   bool IsTargetRegistered(const IDiscoveryNotificationTarget* target) const
   {
      return _targets.ContainsKey(const_cast<IDiscoveryNotificationTarget*>(target));
   }

private:
   friend class CoreDiscoveryImplementation;

   /** Any thread: asks the mechanism for a dispatch with these bits. */
   void RequestBits(uint32 setBits, uint32 clearBits);

   /** Hands the updates on for one slice; true when some are left for the next callback. */
   bool DispatchUpdates();
   /** Takes the pending updates as the batch to hand on; false when nobody has anything to be told. */
   bool TakeBatch();
   /** Begins the turn of the next target that has not had it; false when none is left. */
   bool BeginNextTurn();
   /** Tells the current target what is left of its turn; false when the slice was spent first. */
   bool TellCurrentTarget(const DispatchSlice& slice);
   /** The batch's first report of a system when it is a found one (a newly attached target hears it in the
    *  system's known place); else null. */
   const MessageRef* KnownPlaceReport(const String& name) const;
   /** The batch joins the known systems. */
   void FinishBatch();
   void ForgetBatch();

   uint64 _pingIntervalMicros = 0;
   Hashtable<IDiscoveryNotificationTarget*, bool> _targets; // value: still needs the known systems
   Hashtable<String, MessageRef> _systemCache;
   bool _noInterface = false;
   CoreDiscoveryImplementation* _implementation;
   DispatchSliceSetting _slice;

   // The batch being handed on.
   bool _handingOn = false;
   Hashtable<String, SystemReports> _batch;
   Queue<String> _batchOrder;
   Queue<IDiscoveryNotificationTarget*> _untold;     // the targets whose turn has not begun, in order
   IDiscoveryNotificationTarget* _current = nullptr; // the target whose turn is under way; null once it left
   bool _currentIsNew = false;                       // it is told the known systems first
   bool _tellNoInterface = false; // new while no interface can carry discovery: told after the known systems
   Queue<String> _replay;         // the known systems still to tell it
   uint32 _position = 0;          // its place in _batchOrder
   uint32 _report = 0;            // and among that system's reports
};

} // namespace qorvcommon

#endif
