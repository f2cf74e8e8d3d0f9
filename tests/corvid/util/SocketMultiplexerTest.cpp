#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "corvid/util/SocketMultiplexer.h"

using namespace corvid;

namespace
{

// A connected local stream socket pair, closed at the end of the test.
struct Pair
{
   Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
   ~Pair()
   {
      for (int f : fd)
         if (f >= 0) close(f);
   }
   int fd[2] = {-1, -1};
};

} // namespace

TEST(SocketMultiplexerTest, ReadinessTimeoutsAndResultsSurviveNextRegistrations)
{
   Pair p;
   SocketMultiplexer m;

   // Nothing to read: the wait runs until the deadline.
   ASSERT_EQ(m.RegisterForRead(p.fd[0]), B_NO_ERROR);
   uint64 start = GetRunTime64();
   EXPECT_EQ(m.WaitForEvents(start + 5000), 0);
   EXPECT_GE(GetRunTime64() - start, 4000u);
   EXPECT_FALSE(m.IsReadyForRead(p.fd[0]));

   ASSERT_EQ(write(p.fd[1], "x", 1), 1);
   m.RegisterForRead(p.fd[0]);
   m.RegisterForWrite(p.fd[0]);
   EXPECT_EQ(m.WaitForEvents(), 1); // one descriptor, ready both ways
   EXPECT_TRUE(m.IsReadyForRead(p.fd[0]));
   EXPECT_TRUE(m.IsReadyForWrite(p.fd[0]));
   EXPECT_FALSE(m.HasException(p.fd[0]));
   EXPECT_FALSE(m.IsReadyForRead(p.fd[1])); // never registered

   // Registering for the next wait leaves the last results readable.
   m.RegisterForRead(p.fd[1]);
   EXPECT_TRUE(m.IsReadyForRead(p.fd[0]));
   EXPECT_FALSE(m.IsReadyForRead(p.fd[1]));

   // A deadline in the past polls once; fd[1] has nothing, and fd[0] was not registered this time.
   start = GetRunTime64();
   EXPECT_EQ(m.WaitForEvents(start - 1), 0);
   EXPECT_LT(GetRunTime64() - start, 5000000u); // generous for a busy machine; a wait that blocked would hang
   EXPECT_FALSE(m.IsReadyForRead(p.fd[0]));

   // A peer that hung up wakes the reader.
   close(p.fd[1]);
   p.fd[1] = -1;
   m.RegisterForRead(p.fd[0]);
   EXPECT_EQ(m.WaitForEvents(), 1);
   EXPECT_TRUE(m.IsReadyForRead(p.fd[0]));

   EXPECT_EQ(m.RegisterForRead(-1), B_BAD_ARGUMENT);
   EXPECT_FALSE(m.IsReadyForRead(-1));
}

TEST(SocketMultiplexerTest, SleepsWhenNothingIsRegistered)
{
   SocketMultiplexer m;
   const uint64 start = GetRunTime64();
   EXPECT_EQ(m.WaitForEvents(start + 5000), 0);
   const uint64 elapsed = GetRunTime64() - start;
   EXPECT_GE(elapsed, 4000u);
   EXPECT_LT(elapsed, 2500000u); // generous for a busy machine, half of the 5 s that a wait in milliseconds takes
}

// Hosts hold thousands of descriptors: a wake-up socket numbered above 1023 must still be watched.
TEST(SocketMultiplexerTest, WatchesDescriptorsAbove1023)
{
   struct rlimit rl;
   ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rl), 0);
   if (rl.rlim_cur < 2100)
   {
      rl.rlim_cur = std::min<rlim_t>(rl.rlim_max, 2100);
      (void)setrlimit(RLIMIT_NOFILE, &rl);
   }
   Pair p;
   const int high = fcntl(p.fd[0], F_DUPFD, 2000);
   if (high < 0) GTEST_SKIP() << "cannot open descriptors above 2000 (RLIMIT_NOFILE too low)";
   ASSERT_GT(high, 1023);

   SocketMultiplexer m;
   ASSERT_EQ(m.RegisterForRead(high), B_NO_ERROR);
   ASSERT_EQ(write(p.fd[1], "S", 1), 1);
   EXPECT_EQ(m.WaitForEvents(GetRunTime64() + 2000000), 1);
   EXPECT_TRUE(m.IsReadyForRead(high));

   ASSERT_EQ(m.RegisterForWrite(high), B_NO_ERROR);
   EXPECT_EQ(m.WaitForEvents(GetRunTime64() + 2000000), 1);
   EXPECT_TRUE(m.IsReadyForWrite(high));
   EXPECT_FALSE(m.IsReadyForRead(high)); // registered only for writing this time
   close(high);
}
