// The gate of the steps one owner runs on the message thread (a plug-in instance: its library callbacks, the host
// changes handed over to it, its timers and the steps it posted). A step runs only while its gate is open; the owner
// closes it first thing when it goes, on whatever thread the host deletes it: a step running then is waited for (a
// step never waits for the thread that deletes its owner) and none starts afterwards.
//
// Every gate of the process runs its steps under one lock: the library delivers one system's meter streams and
// clock to every connection of the process from one connection's callbacks, so a step of one instance may reach
// another's connection. An owner that goes on another thread therefore takes its library objects apart under that
// lock too (closeAndHold()), never while a step runs. Held through std::shared_ptr by everything that runs a step, so
// that the gate outlives whatever the step deleted.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

class StepGate
{
public:
   using Hold = std::unique_lock<std::recursive_mutex>;

   static std::shared_ptr<StepGate> make() { return std::make_shared<StepGate>(); }

   /** Runs the step now while the gate is open; false (and nothing run) once it is closed. The caller holds a
    *  reference to the gate for the call: a step may delete the owner. */
   template <typename Step>
   bool run(Step&& step)
   {
      const Hold hold(lock());
      if (!open) return false;
      std::forward<Step>(step)();
      return true;
   }

   /** Runs the action under the steps' lock, the gate open or not: one part of the owner leaves (a receiver or a timer
    *  that goes before its owner) without a step running meanwhile on another thread. */
   template <typename Action>
   void exclusive(Action&& action)
   {
      const Hold hold(lock());
      std::forward<Action>(action)();
   }

   /** Any thread: no step starts after this returns; one running now on another thread is waited for. Called from
    *  within a step, it takes effect for the steps after it. */
   void close() { (void)closeAndHold(); }

   /** Any thread: closes the gate and keeps the steps' lock until the returned hold goes, so that the owner's parts
    *  go while no step of any owner runs. */
   Hold closeAndHold()
   {
      Hold hold(lock());
      open = false;
      return hold;
   }

   /** Any thread: no step of any gate runs until the returned hold goes (an owner's parts taken apart meanwhile). */
   static Hold holdSteps() { return Hold(lock()); }

private:
   /** The one lock of every gate's steps (never destroyed: a host may delete an owner while the process exits). */
   static std::recursive_mutex& lock()
   {
      static std::recursive_mutex* const steps = new std::recursive_mutex;
      return *steps;
   }

   bool open = true; // guarded by lock()
};
