#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "source/support/JuceMessageLoop.h"
#include "util/AliveToken.h"

TEST(AliveTokenTest, PostedStepRunsOnlyWhileItsOwnerLives)
{
   JuceMessageLoop loop;
   struct Owner
   {
      AliveToken token;
      int runs = 0;
   };

   auto owner = std::make_unique<Owner>();
   owner->token.callAsync([o = owner.get()] { ++o->runs; });
   ASSERT_TRUE(loop.pumpUntil([&] { return owner->runs == 1; }));

   bool ranAfterDeletion = false;
   owner->token.callAsync(
       [o = owner.get(), &ranAfterDeletion]
       {
          ranAfterDeletion = true;
          ++o->runs; // would touch freed memory
       });
   owner.reset(); // the host deleted the instance before the loop got to the step
   loop.pump(50);
   EXPECT_FALSE(ranAfterDeletion);
}

// Hosts delete an instance on a thread of their own while the message loop runs its steps: the deletion waits for a
// step that is running (the step would touch the deleted owner).
TEST(AliveTokenTest, AnOwnerDeletedOnAnotherThreadWaitsForTheRunningStep)
{
   JuceMessageLoop loop;
   auto token = std::make_unique<AliveToken>();
   std::atomic<bool> stepStarted{false}, deleted{false};
   bool deletedWhileRunning = false;
   token->callAsync(
       [&]
       {
          stepStarted = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the owner's deletion comes meanwhile
          deletedWhileRunning = deleted;
       });
   std::thread host(
       [&]
       {
          while (!stepStarted) std::this_thread::yield();
          token.reset();
          deleted = true;
       });
   EXPECT_TRUE(loop.pumpUntil([&] { return deleted.load(); }, 10000));
   host.join();
   loop.pump(50);
   EXPECT_FALSE(deletedWhileRunning);
}
