// The callback bridge of the plug-in: library threads ask for a dispatch, and the dispatch runs on JUCE's message
// thread. Every mechanism of the process shares one asynchronous update, so one wake of the message thread serves
// every instance that has work pending.
#pragma once

#include <atomic>
#include <memory>

#include "corvid/system/CallbackMechanism.h"

namespace corvid
{

class JUCECallbackMechanism : public ICallbackMechanism
{
public:
   JUCECallbackMechanism();

   /** Message thread. Anything still pending for this mechanism is dropped. */
   ~JUCECallbackMechanism() override;

   /** How often the message thread has been woken for the mechanisms of this process so far. */
   static uint64 GetNumMessageThreadWakes();

protected:
   /** Any thread; several signals, of this or of other mechanisms, before the loop gets to them give one wake. */
   void SignalDispatchThread() override;

private:
   class SharedWaker;

   std::shared_ptr<SharedWaker> _waker;
   bool _queued = false; // guarded by the waker's lock
};

} // namespace corvid
