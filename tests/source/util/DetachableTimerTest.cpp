#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "source/support/JuceMessageLoop.h"
#include "util/DetachableTimer.h"

// A callback may delete the timer's owner (and so the timer): it runs to its end with what it holds, and the timer
// calls nothing more.
TEST(DetachableTimerTest, ACallbackMayDeleteItsOwner)
{
   JuceMessageLoop loop;
   std::unique_ptr<DetachableTimer> timer;
   int calls = 0;
   std::size_t heldAfterwards = 0;
   timer = std::make_unique<DetachableTimer>(
       [&, held = std::string(64, 'x')]
       {
          ++calls;
          timer.reset();
          heldAfterwards = held.size(); // what the callback holds outlives its owner's deletion
       });
   timer->start(1);
   ASSERT_TRUE(loop.pumpUntil([&] { return calls == 1; }, 10000));
   loop.pump(50);
   EXPECT_EQ(calls, 1);
   EXPECT_EQ(heldAfterwards, 64u);
}

// Hosts delete on a thread of their own while the message loop runs the callback: the deletion waits for it, and
// nothing runs afterwards. (The timer may fire again before a slow host thread gets to the deletion: what counts is
// that no callback comes once the deletion has returned.)
TEST(DetachableTimerTest, ATimerDeletedOnAnotherThreadWaitsForItsRunningCallback)
{
   JuceMessageLoop loop;
   std::atomic<bool> aboutToDelete{false}, deleted{false};
   std::atomic<int> calls{0}, callsAtDeletion{0};
   bool deletedWhileRunning = false;
   std::thread host;
   std::unique_ptr<DetachableTimer> timer;
   timer = std::make_unique<DetachableTimer>(
       [&]
       {
          if (++calls > 1) return;
          host = std::thread(
              [&]
              {
                 aboutToDelete = true;
                 timer.reset();
                 callsAtDeletion = calls.load();
                 deleted = true;
              });
          while (!aboutToDelete) std::this_thread::yield();
          std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the deletion comes meanwhile
          deletedWhileRunning = deleted;
       });
   timer->start(1);
   EXPECT_TRUE(loop.pumpUntil([&] { return deleted.load(); }, 10000));
   host.join();
   loop.pump(50);
   EXPECT_FALSE(deletedWhileRunning);
   EXPECT_EQ(calls.load(), callsAtDeletion.load());
}
