#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "corvid/dataio/FileDataIO.h"

using namespace corvid;

TEST(FileDataIOTest, ReadWriteSeekAndLength)
{
   FileDataIO io(tmpfile());
   ASSERT_NE(io.GetFile(), nullptr);
   EXPECT_EQ(io.Write("hello world", 11), 11);
   EXPECT_EQ(io.GetPosition(), 11);

   ASSERT_EQ(io.Seek(6, SeekableDataIO::IO_SEEK_SET), B_NO_ERROR);
   EXPECT_EQ(io.GetLength(), 11);
   EXPECT_EQ(io.GetPosition(), 6); // GetLength() leaves the position alone

   char buf[16];
   EXPECT_EQ(io.Read(buf, sizeof(buf)), 5);
   EXPECT_EQ(memcmp(buf, "world", 5), 0);
   EXPECT_EQ(io.Read(buf, sizeof(buf)), -1); // the end of the file is -1, not 0

   EXPECT_EQ(io.Seek(-5, SeekableDataIO::IO_SEEK_END), B_NO_ERROR);
   EXPECT_EQ(io.Seek(1, SeekableDataIO::IO_SEEK_CUR), B_NO_ERROR);
   EXPECT_EQ(io.GetPosition(), 7);
   EXPECT_EQ(io.Seek(0, 3), B_BAD_ARGUMENT);
   EXPECT_TRUE(io.Seek(-100, SeekableDataIO::IO_SEEK_SET).IsError());
   EXPECT_EQ(io.GetOutputStallLimit(), CORVID_TIME_NEVER);
}

TEST(FileDataIOTest, SelectSocketsAndOwnership)
{
   FILE* g = nullptr;
   int fd = -1;
   {
      FileDataIO io;
      EXPECT_FALSE(io.GetReadSelectSocket()());
      EXPECT_EQ(io.Read(nullptr, 1), -1);
      EXPECT_EQ(io.Seek(0, SeekableDataIO::IO_SEEK_SET), B_BAD_OBJECT);
      EXPECT_EQ(io.GetPosition(), -1);

      FILE* f = tmpfile();
      fd = fileno(f);
      io.SetFile(f);
      EXPECT_EQ(io.GetReadSelectSocket().GetFileDescriptor(), fd);
      EXPECT_EQ(&io.GetReadSelectSocket(), &io.GetWriteSelectSocket());

      // Shutdown closes the file; its descriptor number then goes to a new file, which the stream must leave
      // alone from then on, also when it is destroyed.
      io.Shutdown();
      EXPECT_FALSE(io.GetReadSelectSocket()());
      g = tmpfile();
      ASSERT_EQ(fileno(g), fd);

      FileDataIO other(g);
      other.ReleaseFile(); // the caller keeps it
      EXPECT_FALSE(other.GetReadSelectSocket()());
   }
   EXPECT_NE(fcntl(fd, F_GETFD), -1); // still open
   EXPECT_EQ(fclose(g), 0);
}
