// Times Hashtable against std::unordered_map for insertion, lookup, removal and iteration of uint32 keys, and
// prints the time ratios (Hashtable / unordered_map: below 1 means Hashtable is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "corvid/util/Hashtable.h"

using namespace corvid;

namespace
{

using CorvidTable = Hashtable<uint32, uint32>;
using StdTable = std::unordered_map<uint32, uint32>;

/** Distinct pseudo-random keys, the same for every run of a size. */
const std::vector<uint32>& KeysFor(uint32 n)
{
   // Map nodes stay put when others are added, so a reference handed out for one size remains
   // valid after another size is requested.
   static std::map<uint32, std::vector<uint32>> cache;
   std::vector<uint32>& keys = cache[n];
   if (keys.empty())
   {
      // Seeding with n gives a size the same draws in each run, while different sizes get
      // different sequences.
      std::mt19937 rng(n);
      std::vector<uint32> all;
      // Drawing twice as many keys as needed leaves room for dropping repeats. For n = 1000000,
      // two million draws from 2^32 values should hold only some hundreds of duplicates, so far
      // more than n distinct keys remain for the copy below.
      all.reserve(n * 2);
      while (all.size() < n * 2) all.push_back(rng());
      // std::unique drops adjacent repeats only, so the keys must be sorted first.
      std::sort(all.begin(), all.end());
      all.erase(std::unique(all.begin(), all.end()), all.end());
      // Without this shuffle the table would get the n smallest keys in ascending order.
      std::shuffle(all.begin(), all.end(), rng);
      keys.assign(all.begin(), all.begin() + n);
   }
   return keys;
}

// The Insert, Find and Erase overloads hide the differences between the two tables, so that each
// benchmark template is written once.
void Insert(CorvidTable& t, uint32 k, uint32 v)
{
   (void)t.Put(k, v);
}
void Insert(StdTable& t, uint32 k, uint32 v)
{
   t.insert_or_assign(k, v);
}
const uint32* Find(const CorvidTable& t, uint32 k)
{
   return t.Get(k);
}
const uint32* Find(const StdTable& t, uint32 k)
{
   auto it = t.find(k);
   // Gives the address of the stored value, which stays valid until that key is erased, or null
   // for an absent key, to match the pointer from the other overload.
   return (it == t.end()) ? nullptr : &it->second;
}
void Erase(CorvidTable& t, uint32 k)
{
   (void)t.Remove(k);
}
void Erase(StdTable& t, uint32 k)
{
   t.erase(k);
}

template <typename TableType>
void Fill(TableType& t, const std::vector<uint32>& keys)
{
   // The value is the position of the key. Nothing is reserved beforehand, so a table grows as it
   // is filled.
   for (uint32 i = 0; i < keys.size(); i++) Insert(t, keys[i], i);
}

template <typename TableType>
void BM_Insert(benchmark::State& state)
{
   const auto& keys = KeysFor((uint32)state.range(0));
   for (auto _ : state)
   {
      // The table lives inside the loop body, so its construction, growth and destruction are all
      // part of the measured time.
      TableType t;
      Fill(t, keys);
      benchmark::DoNotOptimize(t);
   }
   state.SetItemsProcessed(state.iterations() * (int64_t)keys.size());
}

template <typename TableType>
void BM_Lookup(benchmark::State& state)
{
   const auto& keys = KeysFor((uint32)state.range(0));
   TableType t;
   Fill(t, keys);
   std::vector<uint32> order(keys);
   // The fixed seed gives both tables the same lookup order, which differs from the order of
   // insertion.
   std::shuffle(order.begin(), order.end(), std::mt19937(1));
   for (auto _ : state)
   {
      uint64 sum = 0;
      // The dereference relies on order being a permutation of the keys that Fill has put in.
      for (uint32 k : order) sum += *Find(t, k);
      benchmark::DoNotOptimize(sum);
   }
   state.SetItemsProcessed(state.iterations() * (int64_t)keys.size());
}

template <typename TableType>
void BM_Remove(benchmark::State& state)
{
   const auto& keys = KeysFor((uint32)state.range(0));
   std::vector<uint32> order(keys);
   std::shuffle(order.begin(), order.end(), std::mt19937(2));
   for (auto _ : state)
   {
      state.PauseTiming();
      // The table is on the heap so that it can be destroyed while the timer is paused. A local
      // one would be destroyed at the end of the body, after timing has resumed.
      auto* t = new TableType;
      Fill(*t, keys);
      state.ResumeTiming();
      for (uint32 k : order) Erase(*t, k);
      benchmark::DoNotOptimize(*t);
      state.PauseTiming();
      delete t;
      state.ResumeTiming();
   }
   state.SetItemsProcessed(state.iterations() * (int64_t)keys.size());
}

template <typename TableType>
void BM_Iterate(benchmark::State& state)
{
   const auto& keys = KeysFor((uint32)state.range(0));
   TableType t;
   Fill(t, keys);
   for (auto _ : state)
   {
      uint64 sum = 0;
      // The sum does not depend on the order of iteration, so both tables arrive at the same
      // value.
      for (const auto& [key, value] : t) sum += key ^ value;
      benchmark::DoNotOptimize(sum);
   }
   state.SetItemsProcessed(state.iterations() * (int64_t)keys.size());
}

/** Console output as usual, plus the real time per iteration of every run, by name. */
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
   // Colour is used on a terminal only, which keeps escape codes out of redirected output.
   RecordingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

