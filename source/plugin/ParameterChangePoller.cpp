#include "plugin/ParameterChangePoller.h"

#include <algorithm>

#include <juce_core/juce_core.h>

ParameterChangePoller::ParameterChangePoller() = default;

ParameterChangePoller::~ParameterChangePoller()
{
   stopTimer();
}

void ParameterChangePoller::noteMessageThread()
{
   if (juce::MessageManager::existsAndIsCurrentThread())
      messageThread.store(juce::Thread::getCurrentThreadId(), std::memory_order_release);
}

void ParameterChangePoller::add(Receiver& receiver)
{
   noteMessageThread();
   const std::lock_guard<std::recursive_mutex> lock(receiversMutex);
   receivers.push_back(&receiver);
   if (!isTimerRunning())
   {
      quietPolls = 0;
      startTimer(activeIntervalMilliseconds);
   }
}

void ParameterChangePoller::remove(Receiver& receiver)
{
   const std::lock_guard<std::recursive_mutex> lock(receiversMutex);
   const auto found = std::find(receivers.begin(), receivers.end(), &receiver);
   if (found == receivers.end()) return;
   if (walking)
      *found = nullptr; // the walk in progress skips it and tidies up
   else
      receivers.erase(found);
   if (std::none_of(receivers.begin(), receivers.end(), [](const Receiver* r) { return r != nullptr; })) stopTimer();
}

bool ParameterChangePoller::poll()
{
   messageThread.store(juce::Thread::getCurrentThreadId(), std::memory_order_release);
   if (!anyPending.exchange(false, std::memory_order_acq_rel)) return false;
   const std::lock_guard<std::recursive_mutex> lock(receiversMutex);
   const bool outermost = !walking;
   walking = true;
   // By index: a receiver may be added or removed by the one being called.
   for (std::size_t i = 0; i < receivers.size(); ++i)
   {
      Receiver* receiver = receivers[i];
      if (receiver != nullptr && receiver->pending.exchange(false, std::memory_order_acq_rel))
         receiver->deliverChange();
   }
   if (outermost)
   {
      walking = false;
      receivers.erase(std::remove(receivers.begin(), receivers.end(), nullptr), receivers.end());
   }
   return true;
}

void ParameterChangePoller::timerCallback()
{
   pollAndPace();
}

void ParameterChangePoller::pollAndPace()
{
   const bool delivered = poll();
   // Under the lock: a receiver added or removed on another thread starts or stops the timer too.
   const std::lock_guard<std::recursive_mutex> lock(receiversMutex);
   if (!isTimerRunning()) return; // nothing is watched
   quietPolls = delivered ? 0 : std::min(quietPolls + 1, pollsBeforeIdle);
   const int wanted = quietPolls >= pollsBeforeIdle ? idleIntervalMilliseconds : activeIntervalMilliseconds;
   if (getTimerInterval() != wanted) startTimer(wanted);
}
