// The processor time of the calling thread, for benchmarks that time one call at a time.
#ifndef CORVID_BENCH_THREADCLOCK_H
#define CORVID_BENCH_THREADCLOCK_H

#include <time.h>

#include <functional>

inline double ThreadSeconds()
{
   timespec ts{};
   clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
   return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

/** What one read of this thread's processor clock costs, in nanoseconds (the least of five rounds of 100 000 reads):
 *  what a budget's ceiling of processor time pays for each of its reads. */
inline double ThreadClockReadNs()
{
   double ns = 1e9;
   for (int r = 0; r < 5; r++)
   {
      const double start = ThreadSeconds();
      for (int i = 0; i < 100000; i++) (void)ThreadSeconds();
      const double each = (ThreadSeconds() - start) * 1e4;
      if (each < ns) ns = each;
   }
   return ns;
}

/** The least processor time of this thread, in milliseconds, that work takes in the given number of runs; setup
 *  runs before each, untimed. */
inline double LeastThreadMs(int runs, const std::function<void()>& setup, const std::function<void()>& work)
{
   double best = 1e30;
   for (int r = 0; r < runs; r++)
   {
      setup();
      const double start = ThreadSeconds();
      work();
      const double ms = (ThreadSeconds() - start) * 1e3;
      if (ms < best) best = ms;
   }
   return best;
}

#endif
