// The callback bridge of the plug-in: library threads ask for a dispatch, and the dispatch runs on JUCE's message
// thread. Every mechanism of the process shares one wake of the message thread, so one wake serves every instance
// that has work pending. A wake is a turn of the message loop, which serves the mechanisms queued when it began for
// a slice of the thread (DEFAULT_DISPATCH_SLICE_MICROS: past it the rest go first next turn), and a request made
// during a turn gets the next one, after the loop's other work: a subscriber that hands on a long backlog a slice at
// a time (corvid/system/DispatchSlice.h) leaves the window, its timers and the other instances their turns. A
// dispatch runs under its owner's gate (StepGate): a host may delete the owner on a thread of its own while the
// message thread dispatches, and the deletion then waits for the dispatch under way.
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

protected:
   /** Any thread; several signals, of this or of other mechanisms, before the loop gets to them give one wake. */
   void SignalDispatchThread() override;

private:
   friend class JUCECallbackMechanismWaker;
};

} // namespace corvid
