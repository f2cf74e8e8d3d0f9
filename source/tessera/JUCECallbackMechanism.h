// The callback bridge of the plug-in: library threads ask for a dispatch, and the dispatch runs on JUCE's message
// thread. Every mechanism of the process shares one wake of the message thread, so one wake serves every instance
// that has work pending. A wake is a turn of the message loop, which serves the mechanisms queued when it began for
// a slice of the thread (DEFAULT_DISPATCH_SLICE_MICROS), shared by every subscriber it calls (the connections, each
// meter stream, discovery: corvid/system/DispatchSlice.h); past it the rest go first next turn, and a request made
// during a turn gets the next one, after the loop's other work: the window, its timers and the other instances get
// their turns whatever backlog the subscribers hold. A host that runs the loop from an idle call of its own until
// nothing is pending (JUCE's LV2 UI) makes its idle call one turn (HostIdleCall): the rest waits for its next call,
// and the host's own loop runs between. A dispatch runs under its owner's gate (StepGate): a host may delete the
// owner on a thread of its own while the message thread dispatches, and the deletion then waits for the dispatch
// under way.
#pragma once

#include <memory>

#include "corvid/system/CallbackMechanism.h"
#include "corvid/system/DispatchSlice.h"
#include "util/StepGate.h"

namespace corvid
{

class JUCECallbackMechanismWaker;

/** Holds the shared waker and the gate; a base before ICallbackMechanism, so both outlive the unregistering of
 *  subscribers. */
struct JUCECallbackMechanismWakerHolder
{
   explicit JUCECallbackMechanismWakerHolder(std::shared_ptr<StepGate> stepGate);
   std::shared_ptr<JUCECallbackMechanismWaker> waker;
   std::shared_ptr<StepGate> gate;
   bool queued = false; // guarded by the waker's lock
   bool closed = false; // guarded by the waker's lock: no more signals are taken
};

class JUCECallbackMechanism : private JUCECallbackMechanismWakerHolder, public ICallbackMechanism
{
public:
   /** Dispatches run under the gate, none once it is closed; without one, under a gate of the mechanism's own. */
   explicit JUCECallbackMechanism(std::shared_ptr<StepGate> gate = nullptr);

   /** Any thread. Closes the gate (a dispatch running now on the message thread is waited for) and drops anything
    *  pending for this mechanism. */
   ~JUCECallbackMechanism() override;

   /** How often the message thread has been woken for the mechanisms of this process so far. */
   static uint64 GetNumMessageThreadWakes();

   /** Message thread: the turns' slice of the message thread (a test's own; DispatchSliceSetting() by default). */
   static void SetTurnSlice(const DispatchSliceSetting& setting);

   /** Message thread, around a host's idle call that runs the message loop until nothing is pending: the turns
    *  within it share one slice, and once it is spent the mechanisms' wake is held until the call ends, so that it
    *  returns; the wake is given again then, for the host's next idle call (or the loop's next turn). One within
    *  another is part of the outer one. */
   class HostIdleCall
   {
   public:
      HostIdleCall();
      ~HostIdleCall();
      HostIdleCall(const HostIdleCall&) = delete;
      HostIdleCall& operator=(const HostIdleCall&) = delete;

   private:
      std::shared_ptr<JUCECallbackMechanismWaker> _waker; // null for one within another
   };

protected:
   /** Any thread; several signals, of this or of other mechanisms, before the loop gets to them give one wake. */
   void SignalDispatchThread() override;

private:
   friend class JUCECallbackMechanismWaker;
};

} // namespace corvid
