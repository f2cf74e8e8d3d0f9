/*
 * Checks the life cycle of CompleteSetupSystem: the global lock and the current-instance pointer
 * appear with the first instance and go with the last, whatever the order of destruction. This
 * state is shared by the whole process, so each test has to destroy its instances before it ends.
 * Effects of the destructor are read from objects declared outside the instance's scope, such as a
 * log or a pool. Cases that reset SIGPIPE, turn on the single-thread switch or expect an abort run
 * in a child process, so that the test program keeps its own state.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

#include "corvid/support/Mutex.h"
#include "corvid/system/SetupSystem.h"
#include "corvid/util/ObjectPool.h"

using namespace corvid;

namespace
{

// Locks and unlocks the global lock from another thread: shows it is a live, usable mutex.
bool GlobalLockUsableFromAnotherThread()
{
   Mutex* lock = GetGlobalCorvidLock();
   if (lock == nullptr) return false;
   bool locked = false;
   std::thread t(
       [&]
       {
          lock->Lock();
          locked = true;
          lock->Unlock();
       });
   // The join orders the write of locked before the read below, so a plain bool is enough.
   t.join();
   return locked;
}

// Logs its name when run and returns a chosen status, which makes the run order visible and lets a
// test check that a failure does not stop the others. A non-null argument is logged as '!' and so
// breaks the expected log. The log is held by reference and must outlive the instance that runs
// the callback.
class RecordingCallback : public GenericCallback
{
public:
   RecordingCallback(std::vector<char>& log, char name, status_t result) : _log(log), _name(name), _result(result) {}
   status_t Invoke(void* argument) override
   {
      _log.push_back(argument ? '!' : _name);
      return _result;
   }

private:
   std::vector<char>& _log;
   char _name;
   status_t _result;
};

// Appends a callback to the instance being torn down: it must run next.
class AppendingCallback : public GenericCallback
{
public:
   AppendingCallback(std::vector<char>& log) : _log(log) {}
   status_t Invoke(void*) override
   {
      _log.push_back('X');
      // This runs during the teardown, so it works only while the dying instance is still the
      // current one.
      CompleteSetupSystem* css = CompleteSetupSystem::GetCurrentCompleteSetupSystem();
      return css->GetCleanupCallbacks().AddTail(GenericCallbackRef(new RecordingCallback(_log, 'C', B_NO_ERROR)));
   }

private:
   std::vector<char>& _log;
};

} // namespace

TEST(SetupSystemTest, GlobalLockLivesUntilTheLastInstanceInEitherOrder)
{
   for (bool firstGoesFirst : {true, false})
   {
      // Each round must start with no instance alive, including one left by the round before.
      EXPECT_EQ(GetGlobalCorvidLock(), nullptr);
      auto a = std::make_unique<CompleteSetupSystem>();
      Mutex* lock = GetGlobalCorvidLock();
      ASSERT_NE(lock, nullptr);
      auto b = std::make_unique<CompleteSetupSystem>();
      // The second instance shares the existing lock. Replacing it would pull a live mutex away
      // from its users.
      EXPECT_EQ(GetGlobalCorvidLock(), lock);
      EXPECT_EQ(CompleteSetupSystem::GetCurrentCompleteSetupSystem(), b.get());

      if (firstGoesFirst)
         a.reset();
      else
         b.reset();
      EXPECT_EQ(GetGlobalCorvidLock(), lock);
      EXPECT_TRUE(GlobalLockUsableFromAnotherThread());
      // The newest instance still alive is the current one: b once a is gone, a once b is gone.
      EXPECT_EQ(CompleteSetupSystem::GetCurrentCompleteSetupSystem(), firstGoesFirst ? b.get() : a.get());

      // One of the two pointers is already null, and its reset does nothing. The other reset
      // destroys the last instance.
      a.reset();
      b.reset();
      EXPECT_EQ(GetGlobalCorvidLock(), nullptr);
      EXPECT_EQ(CompleteSetupSystem::GetCurrentCompleteSetupSystem(), nullptr);
   }
}

TEST(SetupSystemTest, ChainOfInstancesDestroyedInConstructionOrder)
{
   auto a = std::make_unique<CompleteSetupSystem>();
   auto b = std::make_unique<CompleteSetupSystem>();
   auto c = std::make_unique<CompleteSetupSystem>();
   b.reset(); // from the middle: c must now lead to a
   EXPECT_EQ(CompleteSetupSystem::GetCurrentCompleteSetupSystem(), c.get());
   // Here a has to be found through c, which works only if removing b joined the two.
   a.reset();
   EXPECT_EQ(CompleteSetupSystem::GetCurrentCompleteSetupSystem(), c.get());
   c.reset();
   EXPECT_EQ(CompleteSetupSystem::GetCurrentCompleteSetupSystem(), nullptr);
   EXPECT_EQ(GetGlobalCorvidLock(), nullptr);

   auto x = std::make_unique<CompleteSetupSystem>();
   auto y = std::make_unique<CompleteSetupSystem>();
   auto z = std::make_unique<CompleteSetupSystem>();
   // Oldest first: removing an older instance must not change which one is current, so z stays so
   // until its own end.
   x.reset();
   EXPECT_EQ(CompleteSetupSystem::GetCurrentCompleteSetupSystem(), z.get());
   y.reset();
   EXPECT_EQ(CompleteSetupSystem::GetCurrentCompleteSetupSystem(), z.get());
   z.reset();
   EXPECT_EQ(GetGlobalCorvidLock(), nullptr);
}

TEST(SetupSystemTest, CleanupCallbacksRunNewestFirst)
{
   std::vector<char> log;
   {
      CompleteSetupSystem css;
      Queue<GenericCallbackRef>& q = css.GetCleanupCallbacks();
      ASSERT_EQ(q.AddTail(GenericCallbackRef(new RecordingCallback(log, 'A', B_ERROR))), B_NO_ERROR);
      ASSERT_EQ(q.AddTail(GenericCallbackRef(new RecordingCallback(log, 'B', B_BAD_DATA))), B_NO_ERROR);
   }
   EXPECT_EQ(log, (std::vector<char>{'B', 'A'})); // each with a null argument; failures stop nothing

   log.clear();
   {
      CompleteSetupSystem css;
      ASSERT_EQ(css.GetCleanupCallbacks().AddTail(GenericCallbackRef(new RecordingCallback(log, 'A', B_NO_ERROR))),
                B_NO_ERROR);
      ASSERT_EQ(css.GetCleanupCallbacks().AddTail(GenericCallbackRef(new AppendingCallback(log))), B_NO_ERROR);
   }
   // X is last in the queue and runs first. It appends C, which is now last and so runs before A.
   // A teardown working from a fixed copy of the queue would log only X and A.
   EXPECT_EQ(log, (std::vector<char>{'X', 'C', 'A'}));
}

TEST(SetupSystemTest, DestructionFlushesEveryPool)
{
   struct Item : RefCountable
   {
   };
   // Declared outside the scope so that its slabs can be counted after the instance is gone.
   ObjectPool<Item> pool;
   {
      CompleteSetupSystem css;
      // Releasing the object at once leaves a slab with nothing in use, which the pool keeps. The
      // drop from 1 to 0 below therefore comes from the flush.
      pool.ReleaseObject(pool.ObtainObject());
      EXPECT_EQ(pool.GetNumSlabs(), 1u);
   }
   EXPECT_EQ(pool.GetNumSlabs(), 0u);
}

TEST(SetupSystemTest, MainThreadAndSigpipe)
{
   {
      CompleteSetupSystem css;
      EXPECT_TRUE(IsCurrentThreadMainThread());
      // Starts as true, so the false expected below can only come from the other thread.
      bool otherIsMain = true;
      std::thread t([&] { otherIsMain = IsCurrentThreadMainThread(); });
      t.join();
      EXPECT_FALSE(otherIsMain);
      EXPECT_GT(css.GetInitialMemoryUsage(), 0u);
   }
   struct sigaction sa;
   // With a null new action, sigaction only reads the current disposition.
   ASSERT_EQ(sigaction(SIGPIPE, nullptr, &sa), 0);
   EXPECT_EQ(sa.sa_handler, SIG_IGN); // stays ignored after the last instance
   EXPECT_GT(GetProcessMemoryUsage(), 0u);
}

// A guest in another program's process (a plug-in) leaves the signal dispositions as it found them; a program's
// set-up still ignores SIGPIPE, whatever guests live beside it. In a child process, from SIGPIPE's default.
TEST(SetupSystemDeathTest, AGuestLeavesSigpipeAloneAndAProgramIgnoresIt)
{
   // The parent sees just the exit code and stderr, so the checks are gathered in ok. At the end
   // of the inner scope program is destroyed before guest, and SIGPIPE must remain ignored after
   // both.
   EXPECT_EXIT(
       {
          (void)signal(SIGPIPE, SIG_DFL);
          auto sigpipeIs = [](sighandler_t expected)
          {
             struct sigaction sa;
             return (sigaction(SIGPIPE, nullptr, &sa) == 0) && (sa.sa_handler == expected);
          };
          bool ok = true;
          {
             CompleteSetupSystem guest(false, ProcessRole::Guest);
             ok = ok && sigpipeIs(SIG_DFL) && (GetGlobalCorvidLock() != nullptr);
             {
                CompleteSetupSystem anotherGuest(false, ProcessRole::Guest);
                ok = ok && sigpipeIs(SIG_DFL);
             }
             ok = ok && sigpipeIs(SIG_DFL);
             CompleteSetupSystem program;
             ok = ok && sigpipeIs(SIG_IGN);
          }
          ok = ok && sigpipeIs(SIG_IGN);
          _exit(ok ? 0 : 1);
       },
       testing::ExitedWithCode(0), "");
}

TEST(SetupSystemDeathTest, MainThreadQueryNeedsAnInstance)
{
   // The pattern is matched against the child's stderr, which is why stdout is redirected there
   // before the call. No instance may be alive at this point.
   EXPECT_DEATH(
       {
          dup2(STDERR_FILENO, STDOUT_FILENO); // the log line goes to stdout
          (void)IsCurrentThreadMainThread();
       },
       "cannot be called unless there is a CompleteSetupSystem object on the stack!");
}

// The first instance asks for single-threaded use and the second does not, yet the global lock and
// a mutex built after both must be disabled. A mutex takes its state when it is built, so the
// order of the declarations matters.
TEST(SetupSystemDeathTest, SingleThreadSwitchComesFromTheFirstInstance)
{
   // In a child process: the switch outlives the instances that set it.
   EXPECT_EXIT(
       {
          static Mutex earlyMutex; // built before the switch: stays enabled
          CompleteSetupSystem first(true);
          CompleteSetupSystem second(false);
          Mutex later;
          const bool ok = (!GetGlobalCorvidLock()->IsEnabled()) && (!later.IsEnabled()) && earlyMutex.IsEnabled();
          _exit(ok ? 0 : 1);
       },
       testing::ExitedWithCode(0), "");
}

TEST(SetupSystemTest, BuildFlags)
{
   // These entries mirror the build's own configuration, in the order GetBuildFlags returns them.
   // Changing a build setting or adding a flag means changing this list, and the line count at the
   // end if the number of flags changes.
   const char* const expected[] = {"CORVID_MAX_ASYNC_CONNECT_DELAY_MICROSECONDS=18446744073709551615",
                                   "CORVID_64_BIT_PLATFORM",
                                   "CORVID_NO_EXCEPTIONS",
                                   "CORVID_ENABLE_ZLIB_ENCODING",
                                   "CORVID_HASHTABLE_DEFAULT_CAPACITY=7",
                                   "SMALL_QUEUE_SIZE=3",
                                   "SMALL_CORVID_STRING_LENGTH=7",
                                   "CORVID_INCLUDE_SOURCE_LOCATION_IN_LOGTIME",
                                   "CORVID_LOG_VERBOSE_SOURCE_LOCATIONS"};
   const Queue<String> flags = GetBuildFlags();
   // Must stop the test on a mismatch, because the loop below indexes expected by the length of
   // flags.
   ASSERT_EQ(flags.GetNumItems(), CORVID_ARRAYITEMS(expected));
   for (uint32 i = 0; i < flags.GetNumItems(); i++) EXPECT_STREQ(flags[i].Cstr(), expected[i]);

   // The capture spans both calls, so the nine lines counted below must all come from
   // PrintBuildFlags.
   testing::internal::CaptureStdout();
   PrintBuildFlags();
   LogBuildFlags(LOG_LEVEL_DEBUG); // above the console threshold: nothing
   const std::string out = testing::internal::GetCapturedStdout();
   EXPECT_NE(out.find("CORVID code was compiled with preprocessor flag -DSMALL_QUEUE_SIZE=3\n"), std::string::npos);
   size_t lines = 0;
   for (char ch : out) lines += (ch == '\n');
   EXPECT_EQ(lines, 9u) << out;
}
