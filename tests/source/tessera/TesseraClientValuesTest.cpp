/*
 * Checks two small helpers that need neither a client nor a message loop: reading the number at
 * the end of a path, and wrapping an integer as a trajectory status.
 */
#include <gtest/gtest.h>

#include "tessera/ITesseraClient.h"

TEST(GetIntValueFromPathTest, ParsesTheNumberAfterTheLastSlash)
{
   struct Case
   {
      const char* path;
      bool ok;
      int value;
   };
   // Leading blanks are skipped and reading stops at the first character that is no digit, so "
   // -7x" gives -7. Numbers beyond the range of a 32-bit int are refused, not clamped.
   const Case cases[] = {
       {"default/maps/12", true, 12},
       {"default/maps/ -7x", true, -7},
       {"default/maps/x", false, 0},
       {"default/maps/", false, 0},
       {"12", false, 0},
       {nullptr, false, 0},
       {"default/maps/2147483647", true, 2147483647},
       {"default/maps/2147483648", false, 0},
       {"default/maps/-2147483649", false, 0},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.path ? c.path : "(null)");
      int value = 99;
      EXPECT_EQ(ITesseraClient::getIntValueFromPath(c.path, value), c.ok);
      // On failure the output must keep its earlier value, here 99.
      EXPECT_EQ(value, c.ok ? c.value : 99);
   }
}

TEST(TrajectoryStatusTest, NamesTheThreeStatesAndRefusesOthers)
{
   EXPECT_TRUE(TrajectoryStatus(2).isPlaying());
   EXPECT_TRUE(TrajectoryStatus::paused().isPaused());
   EXPECT_TRUE(TrajectoryStatus::stopped().isStopped());
   EXPECT_TRUE(TrajectoryStatus(0).isValid());
   EXPECT_FALSE(TrajectoryStatus(-1).isValid());
   EXPECT_FALSE(TrajectoryStatus(3).isValid());
   EXPECT_EQ(TrajectoryStatus::playing().getIntegerValue(), 2);
}
