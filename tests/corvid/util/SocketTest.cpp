/*
 * Checks when a socket closes its file descriptor, probing real pipe ends to see which are still
 * open. Tests pass a Pipe's descriptors to sockets, with or without ownership, then release or
 * replace them. The Pipe is declared before the sockets and so destroyed after them, which lets it
 * close just what they left open.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "corvid/util/Socket.h"

using namespace corvid;

namespace
{

bool IsOpen(int fd)
{
   return fcntl(fd, F_GETFD) != -1;
}

// Both ends of a pipe, closed at the end of the test unless a Socket closed them already.
struct Pipe
{
   Pipe() { EXPECT_EQ(pipe(fds), 0); }
   ~Pipe()
   {
      for (int fd : fds)
         if (IsOpen(fd)) close(fd);
   }
   int fds[2] = {-1, -1};
};

} // namespace

TEST(SocketTest, InvalidDescriptors)
{
   // The third argument decides what -1 gives: a null reference when true, a real Socket holding
   // -1 when false.
   ConstSocketRef none = GetConstSocketRefFromPool(-1, true, true);
   EXPECT_TRUE(none.IsNull());
   EXPECT_EQ(none.GetFileDescriptor(), -1);

   ConstSocketRef holder = GetConstSocketRefFromPool(-1, true, false);
   ASSERT_TRUE(holder.IsValid());
   EXPECT_EQ(holder.GetFileDescriptor(), -1);
}

TEST(SocketTest, DescriptorClosesAtTheLastRelease)
{
   Pipe p;
   ConstSocketRef a = GetConstSocketRefFromPool(p.fds[0]);
   {
      ConstSocketRef b = a;
      a.Reset();
      EXPECT_TRUE(IsOpen(p.fds[0]));
   }
   EXPECT_FALSE(IsOpen(p.fds[0]));

   {
      ConstSocketRef notOwned = GetConstSocketRefFromPool(p.fds[1], false);
   }
   EXPECT_TRUE(IsOpen(p.fds[1]));
}

TEST(SocketTest, SetFileDescriptorClosesOnlyAnOwnedOldDescriptor)
{
   Pipe p, q;
   Socket s;
   s.SetFileDescriptor(p.fds[0], true);
   s.SetFileDescriptor(p.fds[0], false); // same descriptor: only the flag changes
   EXPECT_TRUE(IsOpen(p.fds[0]));
   s.SetFileDescriptor(p.fds[0], true);
   // Replacing the owned fds[0] closes it. The unowned fds[1] survives its own replacement below.
   s.SetFileDescriptor(p.fds[1], false);
   EXPECT_FALSE(IsOpen(p.fds[0]));
   s.SetFileDescriptor(q.fds[0], true);
   EXPECT_TRUE(IsOpen(p.fds[1]));
}

TEST(SocketTest, TheInvalidSocketIsSharedAndNeverCounted)
{
   const ConstSocketRef& a = GetInvalidSocket();
   EXPECT_EQ(&a, &GetInvalidSocket());
   EXPECT_EQ(a.GetFileDescriptor(), -1);
   EXPECT_FALSE(a.IsRefCounting());
   {
      ConstSocketRef copy = a;
   }
   // The copy inherited the non-counting flag, so the count never moved.
   EXPECT_EQ(a->GetRefCount(), 0u);
}
