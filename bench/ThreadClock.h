// The processor time of the calling thread, for benchmarks that time one call at a time.
#ifndef CORVID_BENCH_THREADCLOCK_H
#define CORVID_BENCH_THREADCLOCK_H

#include <time.h>

inline double ThreadSeconds()
{
   timespec ts{};
   clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
   return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

#endif
