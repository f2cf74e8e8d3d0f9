/*
 * Checks how the mutex counts repeated locks and when the single-thread switch takes effect. A
 * second thread tries the lock, because the owner could take a recursive mutex again and learn
 * nothing.
 */
#include <gtest/gtest.h>

#include <thread>

#include "corvid/support/Mutex.h"

using namespace corvid;

namespace
{
// Whether another thread can take the mutex right now.
bool OtherThreadCanLock(const Mutex& m)
{
   bool got = false;
   std::thread t(
       [&]
       {
          got = m.TryLock();
          if (got) m.Unlock();
       });
   // Must precede the return, as it ends the other thread's write to got.
   t.join();
   return got;
}
} // namespace

TEST(MutexTest, RecursiveLockNeedsOneUnlockPerLock)
{
   Mutex m;
   ASSERT_TRUE(m.IsEnabled());
   m.Lock();
   m.Lock();
   EXPECT_FALSE(OtherThreadCanLock(m));
   m.Unlock();
   EXPECT_FALSE(OtherThreadCanLock(m));
   m.Unlock();
   EXPECT_TRUE(OtherThreadCanLock(m));
   {
      MutexGuard g(m);
      EXPECT_FALSE(OtherThreadCanLock(m));
   }
   EXPECT_TRUE(OtherThreadCanLock(m));
}

TEST(MutexTest, SingleThreadSwitchDisablesOnlyLaterMutexes)
{
   Mutex before;
   _corvidSingleThreadOnly = true;
   Mutex after;
   // Reset at once: the switch counts when a mutex is constructed, not when it is locked.
   _corvidSingleThreadOnly = false;

   EXPECT_TRUE(before.IsEnabled());
   EXPECT_FALSE(after.IsEnabled());
   after.Lock();
   before.Lock();
   EXPECT_TRUE(OtherThreadCanLock(after)) << "a disabled mutex holds nobody off";
   EXPECT_FALSE(OtherThreadCanLock(before));
   before.Unlock();
   after.Unlock();

   EXPECT_EQ(GetGlobalCorvidLock(), nullptr) << "no process set-up object lives here";
}
