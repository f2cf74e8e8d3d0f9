#include "plugin/ParameterChangePoller.h"

#include <algorithm>
#include <chrono>

#include <juce_core/juce_core.h>

ParameterChangePoller::ParameterChangePoller(bool watch)
{
   if (watch) watcher = std::thread([this] { watcherLoop(); });
}

ParameterChangePoller::~ParameterChangePoller()
{
   {
      const std::lock_guard<std::mutex> lock(paceLock);
      stopping = true;
   }
   paceChanged.notify_all();
   if (watcher.joinable()) watcher.join();
   cancelPendingUpdate();
}

void ParameterChangePoller::watcherLoop()
{
   juce::Thread::setCurrentThreadName("Parameter watcher");
   std::unique_lock<std::mutex> lock(paceLock);
   while (!stopping)
   {
      if (interval == 0)
      {
         paceChanged.wait(lock);
         continue;
      }
      const int waited = interval;
      if (paceChanged.wait_for(lock, std::chrono::microseconds(waited)) == std::cv_status::no_timeout)
         continue; // stopping, or a new interval: wait again with it
      lock.unlock();
      look();
      lock.lock();
   }
}

void ParameterChangePoller::look()
{
   if (anyPending.load(std::memory_order_acquire))
   {
      // Looking every half millisecond, a busy message thread may not have polled since the last look: ask once.
      // The request is pending until its callback begins (a post that fails is no longer pending: asked again).
      if (isUpdatePending()) return;
      ++messageThreadWakes;
      triggerAsyncUpdate(); // the message thread polls and paces
   }
   else
      pace(false);
}

void ParameterChangePoller::handleAsyncUpdate()
{
   pollAndPace();
}

int ParameterChangePoller::currentIntervalMicroseconds() const
{
   const std::lock_guard<std::mutex> lock(paceLock);
   return interval;
}

void ParameterChangePoller::setWatching(bool watching)
{
   {
      const std::lock_guard<std::mutex> lock(paceLock);
      if (watching == (interval != 0)) return;
      quietPolls = 0;
      interval = watching ? activeIntervalMicroseconds : 0;
   }
   paceChanged.notify_all();
}

void ParameterChangePoller::pace(bool delivered)
{
   {
      const std::lock_guard<std::mutex> lock(paceLock);
      if (interval == 0) return; // nothing is watched
      quietPolls = delivered ? 0 : std::min(quietPolls + 1, pollsBeforeIdle);
      const int wanted = quietPolls >= pollsBeforeIdle ? idleIntervalMicroseconds : activeIntervalMicroseconds;
      if (interval == wanted) return;
      interval = wanted;
   }
   paceChanged.notify_all();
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
   setWatching(true);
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
   if (std::none_of(receivers.begin(), receivers.end(), [](const Receiver* r) { return r != nullptr; }))
      setWatching(false);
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

void ParameterChangePoller::pollAndPace()
{
   pace(poll());
}
