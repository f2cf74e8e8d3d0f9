// The gate of the steps one owner runs on the message thread (a plug-in instance: its library callbacks, the host
// changes handed over to it, its timers and the steps it posted). A step runs under the gate's lock and only while
// the gate is open; the owner closes it first thing when it goes, on whatever thread the host deletes it: a step
// running then is waited for (a step never waits for the thread that deletes its owner) and none starts afterwards.
// Held through std::shared_ptr by everything that runs a step, so that the lock outlives whatever the step deleted.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

class StepGate
{
public:
   static std::shared_ptr<StepGate> make() { return std::make_shared<StepGate>(); }

   /** Runs the step now while the gate is open; false (and nothing run) once it is closed. The caller holds a
    *  reference to the gate for the call: a step may delete the owner. */
   template <typename Step>
   bool run(Step&& step)
   {
      const std::lock_guard<std::recursive_mutex> guard(lock);
      if (!open) return false;
      std::forward<Step>(step)();
      return true;
   }

   /** Runs the action under the gate's lock, open or not: one part of the owner leaves (a receiver or a timer that
    *  goes before its owner) without a step of the owner running meanwhile on another thread. */
   template <typename Action>
   void exclusive(Action&& action)
   {
      const std::lock_guard<std::recursive_mutex> guard(lock);
      std::forward<Action>(action)();
   }

   /** Any thread: no step starts after this returns; one running now on another thread is waited for. Called from
    *  within a step, it takes effect for the steps after it. */
   void close()
   {
      const std::lock_guard<std::recursive_mutex> guard(lock);
      open = false;
   }

   bool isOpen() const
   {
      const std::lock_guard<std::recursive_mutex> guard(lock);
      return open;
   }

private:
   mutable std::recursive_mutex lock;
   bool open = true; // guarded by lock
};
