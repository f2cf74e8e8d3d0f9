// A process that calls exit() while threads of the libraries are busy, as a host leaving on a fatal error does with
// the plug-in loaded: static destructors then run under those threads, which must find everything they use alive.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "corvid/system/SetupSystem.h"

namespace corvid_test
{

/** Threads of its own that run `work` over and over, and an exit() with `status` once all of them are at it, with the
 *  library set up as a live instance holds it. For the statement of an EXPECT_EXIT, whose child then must end with that
 *  status and a quiet standard error. */
[[noreturn]] inline void ExitWhileThreadsRun(const std::function<void()>& work, int status, int numThreads = 3)
{
   // Never destroyed: an instance the host did not delete holds its set-up until the process is gone.
   new corvid::CompleteSetupSystem(false, corvid::ProcessRole::Guest);
   std::atomic<int> running{0};
   for (int i = 0; i < numThreads; i++)
      std::thread(
          [&]
          {
             work(); // once before counting in: what it builds on first use is built before the exit
             running++;
             for (;;) work();
          })
          .detach();
   while (running.load() < numThreads) std::this_thread::yield();
   // A few ms more, so that each thread holds and hands back objects while the exit tears the statics down.
   std::this_thread::sleep_for(std::chrono::milliseconds(3));
   std::exit(status);
}

} // namespace corvid_test
