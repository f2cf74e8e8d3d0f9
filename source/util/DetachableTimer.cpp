#include "util/DetachableTimer.h"

#include <utility>

#include <juce_events/juce_events.h>

class DetachableTimer::Shared : public juce::Timer, public std::enable_shared_from_this<Shared>
{
public:
   Shared(std::function<void()> cb, std::shared_ptr<StepGate> stepGate)
       : callback(std::move(cb)), gate(std::move(stepGate))
   {
   }
   ~Shared() override { stopTimer(); }

   Shared(const Shared&) = delete;
   Shared& operator=(const Shared&) = delete;

   /** No callback starts after this returns; one running on another thread is waited for. The callback itself is
    *  kept (it may be the one running, on this thread). */
   void detach()
   {
      gate->exclusive([this] { attached = false; });
   }

private:
   void timerCallback() override
   {
      // The callback may delete the owner, and with it the owner's reference: this one keeps the timer, its callback
      // and its gate until the gate's lock has been released. (The last reference goes on the message thread only,
      // so the timer is alive when its callback begins.)
      const std::shared_ptr<Shared> self = shared_from_this();
      gate->run(
          [this]
          {
             if (attached) callback();
          });
   }

   const std::function<void()> callback;
   const std::shared_ptr<StepGate> gate;
   bool attached = true; // guarded by the gate
};

DetachableTimer::DetachableTimer(std::function<void()> cb, std::shared_ptr<StepGate> stepGate)
    : callback(std::move(cb)), gate(stepGate != nullptr ? std::move(stepGate) : StepGate::make())
{
}

DetachableTimer::~DetachableTimer()
{
   if (shared == nullptr) return;
   shared->detach();
   shared->stopTimer();
   auto* manager = juce::MessageManager::getInstanceWithoutCreating();
   if (manager != nullptr && !manager->isThisTheMessageThread())
      juce::MessageManager::callAsync([last = std::move(shared)] {}); // deleted there, after any callback in flight
}

void DetachableTimer::start(int milliseconds)
{
   if (shared == nullptr) shared = std::make_shared<Shared>(callback, gate);
   shared->startTimer(milliseconds);
}

void DetachableTimer::stop()
{
   if (shared != nullptr) shared->stopTimer();
}

bool DetachableTimer::isRunning() const
{
   return shared != nullptr && shared->isTimerRunning();
}
