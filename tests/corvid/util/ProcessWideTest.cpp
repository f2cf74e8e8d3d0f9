// A process-wide object goes with its holder when the library is idle (a host that unloads us gets its memory back),
// and is left alone while a set-up object lives (exit() under live instances, whose threads may still use it).
#include <gtest/gtest.h>

#include <memory>

#include "corvid/system/SetupSystem.h"
#include "corvid/util/ProcessWide.h"

using namespace corvid;

namespace
{

struct DestructionCounter
{
   explicit DestructionCounter(int* destroyed) : _destroyed(destroyed) {}
   ~DestructionCounter() { (*_destroyed)++; }
   int* _destroyed;
};

} // namespace

TEST(ProcessWideTest, TheObjectGoesWithItsHolderOnlyWhenNoSetUpLives)
{
   const struct
   {
      const char* name;
      bool setUp;
      int destroyed;
   } cases[] = {
       {"library idle (an unload)", false, 1},
       {"a set-up lives (exit under live instances)", true, 0},
   };
   for (const auto& c : cases)
   {
      int destroyed = 0;
      std::unique_ptr<CompleteSetupSystem> css;
      if (c.setUp) css = std::make_unique<CompleteSetupSystem>(false, ProcessRole::Guest);
      alignas(ProcessWide<DestructionCounter>) unsigned char room[sizeof(ProcessWide<DestructionCounter>)];
      auto* holder = new (room) ProcessWide<DestructionCounter>(&destroyed);
      EXPECT_EQ(holder->Get()._destroyed, &destroyed) << c.name;
      holder->~ProcessWide<DestructionCounter>();
      EXPECT_EQ(destroyed, c.destroyed) << c.name;
   }
}
