// Lets steps posted to the message loop find out whether the object that posted them still exists: the owner
// keeps an AliveToken as a member, and a step holds a weak reference to the token's gate. A host may delete the
// owner on a thread of its own while the message loop runs: a step runs under the gate (StepGate), and once the
// owner has called invalidate() (at the start of its destructor) no step of its runs any more. The gate may be the
// owner's, shared with its other parts (a plug-in instance's): then closing it anywhere cuts them all off.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include <juce_events/juce_events.h>

#include "util/StepGate.h"

class AliveToken
{
public:
   /** Steps run under a gate of the token's own. */
   AliveToken() : AliveToken(StepGate::make()) {}
   /** Steps run under the given gate (never null). */
   explicit AliveToken(std::shared_ptr<StepGate> stepGate) : gate(std::move(stepGate)) {}
   AliveToken(const AliveToken&) = delete;
   AliveToken& operator=(const AliveToken&) = delete;
   ~AliveToken() { invalidate(); }

   /** Posts the step to the message loop (also from the message thread); it runs only while the gate is open. */
   void callAsync(std::function<void()> step) const
   {
      juce::MessageManager::callAsync(
          [weak = std::weak_ptr<StepGate>(gate), step = std::move(step)]
          {
             if (const std::shared_ptr<StepGate> held = weak.lock()) held->run(step);
          });
   }

   /** Any thread: no step runs after this returns. A step running now on the message thread is waited for (it
    *  never waits for the caller); called from within a step, it takes effect for the steps after it. */
   void invalidate() { gate->close(); }

   /** The gate the steps run under. */
   const std::shared_ptr<StepGate>& getStepGate() const { return gate; }

   /** Expires when the token is gone (a shared gate may live on). */
   std::weak_ptr<const void> getWeakReference() const { return lifetime; }

private:
   std::shared_ptr<StepGate> gate;
   std::shared_ptr<const void> lifetime = std::make_shared<bool>(true);
};
