#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <poll.h>
#include <unistd.h>
#include <vector>

#include "corvid/system/SocketCallbackMechanism.h"
#include "corvid/system/Thread.h"
#include "corvid/util/NetworkUtilityFunctions.h"

using namespace corvid;

namespace
{

// Records what the default loop hands it, from the internal thread.
class RecordingThread : public Thread
{
public:
   using Thread::Thread;

   std::vector<int32> whats;
   std::vector<uint32> numLefts;
   std::atomic<uint32> numReceived{0};
   std::atomic<Thread*> currentSeenInside{nullptr};

protected:
   status_t MessageReceivedFromOwner(const MessageRef& msg, uint32 numLeft) override
   {
      currentSeenInside = GetCurrentThread();
      if (msg())
      {
         whats.push_back(static_cast<int32>(msg()->what));
         numLefts.push_back(numLeft);
         numReceived++;
      }
      return Thread::MessageReceivedFromOwner(msg, numLeft);
   }
};

// Echoes every message back to the owner; replies are collected on the owner's dispatch thread.
class EchoThread : public Thread
{
public:
   using Thread::Thread;
   std::vector<uint32> replies;

protected:
   status_t MessageReceivedFromOwner(const MessageRef& msg, uint32 numLeft) override
   {
      if (msg()) (void)SendMessageToOwner(msg);
      return Thread::MessageReceivedFromOwner(msg, numLeft);
   }
   void MessageReceivedFromInternalThread(const MessageRef& msg, uint32 /*numLeft*/) override
   {
      replies.push_back(msg()->what);
   }
};

// Gives a thread's internal side to the test: its loop does nothing, the test calls the wait directly.
class IdleThread : public Thread
{
public:
   using Thread::Thread;

protected:
   void InternalThreadEntry() override {}
};

} // namespace

TEST(ThreadTest, MessagesSentBeforeTheStartArriveInOrderAndTheNullMessageEndsTheLoop)
{
   RecordingThread t;
   for (uint32 w = 1; w <= 3; w++) ASSERT_TRUE(t.SendMessageToInternalThread(GetMessageFromPool(w)).IsOK());
   EXPECT_EQ(Thread::GetCurrentThread(), nullptr);

   ASSERT_TRUE(t.StartInternalThread().IsOK());
   EXPECT_EQ(t.StartInternalThread(), B_BAD_OBJECT); // already running
   const uint64 until = GetRunTime64() + 5000000;
   while ((t.numReceived < 3) && (GetRunTime64() < until)) Snooze64(1000);
   t.ShutdownInternalThread(true);
   EXPECT_FALSE(t.IsInternalThreadRunning());

   EXPECT_EQ(t.whats, (std::vector<int32>{1, 2, 3}));
   EXPECT_EQ(t.numLefts, (std::vector<uint32>{2, 1, 0}));
   EXPECT_EQ(t.currentSeenInside.load(), &t);

   t.ShutdownInternalThread(true); // a second shutdown does nothing

   // Joined threads can run again, with a fresh wake-up pair.
   ASSERT_TRUE(t.StartInternalThread().IsOK());
   ASSERT_TRUE(t.SendMessageToInternalThread(GetMessageFromPool(4)).IsOK());
   t.ShutdownInternalThread(true);
   EXPECT_EQ(t.whats.back(), 4);
}

TEST(ThreadTest, ShutdownWithoutWaitingIsJoinedOnceLater)
{
   Thread t;
   t.ShutdownInternalThread(true); // never started: nothing
   ASSERT_TRUE(t.StartInternalThread().IsOK());
   t.ShutdownInternalThread(false);
   EXPECT_TRUE(t.WaitForInternalThreadToExit().IsOK());
   EXPECT_EQ(t.WaitForInternalThreadToExit(), B_BAD_OBJECT);
}

TEST(ThreadTest, WaitsReturnAtOnceOrAtTheirTimeOutOrWhenAMessageComes)
{
   IdleThread t;
   ASSERT_GE(t.GetInternalThreadWakeupSocket().GetFileDescriptor(), 0);
   MessageRef msg;

   // Bounds on how long a wait returns take are generous (a busy machine), and far below the wrong waits: a past
   // deadline that blocked would hang, a message that did not end the wait would take the 60 s deadline.
   uint64 start = GetRunTime64();
   EXPECT_EQ(t.WaitForNextMessageFromOwner(msg, 0), -1);
   EXPECT_LT(GetRunTime64() - start, 5000000u);

   start = GetRunTime64();
   EXPECT_EQ(t.WaitForNextMessageFromOwner(msg, start + 100000), -1);
   EXPECT_GE(GetRunTime64() - start, 100000u);

   std::thread sender(
       [&]
       {
          Snooze64(50000);
          (void)t.SendMessageToInternalThread(GetMessageFromPool(7));
       });
   start = GetRunTime64();
   EXPECT_EQ(t.WaitForNextMessageFromOwner(msg, start + 60000000), 0);
   EXPECT_LT(GetRunTime64() - start, 20000000u);
   sender.join();
   ASSERT_TRUE(msg());
   EXPECT_EQ(msg()->what, 7u);
}

