// Lets steps posted to the message loop find out whether the object that posted them still exists: the owner
// keeps an AliveToken as a member, and a step holds a weak reference to it.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include <juce_events/juce_events.h>

class AliveToken
{
public:
   AliveToken() : alive(std::make_shared<bool>(true)) {}
   AliveToken(const AliveToken&) = delete;
   AliveToken& operator=(const AliveToken&) = delete;

   /** Posts the step to the message loop (also from the message thread); it runs only while this token lives.
    *  Destroy the token on the message thread, where the steps run. */
   void callAsync(std::function<void()> step) const
   {
      juce::MessageManager::callAsync(
          [weak = std::weak_ptr<bool>(alive), step = std::move(step)]
          {
             if (weak.lock()) step();
          });
   }

   std::weak_ptr<bool> getWeakReference() const { return alive; }

private:
   std::shared_ptr<bool> alive;
};
