/*
 * Builds and retires the process-wide state that all set-up objects share: the SIGPIPE
 * disposition, the main thread's ID, the global lock and the list of live instances. Counters
 * decide which object is the first to build something and which is the last to retire it. A
 * CompleteSetupSystem does its work through its members, which are constructed before its
 * constructor body and destroyed after its destructor body, so the global lock is valid in both.
 * The remaining functions report memory use and build settings.
 */
#include "corvid/system/SetupSystem.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <new>
#include <thread>
#include <unistd.h>

#include "corvid/support/ByteOrder.h"
#include "corvid/support/Mutex.h"
#include "corvid/util/AbstractObjectRecycler.h"
#include "corvid/util/SysLog.h"
#include "corvid/util/TimeUtilityFunctions.h"

namespace corvid
{

namespace
{
// Process-wide set-up state, shared by every instance. Construction and destruction of set-up objects happen on one
// thread at a time; the atomics let any thread read.
int32 _programNetworkSetupCount = 0; // the network set-ups of a program (the first ignores SIGPIPE)
// Zero means that no main thread is recorded and no global lock is published.
std::atomic<int32> _threadSetupCount{0};
std::thread::id _mainThreadID;
CompleteSetupSystem* _activeCSS = nullptr;
std::atomic<bool> _mainReflectServerCatchSignals{false};

// The global lock lives in storage of its own, so that it outlives whichever instance published it: the first
// instance builds it, the last one retires it.
alignas(Mutex) unsigned char _globalLockStorage[sizeof(Mutex)];
} // namespace

TimeSetupSystem::TimeSetupSystem()
{
   InitClockFrequency();
}

NetworkSetupSystem::NetworkSetupSystem(ProcessRole role) : _role(role)
{
   // A guest stops at the role test, so it is neither counted nor able to touch the signal. The
   // count is compared before it is raised, so the program set-up that finds 0 installs the
   // disposition.
   if ((role == ProcessRole::Program) && (_programNetworkSetupCount++ == 0))
   {
      struct sigaction sa;
      memset(&sa, 0, sizeof(sa));
      sa.sa_handler = SIG_IGN;
      sigemptyset(&sa.sa_mask);
      if (sigaction(SIGPIPE, &sa, nullptr) != 0) CORVID_CRASH("NetworkSetupSystem:  Could not ignore SIGPIPE signal!");
   }
}

NetworkSetupSystem::~NetworkSetupSystem()
{
   if (_role == ProcessRole::Program) _programNetworkSetupCount--; // SIGPIPE stays ignored
}

ThreadSetupSystem::ThreadSetupSystem(bool singleThreadOnly)
{
   // Only the first object's singleThreadOnly takes effect; while one lives, the argument of a
   // later one is ignored.
   if (_threadSetupCount.load() == 0)
   {
      _mainThreadID = std::this_thread::get_id();
      _corvidSingleThreadOnly.store(singleThreadOnly);
      _corvidLock.store(new (_globalLockStorage) Mutex); // disabled when single-threaded
   }
   _threadSetupCount++;
}

ThreadSetupSystem::~ThreadSetupSystem()
{
   if (--_threadSetupCount == 0)
   {
      // The pointer is withdrawn before the mutex is destroyed, so nobody can fetch the address of
      // a dead lock. A later first instance builds a new one in the same storage.
      Mutex* lock = _corvidLock.exchange(nullptr);
      if (lock) lock->~Mutex();
   }
}

SanitySetupSystem::SanitySetupSystem()
{
   CheckByteSwapRoutines();
}

CompleteSetupSystem::CompleteSetupSystem(bool singleThreadOnly, ProcessRole role)
    : _network(role), _threads(singleThreadOnly), _prevInstance(_activeCSS),
      _initialMemoryUsage(GetProcessMemoryUsage())
{
   // _prevInstance has already taken the former head, so this pushes the instance onto a linked
   // list: after A and then B, the head is B and B's _prevInstance is A.
   _activeCSS = this;
}

CompleteSetupSystem::~CompleteSetupSystem()
{
   // Newest callback first; a callback that appends one has it run next.
   GenericCallbackRef callback;
   while (_cleanupCallbacks.RemoveTail(callback).IsOK())
      if (callback.IsValid()) (void)callback()->Invoke(nullptr);
   // The last callback may still be referenced here. It is let go before the flush, so that
   // whatever its release returns to the pools is emptied too.
   callback.Reset();

   {
      MutexGuard mg(GetGlobalCorvidLock());
      AbstractObjectRecycler::GlobalFlushAllCachedObjects();
   }

   if (_activeCSS == this)
      _activeCSS = _prevInstance;
   else
   {
      // Not the newest instance, so it is unlinked from the middle. With A, B and C constructed in
      // that order, destroying B finds C, whose _prevInstance is B, and sets it to A.
      for (CompleteSetupSystem* css = _activeCSS; css; css = css->_prevInstance)
      {
         if (css->_prevInstance == this)
         {
            css->_prevInstance = _prevInstance;
            break;
         }
      }
   }
}

CompleteSetupSystem* CompleteSetupSystem::GetCurrentCompleteSetupSystem()
{
   return _activeCSS;
}

bool IsCurrentThreadMainThread()
{
   // Without a live set-up object the recorded ID is unset or left over from an earlier one, so
   // there is no meaningful answer to give.
   if (_threadSetupCount.load() == 0)
      CORVID_CRASH("IsCurrentThreadMainThread() cannot be called unless there is a CompleteSetupSystem object on the "
                   "stack!");
   return std::this_thread::get_id() == _mainThreadID;
}

void SetMainReflectServerCatchSignals(bool enabled)
{
   _mainReflectServerCatchSignals.store(enabled);
}

bool GetMainReflectServerCatchSignals()
{
   return _mainReflectServerCatchSignals.load();
}

uint64 GetProcessMemoryUsage()
{
   // The second field of statm is the resident set, in pages.
   FILE* f = fopen("/proc/self/statm", "r");
   if (f == nullptr) return 0;
   // For example, 2500 resident pages of 4096 bytes give 10240000 bytes.
   unsigned long long totalPages = 0, residentPages = 0;
   const bool ok = (fscanf(f, "%llu %llu", &totalPages, &residentPages) == 2);
   fclose(f);
   const long pageSize = sysconf(_SC_PAGESIZE);
   return (ok && (pageSize > 0)) ? (static_cast<uint64>(residentPages) * static_cast<uint64>(pageSize)) : 0;
}

Queue<String> GetBuildFlags()
{
   Queue<String> flags;
   char buf[96];
   snprintf(buf, sizeof(buf), "CORVID_MAX_ASYNC_CONNECT_DELAY_MICROSECONDS=%llu",
            static_cast<unsigned long long>(~0ULL));
   (void)flags.AddTail(String(buf));
   (void)flags.AddTail(String("CORVID_64_BIT_PLATFORM"));
   (void)flags.AddTail(String("CORVID_NO_EXCEPTIONS"));
   (void)flags.AddTail(String("CORVID_ENABLE_ZLIB_ENCODING"));
   snprintf(buf, sizeof(buf), "CORVID_HASHTABLE_DEFAULT_CAPACITY=%i", 7);
   (void)flags.AddTail(String(buf));
   snprintf(buf, sizeof(buf), "SMALL_QUEUE_SIZE=%i", 3);
   (void)flags.AddTail(String(buf));
   snprintf(buf, sizeof(buf), "SMALL_CORVID_STRING_LENGTH=%i", 7);
   (void)flags.AddTail(String(buf));
   (void)flags.AddTail(String("CORVID_INCLUDE_SOURCE_LOCATION_IN_LOGTIME"));
   (void)flags.AddTail(String("CORVID_LOG_VERBOSE_SOURCE_LOCATIONS"));
   return flags;
}

void LogBuildFlags(int logLevel)
{
   // Tested before the list is built, so a level that is filtered out costs no string work.
   if (GetMaxLogLevel() < logLevel) return;
   const Queue<String> flags = GetBuildFlags();
   for (uint32 i = 0; i < flags.GetNumItems(); i++)
      LogTime(logLevel, "CORVID code was compiled with preprocessor flag -D%s\n", flags[i].Cstr());
}

void PrintBuildFlags()
{
   const Queue<String> flags = GetBuildFlags();
   for (uint32 i = 0; i < flags.GetNumItems(); i++)
      printf("CORVID code was compiled with preprocessor flag -D%s\n", flags[i].Cstr());
}

} // namespace corvid
