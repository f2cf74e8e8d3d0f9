/*
 * Checks the status constants with their texts and how statuses combine, and that hash codes
 * depend on the bytes alone and not on where they lie in memory.
 */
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
   // Calling a status like a function gives its text.
   EXPECT_STREQ(B_ERROR(), "Error");
   // Combining skips success and keeps the first error: OK, then Bad Data, then I/O Error gives
   // Bad Data.
   EXPECT_EQ(B_NO_ERROR | B_BAD_DATA | B_IO_ERROR, B_BAD_DATA);
}

TEST(StatusTest, EveryConstantHasItsText)
{
   const struct
   {
      status_t status;
      const char* text;
   } cases[] = {
       {B_OUT_OF_MEMORY, "Out of Memory"},
       {B_UNIMPLEMENTED, "Unimplemented"},
       {B_ACCESS_DENIED, "Access Denied"},
       {B_DATA_NOT_FOUND, "Data not Found"},
       {B_FILE_NOT_FOUND, "File not Found"},
       {B_BAD_ARGUMENT, "Bad Argument"},
       {B_BAD_DATA, "Bad Data"},
       {B_BAD_OBJECT, "Bad Object"},
       {B_TIMED_OUT, "Timed Out"},
       {B_IO_ERROR, "I/O Error"},
       {B_LOCK_FAILED, "Lock Failed"},
       {B_TYPE_MISMATCH, "Type Mismatch"},
       {B_ZLIB_ERROR, "ZLib Error"},
       {B_SSL_ERROR, "SSL Error"},
       {B_LOGIC_ERROR, "Logic Error"},
       {B_GENERIC_ERROR, "Error"},
   };
   for (const auto& c : cases)
   {
      EXPECT_TRUE(c.status.IsError()) << c.text;
      EXPECT_STREQ(c.status.GetDescription(), c.text);
   }
   // Set directly before the next line, because B_ERRNO takes its text from the current errno and
   // a call in between could change it.
   errno = ENOENT;
   EXPECT_STREQ(B_ERRNO(), strerror(ENOENT));
}

TEST(HashCodeTest, KnownValuesAndAlignment)
{
   EXPECT_EQ(CalculateHashCode("", 0), 0u);
   EXPECT_EQ(CalculateHashCode64("", 0), 0u);
   // The same bytes hash alike at every start alignment.
   const char text[] = "The quick brown fox jumps over the lazy dog";
   // Leaves out the terminating null that sizeof counts: 44 - 1 = 43 bytes.
   const uint32 n = sizeof(text) - 1;
   const uint32 h32 = CalculateHashCode(text, n);
   const uint64 h64 = CalculateHashCode64(text, n);
   // The largest offset, 7, plus 43 bytes ends at 50, well inside the 72.
   char buf[64 + 8];
   for (int off = 0; off < 8; off++)
   {
      memcpy(buf + off, text, n);
      EXPECT_EQ(CalculateHashCode(buf + off, n), h32) << off;
      EXPECT_EQ(CalculateHashCode64(buf + off, n), h64) << off;
   }
}
