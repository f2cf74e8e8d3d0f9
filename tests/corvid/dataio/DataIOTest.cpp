/*
 * Exercises full transfers, seeking, length and the state after Shutdown() on a ByteBufferDataIO,
 * which needs no file or socket.
 */
#include <gtest/gtest.h>

#include "corvid/dataio/ByteBufferDataIO.h"

using namespace corvid;

TEST(DataIOTest, FullTransfersLoopOverShortOnes)
{
   ByteBufferDataIO io(GetByteBufferFromPool());
   // With at most 3 bytes a transfer, the 10 bytes need at least four writes: 3, 3, 3 and 1.
   io.SetMaxTransferSize(3);
   const char text[] = "0123456789";
   EXPECT_EQ(io.WriteFully(text, 10), 10u);
   EXPECT_EQ(io.GetBuffer()->GetNumBytes(), 10u);

   ASSERT_EQ(io.Seek(-4, SeekableDataIO::IO_SEEK_END), B_NO_ERROR);
   char back[8] = {};
   // Four before the end is position 6 of 10; the zeroed rest of back terminates the string.
   EXPECT_EQ(io.ReadFully(back, 8), 4u); // stops at the end of input
   EXPECT_STREQ(back, "6789");
   EXPECT_EQ(io.Read(back, 1), -1);
}

TEST(DataIOTest, GetLengthLeavesThePosition)
{
   ByteBufferDataIO io(GetByteBufferFromPool(25));
   ASSERT_EQ(io.Seek(7, SeekableDataIO::IO_SEEK_SET), B_NO_ERROR);
   EXPECT_EQ(io.GetLength(), 25);
   EXPECT_EQ(io.GetPosition(), 7);
   EXPECT_EQ(io.Seek(0, 3), B_BAD_ARGUMENT);
   EXPECT_EQ(io.Seek(-1, SeekableDataIO::IO_SEEK_SET), B_BAD_ARGUMENT);

   io.Shutdown();
   EXPECT_EQ(io.GetPosition(), -1);
   EXPECT_EQ(io.GetLength(), -1);
   // These arguments are valid, so the error reports the shut-down stream.
   EXPECT_EQ(io.Seek(0, SeekableDataIO::IO_SEEK_SET), B_BAD_OBJECT);
   EXPECT_EQ(io.Write("x", 1), -1);
   EXPECT_TRUE(io.GetReadSelectSocket().IsNull());
}
