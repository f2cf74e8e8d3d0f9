// The callback bridge of the plug-in: library threads ask for a dispatch, and the dispatch runs on JUCE's message
// thread. Every mechanism of the process shares one asynchronous update, so one wake of the message thread serves
// every instance that has work pending.
#pragma once

#include <memory>

#include "corvid/system/CallbackMechanism.h"

namespace corvid
{

class JUCECallbackMechanismWaker;

/** Holds the shared waker; a base before ICallbackMechanism, so it outlives the unregistering of subscribers. */
struct JUCECallbackMechanismWakerHolder
{
   JUCECallbackMechanismWakerHolder();
   std::shared_ptr<JUCECallbackMechanismWaker> waker;
   bool queued = false; // guarded by the waker's lock
   bool closed = false; // guarded by the waker's lock: no more signals are taken
};

class JUCECallbackMechanism : private JUCECallbackMechanismWakerHolder, public ICallbackMechanism
{
public:
   JUCECallbackMechanism() = default;

   /** Message thread. Anything still pending for this mechanism is dropped. */
   ~JUCECallbackMechanism() override;

   /** How often the message thread has been woken for the mechanisms of this process so far. */
   static uint64 GetNumMessageThreadWakes();

protected:
   /** Any thread; several signals, of this or of other mechanisms, before the loop gets to them give one wake. */
   void SignalDispatchThread() override;

private:
   friend class JUCECallbackMechanismWaker;
};

} // namespace corvid
