#include <gtest/gtest.h>

#include "corvid/support/CorvidSupport.h"
#include "corvid/util/CalculateHashCode.h"

using namespace corvid;

TEST(StatusTest, TextsAndSuccess)
{
   EXPECT_STREQ(B_NO_ERROR.GetDescription(), "OK");
   EXPECT_TRUE(B_NO_ERROR.IsOK());
   EXPECT_STREQ(B_DATA_NOT_FOUND.GetDescription(), "Data not Found");
   EXPECT_TRUE(B_DATA_NOT_FOUND.IsError());
   EXPECT_EQ(B_ERROR, B_GENERIC_ERROR);
   EXPECT_STREQ(B_ERROR(), "Error");
   EXPECT_EQ(B_NO_ERROR | B_BAD_DATA | B_IO_ERROR, B_BAD_DATA);
}

TEST(HashCodeTest, KnownValuesAndAlignment)
{
   EXPECT_EQ(CalculateHashCode("", 0), 0u);
   EXPECT_EQ(CalculateHashCode64("", 0), 0u);
   // The same bytes hash alike at every start alignment.
   const char text[] = "The quick brown fox jumps over the lazy dog";
   const uint32 n = sizeof(text) - 1;
   const uint32 h32 = CalculateHashCode(text, n);
   const uint64 h64 = CalculateHashCode64(text, n);
   char buf[64 + 8];
   for (int off = 0; off < 8; off++)
   {
      memcpy(buf + off, text, n);
      EXPECT_EQ(CalculateHashCode(buf + off, n), h32) << off;
      EXPECT_EQ(CalculateHashCode64(buf + off, n), h64) << off;
   }
}
