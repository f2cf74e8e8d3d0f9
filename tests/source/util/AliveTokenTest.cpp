#include <gtest/gtest.h>

#include <memory>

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