TEST(ThreadTest, ARegisteredSocketThatBecomesReadyEndsTheWaitAndIsMarked)
{
   IdleThread t;
   ConstSocketRef a1, a2, b1, b2;
   ASSERT_TRUE(CreateConnectedSocketPair(a1, a2).IsOK());
   ASSERT_TRUE(CreateConnectedSocketPair(b1, b2).IsOK());
   EXPECT_EQ(t.RegisterInternalThreadSocket(ConstSocketRef(), Thread::SOCKET_SET_READ), B_BAD_ARGUMENT);
   ASSERT_TRUE(t.RegisterInternalThreadSocket(a1, Thread::SOCKET_SET_READ).IsOK());
   ASSERT_TRUE(t.RegisterInternalThreadSocket(a1, Thread::SOCKET_SET_READ).IsOK()); // kept once
   ASSERT_TRUE(t.RegisterInternalThreadSocket(b1, Thread::SOCKET_SET_READ).IsOK());
   ASSERT_GE(t.GetInternalThreadWakeupSocket().GetFileDescriptor(), 0);

   ASSERT_EQ(SendData(a2, "x", 1, false), 1);
   MessageRef msg;
   EXPECT_EQ(t.WaitForNextMessageFromOwner(msg, GetRunTime64() + 5000000), -1);
   EXPECT_TRUE(t.IsInternalThreadSocketReady(a1, Thread::SOCKET_SET_READ));
   EXPECT_FALSE(t.IsInternalThreadSocketReady(b1, Thread::SOCKET_SET_READ));

   EXPECT_TRUE(t.UnregisterInternalThreadSocket(a1, Thread::SOCKET_SET_READ).IsOK());
   EXPECT_EQ(t.UnregisterInternalThreadSocket(a1, Thread::SOCKET_SET_READ), B_DATA_NOT_FOUND);
}

TEST(ThreadTest, RepliesReachTheOwnerThroughTheCallbackMechanism)
{
   SocketCallbackMechanism mechanism;
   EchoThread t(&mechanism);
   ASSERT_TRUE(t.StartInternalThread().IsOK());
   for (uint32 w = 1; w <= 5; w++) ASSERT_TRUE(t.SendMessageToInternalThread(GetMessageFromPool(w)).IsOK());

   // The owner's dispatch loop: wait on the mechanism's socket, then dispatch.
   const uint64 deadline = GetRunTime64() + 10000000;
   while ((t.replies.size() < 5) && (GetRunTime64() < deadline))
   {
      struct pollfd pfd = {mechanism.GetDispatchSocket().GetFileDescriptor(), POLLIN, 0};
      (void)poll(&pfd, 1, 100);
      mechanism.DispatchCallbacks();
   }
   t.ShutdownInternalThread(true);
   EXPECT_EQ(t.replies, (std::vector<uint32>{1, 2, 3, 4, 5}));
}

TEST(ThreadTest, WithoutMessagingSocketsNoPairIsMadeAndWaitsReturnAtOnce)
{
   IdleThread t(nullptr, false);
   EXPECT_LT(t.GetOwnerWakeupSocket().GetFileDescriptor(), 0);
   ASSERT_TRUE(t.StartInternalThread().IsOK());
   ASSERT_TRUE(t.SendMessageToInternalThread(GetMessageFromPool(1)).IsOK());
   MessageRef msg;
   EXPECT_EQ(t.GetNextReplyFromInternalThread(msg, CORVID_TIME_NEVER), -1); // empty queue, nothing to wait on
   t.ShutdownInternalThread(true);
}

TEST(ThreadTest, PriorityIsKeptBeforeTheStartAndRefusedWhileRunning)
{
   Thread t;
   EXPECT_TRUE(t.SetThreadPriority(5).IsOK());
   EXPECT_EQ(t.GetThreadPriority(), 5);
   ASSERT_TRUE(t.StartInternalThread().IsOK()); // the thread logs that it cannot apply it, and runs anyway
   EXPECT_EQ(t.SetThreadPriority(3), B_UNIMPLEMENTED);
   EXPECT_TRUE(t.SetThreadPriority(-1).IsOK());
   t.ShutdownInternalThread(true);
}

namespace
{

// Goes a few frames deep and then checks its stack use.
class DeepThread : public Thread
{
protected:
   void InternalThreadEntry() override { Recurse(8); }

private:
   void Recurse(int depth)
   {
      volatile char pad[256];
      pad[0] = static_cast<char>(depth);
      if (depth > 0)
         Recurse(depth - 1);
      else
         CORVID_CHECK_THREAD_STACK_USAGE;
      (void)pad[0];
   }
};

} // namespace

TEST(ThreadDeathTest, ExceedingTheSuggestedStackSizeIsFatal)
{
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   EXPECT_EXIT(
       {
          dup2(2, 1); // the log writes to stdout
          DeepThread t;
          t.SetSuggestedStackSize(64); // 256 bytes: far less than eight frames of 256 bytes each
          (void)t.StartInternalThread();
          t.ShutdownInternalThread(true);
       },
       testing::KilledBySignal(SIGABRT),
       "exceeded its suggested stack usage \\([0-9]+ > 64\\)(.|\n)*CORVID Thread exceeded its suggested stack "
       "allowance");

   // Within its allowance the same thread runs to its end.
   DeepThread t;
   t.SetSuggestedStackSize(1000000);
   ASSERT_TRUE(t.StartInternalThread().IsOK());
   t.ShutdownInternalThread(true);
}
