#include "util/DetachableTimer.h"

#include <mutex>
#include <utility>

#include <juce_events/juce_events.h>

class DetachableTimer::Shared : public juce::Timer
{
public:
   explicit Shared(std::function<void()> cb) : callback(std::move(cb)) {}
   ~Shared() override { stopTimer(); }

   Shared(const Shared&) = delete;
   Shared& operator=(const Shared&) = delete;

   void detach()
   {
      const std::lock_guard<std::recursive_mutex> guard(lock);
      callback = nullptr;
   }

private:
   void timerCallback() override
   {
      const std::lock_guard<std::recursive_mutex> guard(lock);
      if (callback) callback();
   }

   std::recursive_mutex lock; // a callback may delete its owner
   std::function<void()> callback;
};

DetachableTimer::DetachableTimer(std::function<void()> cb) : callback(std::move(cb)) {}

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
   if (shared == nullptr) shared = std::make_shared<Shared>(callback);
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
