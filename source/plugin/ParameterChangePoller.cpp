#include "plugin/ParameterChangePoller.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <juce_core/juce_core.h>

#include "util/ProcessShared.h"

ParameterChangePoller::Receiver::Receiver(std::shared_ptr<StepGate> gate) : slot(std::make_shared<Slot>())
{
   slot->receiver = this;
   slot->gate = gate != nullptr ? std::move(gate) : StepGate::make();
}

std::shared_ptr<ParameterChangePoller> ParameterChangePoller::acquire()
{
   return acquireProcessShared<ParameterChangePoller>();
}

ParameterChangePoller::ParameterChangePoller(bool watchItself) : watch(watchItself) {}

ParameterChangePoller::~ParameterChangePoller()
{
   std::thread running;
   {
      const std::lock_guard<std::mutex> lock(paceLock);
      stopping = true;
      running = std::move(watcher);
   }
   paceChanged.notify_all();
   if (running.joinable()) running.join();
}

void ParameterChangePoller::startWatching()
{
   if (!watch) return;
   const std::lock_guard<std::mutex> lock(paceLock);
   if (watcher.joinable() || stopping) return;
   watcher = std::thread([this] { watcherLoop(); });
}

bool ParameterChangePoller::isWatching() const
{
   const std::lock_guard<std::mutex> lock(paceLock);
   return watcher.joinable();
}

void ParameterChangePoller::watcherLoop()
{
   juce::Thread::setCurrentThreadName("Param watcher"); // the system keeps 15 characters of a thread's name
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
      // The request is pending until its step begins (a post that fails is no longer pending: asked again). The
      // step holds the poller weakly: its last holder may go meanwhile, on any thread.
      if (wakePosted.exchange(true)) return;
      ++messageThreadWakes;
      const bool posted = juce::MessageManager::callAsync(
          [weak = weak_from_this()]
          {
             if (const std::shared_ptr<ParameterChangePoller> self = weak.lock())
             {
                self->wakePosted.store(false);
                self->pollAndPace();
             }
          });
      if (!posted) wakePosted.store(false);
   }
   else
      pace(false);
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

void ParameterChangePoller::add(Receiver& receiver)
{
   const std::lock_guard<std::mutex> lock(receiversMutex);
   receivers.push_back(receiver.slot);
   setWatching(true);
}

void ParameterChangePoller::remove(Receiver& receiver)
{
   const std::shared_ptr<Receiver::Slot>& slot = receiver.slot;
   {
      const std::lock_guard<std::mutex> lock(receiversMutex);
      const auto found = std::find(receivers.begin(), receivers.end(), slot);
      if (found == receivers.end()) return;
      receivers.erase(found);
      if (receivers.empty()) setWatching(false);
   }
   // A poll may have taken the slot already: it calls the receiver only under the gate, while it is still set.
   slot->gate->exclusive([&slot] { slot->receiver = nullptr; });
}

bool ParameterChangePoller::poll()
{
   if (deliveriesHeld.load() || !anyPending.exchange(false, std::memory_order_acq_rel)) return false;
   // The flagged receivers, taken under the lock and called outside it, each under its gate: a receiver may add or
   // remove receivers, and a host thread that removes one waits for the delivery under way, not for the whole poll.
   std::vector<std::shared_ptr<Receiver::Slot>> due;
   {
      const std::lock_guard<std::mutex> lock(receiversMutex);
      for (const std::shared_ptr<Receiver::Slot>& slot : receivers)
         if (slot->pending.exchange(false, std::memory_order_acq_rel)) due.push_back(slot);
   }
   for (const std::shared_ptr<Receiver::Slot>& slot : due)
      slot->gate->run(
          [&slot]
          {
             if (slot->receiver != nullptr) slot->receiver->deliverChange();
          });
   return true;
}

void ParameterChangePoller::pollAndPace()
{
   pace(poll());
}