   void ReportRuns(const std::vector<Run>& runs) override
   {
      // Aggregates such as mean and median are skipped. Repetitions of a benchmark share a name,
      // so the last one is kept.
      for (const Run& r : runs)
         if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
      ConsoleReporter::ReportRuns(runs);
   }
   std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
   // The position in ops selects the function in corvidFns and stdFns, so the three arrays must
   // keep the same order.
   const char* ops[] = {"insert", "lookup", "remove", "iterate"};
   // The column headings of the final table repeat these sizes as text and must be changed with
   // them.
   const int64_t sizes[] = {1000, 1000000};
   using Fn = void (*)(benchmark::State&);
   const Fn corvidFns[] = {BM_Insert<CorvidTable>, BM_Lookup<CorvidTable>, BM_Remove<CorvidTable>,
                           BM_Iterate<CorvidTable>};
   const Fn stdFns[] = {BM_Insert<StdTable>, BM_Lookup<StdTable>, BM_Remove<StdTable>, BM_Iterate<StdTable>};
   char name[64];
   for (int i = 0; i < 4; i++)
   {
      for (int64_t n : sizes)
      {
         snprintf(name, sizeof(name), "%s/Hashtable", ops[i]);
         // Arg(n) appends the size to the name, as in insert/Hashtable/1000, which is the key
         // rebuilt for the final table.
         benchmark::RegisterBenchmark(name, corvidFns[i])->Arg(n)->Unit(benchmark::kMicrosecond);
         snprintf(name, sizeof(name), "%s/unordered_map", ops[i]);
         benchmark::RegisterBenchmark(name, stdFns[i])->Arg(n)->Unit(benchmark::kMicrosecond);
      }
   }

   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
   RecordingReporter reporter;
   benchmark::RunSpecifiedBenchmarks(&reporter);
   benchmark::Shutdown();

   printf("\nHashtable time / unordered_map time (below 1: Hashtable faster)\n");
   printf("%-10s %12s %12s\n", "operation", "1000", "1000000");
   for (const char* op : ops)
   {
      printf("%-10s", op);
      for (int64_t n : sizes)
      {
         snprintf(name, sizeof(name), "%s/Hashtable/%lld", op, (long long)n);
         const auto a = reporter.times.find(name);
         snprintf(name, sizeof(name), "%s/unordered_map/%lld", op, (long long)n);
         const auto b = reporter.times.find(name);
         // A benchmark filter can leave either run out, and a zero time cannot be divided by; both
         // print a dash. Times of 30 and 40 print 0.75.
         if ((a == reporter.times.end()) || (b == reporter.times.end()) || (b->second <= 0))
            printf(" %12s", "-");
         else
            printf(" %12.2f", a->second / b->second);
      }
      printf("\n");
   }
   return 0;
}
