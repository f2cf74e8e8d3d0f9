// A message-thread timer for an object that a host may delete on a thread of its own while the message loop runs.
// The callback runs under a lock that the destructor takes: a callback running now is waited for (it never waits
// for the caller) and none runs afterwards. The framework's timer itself goes on the message thread, where its
// callbacks are made, so it is never deleted while one is about to be.
#pragma once

#include <functional>
#include <memory>

class DetachableTimer
{
public:
   explicit DetachableTimer(std::function<void()> callback);
   /** Any thread. */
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
   std::shared_ptr<Shared> shared; // made on the first start
};
