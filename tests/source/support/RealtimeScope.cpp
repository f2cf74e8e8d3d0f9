#include "source/support/RealtimeScope.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSERIX_SANITIZER_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSERIX_SANITIZER_HOOKS 1
#endif
#ifdef TESSERIX_SANITIZER_HOOKS
// The sanitizer runtimes provide it; not every compiler ships the header that declares it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

#ifndef PR_SET_SYSCALL_USER_DISPATCH
#define PR_SET_SYSCALL_USER_DISPATCH 59
#endif
#ifndef PR_SYS_DISPATCH_OFF
#define PR_SYS_DISPATCH_OFF 0
#define PR_SYS_DISPATCH_ON 1
#endif
#ifndef SYSCALL_DISPATCH_FILTER_ALLOW
#define SYSCALL_DISPATCH_FILTER_ALLOW 0
#define SYSCALL_DISPATCH_FILTER_BLOCK 1
#endif

namespace
{

// Per thread: the selector the kernel reads at every system call, and what was seen while watching.
thread_local volatile char selector = SYSCALL_DISPATCH_FILTER_ALLOW;
thread_local bool watchingAllocations = false;
thread_local int syscallsSeen = 0;
thread_local int allocationsSeen = 0;
thread_local long firstSyscall = -1;

#if defined(__x86_64__)
// The call is counted and then made for the thread (the kernel skipped it), with blocking turned off from then on:
// the handler's own return is a system call too, and one seen call is enough to fail.
void onSystemCall(int, siginfo_t* info, void* context)
{
   selector = SYSCALL_DISPATCH_FILTER_ALLOW;
   if (syscallsSeen++ == 0) firstSyscall = info->si_syscall;
   greg_t* r = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
   r[REG_RAX] = syscall(info->si_syscall, r[REG_RDI], r[REG_RSI], r[REG_RDX], r[REG_R10], r[REG_R8], r[REG_R9]);
}
#endif

#ifdef TESSERIX_SANITIZER_HOOKS
void onAllocation(const volatile void*, size_t)
{
   if (watchingAllocations) ++allocationsSeen;
}
void onFree(const volatile void*) {}
#endif

void installOnce()
{
   static std::once_flag once;
   std::call_once(once,
                  []
                  {
#if defined(__x86_64__)
                     struct sigaction action = {};
                     action.sa_sigaction = onSystemCall;
                     action.sa_flags = SA_SIGINFO;
                     sigemptyset(&action.sa_mask);
                     sigaction(SIGSYS, &action, nullptr);
#endif
#ifdef TESSERIX_SANITIZER_HOOKS
                     __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree);
#endif
                  });
}

} // namespace

bool RealtimeScope::canWatchSystemCalls()
{
#if defined(__SANITIZE_THREAD__)
   // ThreadSanitizer holds signal handlers back until a safe point, so a blocked system call is never served.
   return false;
#elif defined(__x86_64__)
   static const bool supported = []
   {
      // Turning dispatch on and off again on a thread of its own tells whether the kernel has it.
      std::atomic<bool> ok{false};
      std::thread probe(
          [&ok]
          {
             ok = prctl(PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_ON, 0, 0, &selector) == 0;
             if (ok) prctl(PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_OFF, 0, 0, 0);
          });
      probe.join();
      return ok.load();
   }();
   return supported;
#else
   return false;
#endif
}

bool RealtimeScope::canWatchAllocations()
{
#ifdef TESSERIX_SANITIZER_HOOKS
   return true;
#else
   return false;
#endif
}

RealtimeScope::RealtimeScope()
{
   installOnce();
   const bool dispatch = canWatchSystemCalls(); // its first call starts a thread: before anything is counted
   syscallsSeen = 0;
   allocationsSeen = 0;
   firstSyscall = -1;
   watching = true;
   watchingAllocations = true;
   if (dispatch && prctl(PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_ON, 0, 0, &selector) == 0)
      selector = SYSCALL_DISPATCH_FILTER_BLOCK;
}

RealtimeScope::~RealtimeScope()
{
   stop();
}

void RealtimeScope::stop()
{
   if (!watching) return;
   selector = SYSCALL_DISPATCH_FILTER_ALLOW;
   watchingAllocations = false;
   watching = false;
   calls = syscallsSeen;
   allocated = allocationsSeen;
   firstCall = firstSyscall;
   prctl(PR_SET_SYSCALL_USER_DISPATCH, PR_SYS_DISPATCH_OFF, 0, 0, 0);
}

std::string RealtimeScope::describe() const
{
   std::string text = std::to_string(calls) + " system calls";
   if (calls > 0) text += " (the first: number " + std::to_string(firstCall) + ")";
   return text + ", " + std::to_string(allocated) + " allocations";
}
