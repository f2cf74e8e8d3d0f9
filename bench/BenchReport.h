// Shared by the benchmark programs: a console reporter that also keeps every run's time per iteration and
// counters by name, so that a program can end with a table of ratios against its peer libraries. With
// --benchmark_repetitions=N the least CPU time of the N runs counts.
#ifndef CORVID_BENCH_BENCHREPORT_H
#define CORVID_BENCH_BENCHREPORT_H

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace corvid_bench
{

class RecordingReporter : public benchmark::ConsoleReporter
{
public:
   /** With realTime the real (or manual) time counts rather than the CPU time: for runs that wait on others. */
   explicit RecordingReporter(bool realTime = false)
       : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular), _realTime(realTime)
   {
   }

   void ReportRuns(const std::vector<Run>& runs) override
   {
      for (const Run& r : runs)
      {
         if ((r.run_type != Run::RT_Iteration) || (r.error_occurred)) continue;
         // The least of the repetitions: the figure least disturbed by other work on the machine. Runs are
         // named as registered ("work/library", plus "/argument"), without suffixes such as "/manual_time".
         const std::string name = r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
         const double t = _realTime ? r.GetAdjustedRealTime() : r.GetAdjustedCPUTime();
         const auto it = _times.find(name);
         if ((it == _times.end()) || (t < it->second)) _times[name] = t;
         for (const auto& [key, counter] : r.counters) _counters[name + "#" + key] = counter.value;
      }
      ConsoleReporter::ReportRuns(runs);
   }

   /** Time per iteration of the named run (in the run's time unit), NaN when it did not run. */
   double Time(const std::string& name) const
   {
      const auto it = _times.find(name);
      return (it == _times.end()) ? NAN : it->second;
   }

   /** A counter of the named run, NaN when absent. */
   double Counter(const std::string& name, const std::string& key) const
   {
      const auto it = _counters.find(name + "#" + key);
      return (it == _counters.end()) ? NAN : it->second;
   }

   /** Time of ours over time of the peer: below 1 means ours is faster. */
   double Ratio(const std::string& ours, const std::string& peer) const { return Time(ours) / Time(peer); }

private:
   bool _realTime;
   std::map<std::string, double> _times;
   std::map<std::string, double> _counters;
};

/** Prints a number in a column, or "-" when it is not known. */
inline void PrintCell(double v, const char* format = " %10.2f")
{
   if (std::isnan(v))
      printf(" %10s", "-");
   else
      printf(format, v);
}

/** Runs the registered benchmarks with the recording reporter; false when the arguments were not understood. */
inline bool RunAll(int argc, char** argv, RecordingReporter& reporter)
{
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
   benchmark::RunSpecifiedBenchmarks(&reporter);
   benchmark::Shutdown();
   return true;
}

/** A pair of benchmarks doing the same work: ours and the peer's, registered under "<work>/<ours>" and
 *  "<work>/<peer>". */
struct Pair
{
   std::string work;
   void (*ours)(benchmark::State&);
   void (*peer)(benchmark::State&);
};

/** Registers every pair (ours first) in the given time unit. */
inline void RegisterPairs(const std::vector<Pair>& pairs, const char* ourName, const char* peerName,
                          benchmark::TimeUnit unit = benchmark::kNanosecond)
{
   for (const Pair& p : pairs)
   {
      benchmark::RegisterBenchmark((p.work + "/" + ourName).c_str(), p.ours)->Unit(unit);
      benchmark::RegisterBenchmark((p.work + "/" + peerName).c_str(), p.peer)->Unit(unit);
   }
}

/** Prints each pair's times and the ratio ours / peer. */
inline void PrintPairRatios(const RecordingReporter& r, const std::vector<Pair>& pairs, const char* ourName,
                            const char* peerName, const char* unitName = "ns")
{
   printf("\n%s time / %s time (below 1: %s faster), times in %s\n", ourName, peerName, ourName, unitName);
   printf("%-28s %12s %12s %8s\n", "work", ourName, peerName, "ratio");
   for (const Pair& p : pairs)
   {
      const double a = r.Time(p.work + "/" + ourName), b = r.Time(p.work + "/" + peerName);
      printf("%-28s", p.work.c_str());
      PrintCell(a, " %12.1f");
      PrintCell(b, " %12.1f");
      PrintCell(a / b, " %8.2f");
      printf("\n");
   }
}

} // namespace corvid_bench

#endif
