// Lets steps posted to the message loop find out whether the object that posted them still exists: the owner
// keeps an AliveToken as a member, and a step holds a weak reference to it. A host may delete the owner on a thread
// of its own while the message loop runs: a step runs under the token's lock, and once the owner has called
// invalidate() (at the start of its destructor) no step of its runs any more.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <juce_events/juce_events.h>

class AliveToken
{
public:
   AliveToken() = default;
   AliveToken(const AliveToken&) = delete;
   AliveToken& operator=(const AliveToken&) = delete;
   ~AliveToken() { invalidate(); }

   /** Posts the step to the message loop (also from the message thread); it runs only while the token is valid. */
   void callAsync(std::function<void()> step) const
   {
      juce::MessageManager::callAsync(
          [weak = std::weak_ptr<State>(state), step = std::move(step)]
          {
             const std::shared_ptr<State> held = weak.lock();
             if (held == nullptr) return;
             const std::lock_guard<std::recursive_mutex> guard(held->lock);
             if (held->valid) step();
          });
   }

   /** Any thread: no step runs after this returns. A step running now on the message thread is waited for (it
    *  never waits for the caller); called from within a step, it takes effect for the steps after it. */
   void invalidate()
   {
      const std::lock_guard<std::recursive_mutex> guard(state->lock);
      state->valid = false;
   }

   /** Expires when the token is gone. */
   std::weak_ptr<const void> getWeakReference() const { return state; }

private:
   struct State
   {
      std::recursive_mutex lock;
      bool valid = true;
   };
   std::shared_ptr<State> state = std::make_shared<State>();
};
