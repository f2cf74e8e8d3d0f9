/*
 * Tests named shared memory areas and the lock that belongs to each: sharing, permissions,
 * exclusion between objects and processes, time-outs and deletion. Segment and semaphore are
 * System V objects found through the area's key, so some tests also query them directly with
 * shmget and semget. Such objects outlive their process, so a ScopedAreaName is declared before
 * the SharedMemory objects and deletes the area after they are gone. Forked children report
 * through their exit code and leave with _exit, which runs no destructors and so does not delete
 * the parent's area.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "corvid/system/SharedMemory.h"

using namespace corvid;

namespace
{

// A name of this process's own, removed from the system at the end of the test.
class ScopedAreaName
{
public:
   explicit ScopedAreaName(const char* what)
       : _name("corvid-test-" + std::string(what) + "-" + std::to_string(getpid()))
   {
   }
   ~ScopedAreaName()
   {
      SharedMemory m;
      // Size 0 opens an existing area and never creates one, so a failure here means there is
      // nothing left to delete.
      if (m.SetArea(_name.c_str(), 0, false).IsOK()) (void)m.DeleteArea();
   }
   const char* operator()() const { return _name.c_str(); }

private:
   std::string _name;
};

} // namespace

TEST(SharedMemoryTest, ObjectsOfOneNameShareTheSegmentAndOnlyItsUserMayUseIt)
{
   ScopedAreaName name("share");
   SharedMemory a, b;
   ASSERT_TRUE(a.SetArea(name(), 64, false).IsOK());
   EXPECT_TRUE(a.IsCreatedLocally());
   EXPECT_FALSE(a.IsLocked());
   EXPECT_GE(a.GetAreaSize(), 64u);
   EXPECT_STREQ(a.GetAreaName().Cstr(), name());

   // The last argument asks for the lock to be held on return, and the hold is exclusive.
   ASSERT_TRUE(b.SetArea(name(), 64, true).IsOK());
   EXPECT_FALSE(b.IsCreatedLocally());
   EXPECT_TRUE(b.IsLocked());
   EXPECT_FALSE(b.IsLockedReadOnly());
   EXPECT_EQ(a.GetKey(), b.GetKey());
   // Both objects map one segment, so a write through a shows through b.
   a.GetAreaPointer()[10] = 42;
   EXPECT_EQ(b.GetAreaPointer()[10], 42);

   // Created for this user alone: nobody else can read the area or touch the lock.
   struct shmid_ds ds;
   // With no creation flag shmget only looks up the segment. The mask below keeps the permission
   // bits and drops the status bits.
   ASSERT_EQ(shmctl(shmget(a.GetKey(), 0, 0), IPC_STAT, &ds), 0);
   EXPECT_EQ(ds.shm_perm.mode & 0777, 0600u);
   struct semid_ds sds;
   // On Linux the caller has to define this union for the fourth argument of semctl.
   union
   {
      int val;
      struct semid_ds* buf;
   } arg;
   arg.buf = &sds;
   ASSERT_EQ(semctl(semget(a.GetKey(), 1, 0), 0, IPC_STAT, arg), 0);
   EXPECT_EQ(sds.sem_perm.mode & 0777, 0600u);

   EXPECT_EQ(SharedMemory().SetArea("corvid-test-no-such-area", 0, false), B_BAD_OBJECT); // no create size
}

TEST(SharedMemoryTest, AnotherUserGetsAnAreaOfItsOwnUnderTheSameName)
{
   if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
   ScopedAreaName name("peruser");
   SharedMemory mine;
   ASSERT_TRUE(mine.SetArea(name(), 16, false).IsOK());

   // fork copies unflushed stdio buffers, and the same output could then appear twice.
   fflush(nullptr);
   const pid_t pid = fork();
   ASSERT_GE(pid, 0);
   if (pid == 0)
   {
      // Each step has its own exit code, 10 to 13, so the status printed by the parent tells which
      // one failed.
      if (setuid(65534) != 0) _exit(10);
      // Our key is out of reach for this user ...
      if (semget(mine.GetKey(), 1, 0600) >= 0) _exit(11);
      // ... and the same name gives it a separate area.
      SharedMemory theirs;
      if (theirs.SetArea(name(), 16, false).IsError()) _exit(12);
      // Worked out before DeleteArea, so the answer does not depend on what the object reports
      // afterwards.
      const int code = (theirs.GetKey() != mine.GetKey()) && theirs.IsCreatedLocally() ? 0 : 13;
      (void)theirs.DeleteArea();
      _exit(code);
   }
   int status = 0;
   ASSERT_EQ(waitpid(pid, &status, 0), pid);
   ASSERT_TRUE(WIFEXITED(status));
   EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SharedMemoryTest, TwoProcessesTakeTheExclusiveLockInTurn)
{
   ScopedAreaName name("turns");
   SharedMemory setup;
   // A new System V segment is filled with zeros, so the counter starts at 0.
   ASSERT_TRUE(setup.SetArea(name(), sizeof(uint32), false).IsOK());

   // Each process adds to the counter with a slow read-modify-write; only the lock keeps the sum exact.
   const auto work = [&](int rounds)
   {
      SharedMemory m;
      // Each process opens the area through an object of its own, made after the fork.
      if (m.SetArea(name(), 0, false).IsError()) return false;
      for (int i = 0; i < rounds; i++)
      {
         if (m.LockArea(false).IsError()) return false;
         // volatile forces a real read before the sleep and a real write after it.
         volatile uint32* counter = reinterpret_cast<uint32*>(m.GetAreaPointer());
         const uint32 v = *counter;
         // The pause widens the gap between read and write. Without the lock the processes would
         // overwrite each other's additions, and the sum would fall short of 2 * 200 = 400.
         usleep(100);
         *counter = v + 1;
         m.UnlockArea();
      }
      return true;
   };

   fflush(nullptr);
   const pid_t pid = fork();
   ASSERT_GE(pid, 0);
   if (pid == 0) _exit(work(200) ? 0 : 1);
   EXPECT_TRUE(work(200));
   int status = 0;
   ASSERT_EQ(waitpid(pid, &status, 0), pid);
   EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0));

   ASSERT_TRUE(setup.LockArea(true).IsOK());
   EXPECT_EQ(*reinterpret_cast<uint32*>(setup.GetAreaPointer()), 400u);
   setup.UnlockArea();
}

TEST(SharedMemoryTest, LockWaitsEndWithATimeOutWhileAnotherHolds)
{
   ScopedAreaName name("timeout");
   SharedMemory holder, reader1, reader2;
   ASSERT_TRUE(reader1.SetArea(name(), 8, false).IsOK());
   ASSERT_TRUE(reader2.SetArea(name(), 8, false).IsOK());
   ASSERT_TRUE(holder.SetArea(name(), 8, false).IsOK());

   // Shared holders coexist; an exclusive request then waits, and gives up at its time-out.
   ASSERT_TRUE(reader1.LockArea(true).IsOK());
   ASSERT_TRUE(reader2.LockArea(true).IsOK());
   EXPECT_EQ(reader2.LockArea(true), B_LOCK_FAILED); // a second hold through one object
   EXPECT_TRUE(reader2.IsLockedReadOnly());
   holder.SetLockTimeout(100000);
   uint64 start = GetRunTime64();
   EXPECT_EQ(holder.LockArea(false), B_TIMED_OUT);
   EXPECT_GE(GetRunTime64() - start, 100000u);
   // A request that timed out must leave no hold behind, or the later LockArea through this object
   // would fail.
   EXPECT_FALSE(holder.IsLocked());
   reader1.UnlockArea();
   reader2.UnlockArea();

   // Now the roles are reversed: an exclusive hold must keep out a shared request.
   ASSERT_TRUE(holder.LockArea(false).IsOK());
   reader1.SetLockTimeout(100000);
   start = GetRunTime64();
   EXPECT_EQ(reader1.LockArea(true), B_TIMED_OUT);
   EXPECT_GE(GetRunTime64() - start, 100000u);
   holder.UnlockArea();
   EXPECT_TRUE(reader1.LockArea(true).IsOK());
}

TEST(SharedMemoryTest, LongLockTimeOutsWaitForTheHolder)
{
   ScopedAreaName name("longwait");
   SharedMemory holder, waiter;
   ASSERT_TRUE(holder.SetArea(name(), 8, false).IsOK());
   ASSERT_TRUE(waiter.SetArea(name(), 8, false).IsOK());

   // A time-out far in the future (never included) waits for the holder instead of giving up at once.
   for (const uint64 timeout :
        {SecondsToMicros(60), CORVID_TIME_NEVER - SecondsToMicros(1), CORVID_TIME_NEVER - 1, CORVID_TIME_NEVER})
   {
      // A deadline computed as the current time plus a huge time-out could wrap into the past and
      // end the wait at once.
      ASSERT_TRUE(holder.LockArea(false).IsOK());
      // The lock belongs to the object and not to a thread, so another thread may release it.
      std::thread releaser(
          [&holder]
          {
             (void)Snooze64(200000);
             holder.UnlockArea();
          });
      waiter.SetLockTimeout(timeout);
      const uint64 start = GetRunTime64();
      EXPECT_EQ(waiter.LockArea(false), B_NO_ERROR) << "time-out " << timeout;
      // The releaser may begin its 200 ms sleep before start is read, so the bound leaves 50 ms of
      // slack.
      EXPECT_GE(GetRunTime64() - start, 150000u) << "time-out " << timeout;
      releaser.join();
      waiter.UnlockArea();
   }
}

TEST(SharedMemoryTest, DeleteAreaUpgradesAHoldAndRemovesEverything)
{
   ScopedAreaName name("delete");
   SharedMemory m;
   EXPECT_EQ(m.DeleteArea(), B_BAD_OBJECT);
   ASSERT_TRUE(m.SetArea(name(), 8, false).IsOK());
   // Kept so that the system can be asked about the key after the area is gone.
   const int32 key = m.GetKey();
   // Only a shared hold: DeleteArea must gain exclusive access itself.
   ASSERT_TRUE(m.LockArea(true).IsOK());
   EXPECT_TRUE(m.DeleteArea().IsOK());
   EXPECT_EQ(m.GetAreaPointer(), nullptr);
   // Neither lookup can create anything, so a negative result means that the semaphore and the
   // segment are gone.
   EXPECT_LT(semget(key, 1, 0), 0);
   EXPECT_LT(shmget(key, 0, 0), 0);
}
