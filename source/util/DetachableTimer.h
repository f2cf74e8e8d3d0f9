// A message-thread timer for an object that a host may delete on a thread of its own while the message loop runs.
// The callback runs under a gate (StepGate: its owner's, or the timer's own) that the destructor takes: a callback
// running now is waited for (it never waits for the caller) and none runs afterwards; a callback may also delete
// the timer's owner. The framework's timer itself goes on the message thread, where its callbacks are made, so it is
// never deleted while one is about to be.
#pragma once

#include <functional>
#include <memory>

#include "util/StepGate.h"

class DetachableTimer
{
public:
   /** Callbacks run under the gate, none once it is closed; without one, under a gate of the timer's own. */
   explicit DetachableTimer(std::function<void()> callback, std::shared_ptr<StepGate> gate = nullptr);
   /** Any thread, from within the callback too. */
   ~DetachableTimer();

   DetachableTimer(const DetachableTimer&) = delete;
   DetachableTimer& operator=(const DetachableTimer&) = delete;

   /** Message thread: (re)starts it, calling back every milliseconds until stopped. */
   void start(int milliseconds);
   /** Message thread. */
   void stop();
   bool isRunning() const;

private:
   class Shared;
   std::function<void()> callback;
   std::shared_ptr<StepGate> gate;
   std::shared_ptr<Shared> shared; // made on the first start
};
