// What a look-up in a plain table costs, built against the library of any tree (bench/hashcost/run compares trees):
// 1000 random keys of 12 letters and digits in a Hashtable<String, uint32>, and 1000 random keys in a
// Hashtable<uint32, uint32>, each key looked up once a round.
//   HashLookupCost strings|integers ROUNDS   the look-ups alone, inside BenchLookUpStrings or BenchLookUpIntegers
//                                            (for callgrind's --toggle-collect: the instructions of the look-ups)
//   HashLookupCost time ROUNDS RUNS          processor time of this thread per 1000 look-ups, the least of RUNS: alone,
//                                            and while another thread looks up keys of one hash in a keyed table
//                                            (a tree whose tables have no keyed placement prints "-" for those)
// Prints one line per figure: its name, a tab, the figure.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ThreadClock.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/String.h"
#include "support/CollidingHashKeys.h"

using namespace corvid;

namespace
{

constexpr uint32 KEYS = 1000;

std::vector<String> RandomStrings()
{
   std::mt19937 rng(12);
   std::vector<String> ret;
   for (uint32 i = 0; i < KEYS; i++)
   {
      std::string s;
      for (int j = 0; j < 12; j++) s.push_back(corvid_test::colliding_detail::ALPHABET[rng() % 62]);
      ret.push_back(String(s.c_str()));
   }
   return ret;
}

std::vector<uint32> RandomIntegers()
{
   std::mt19937 rng(32);
   std::vector<uint32> ret;
   for (uint32 i = 0; i < KEYS; i++) ret.push_back(rng());
   return ret;
}

} // namespace

// Out of line and unmangled, for callgrind to collect within.
extern "C" [[gnu::noinline]] uint64 BenchLookUpStrings(const Hashtable<String, uint32>& t,
                                                       const std::vector<String>& keys, uint32 rounds)
{
   uint64 sum = 0;
   for (uint32 r = 0; r < rounds; r++)
      for (const String& k : keys) sum += *t.Get(k);
   return sum;
}

extern "C" [[gnu::noinline]] uint64 BenchLookUpIntegers(const Hashtable<uint32, uint32>& t,
                                                        const std::vector<uint32>& keys, uint32 rounds)
{
   uint64 sum = 0;
   for (uint32 r = 0; r < rounds; r++)
      for (uint32 k : keys) sum += *t.Get(k);
   return sum;
}

namespace
{

// Fills a table with keys of one hash, says so, then looks them up until told to stop; false when the tree's tables
// have no keyed placement.
template <typename TableType>
bool LookUpKeyedUntil(TableType& t, std::atomic<bool>& ready, const std::atomic<bool>& stop)
{
   if constexpr (requires { t.IsHashKeyed(); })
   {
      std::vector<String> keys;
      for (const std::string& s : corvid_test::SolvedLastBlockKeys(4096)) keys.push_back(String(s.c_str()));
      for (uint32 i = 0; i < keys.size(); i++) (void)t.Put(keys[i], i);
      const bool keyed = t.IsHashKeyed();
      ready = true;
      uint64 sum = 0;
      while (keyed && !stop.load(std::memory_order_relaxed))
         for (const String& k : keys) sum += *t.Get(k);
      return keyed && (sum != 1);
   }
   else
   {
      (void)t;
      (void)stop;
      ready = true;
      return false;
   }
}

// Microseconds of this thread per 1000 look-ups, the least of runs.
template <typename Fn>
double LeastMicrosPer1000(uint32 rounds, uint32 runs, Fn&& lookUps)
{
   double best = 1e30;
   for (uint32 r = 0; r < runs; r++)
   {
      const double start = ThreadSeconds();
      lookUps();
      const double us = (ThreadSeconds() - start) * 1e6 * KEYS / (static_cast<double>(rounds) * KEYS);
      if (us < best) best = us;
   }
   return best;
}

} // namespace

int main(int argc, char** argv)
{
   if (argc < 3) return fprintf(stderr, "usage: %s strings|integers ROUNDS | time ROUNDS RUNS\n", argv[0]), 2;
   const uint32 rounds = static_cast<uint32>(atoi(argv[2]));
   const std::vector<String> strings = RandomStrings();
   const std::vector<uint32> integers = RandomIntegers();
   Hashtable<String, uint32> stringTable;
   Hashtable<uint32, uint32> integerTable;
   for (uint32 i = 0; i < KEYS; i++)
   {
      (void)stringTable.Put(strings[i], i);
      (void)integerTable.Put(integers[i], i);
   }

   uint64 sum = 0;
   if (strcmp(argv[1], "strings") == 0)
      sum = BenchLookUpStrings(stringTable, strings, rounds);
   else if (strcmp(argv[1], "integers") == 0)
      sum = BenchLookUpIntegers(integerTable, integers, rounds);
   else if ((strcmp(argv[1], "time") == 0) && (argc > 3))
   {
      const uint32 runs = static_cast<uint32>(atoi(argv[3]));
      auto strings1000 = [&] { sum += BenchLookUpStrings(stringTable, strings, rounds); };
      auto integers1000 = [&] { sum += BenchLookUpIntegers(integerTable, integers, rounds); };
      printf("strings alone\t%.2f\n", LeastMicrosPer1000(rounds, runs, strings1000));
      printf("integers alone\t%.2f\n", LeastMicrosPer1000(rounds, runs, integers1000));

      std::atomic<bool> stop{false}, ready{false};
      bool keyed = false;
      Hashtable<String, uint32> keyedTable;
      std::thread other([&] { keyed = LookUpKeyedUntil(keyedTable, ready, stop); });
      while (!ready) std::this_thread::yield();
      const double s = LeastMicrosPer1000(rounds, runs, strings1000);
      const double n = LeastMicrosPer1000(rounds, runs, integers1000);
      stop = true;
      other.join();
      if (keyed)
         printf("strings beside a keyed table\t%.2f\nintegers beside a keyed table\t%.2f\n", s, n);
      else
         printf("strings beside a keyed table\t-\nintegers beside a keyed table\t-\n");
   }
   else
      return fprintf(stderr, "unknown mode %s\n", argv[1]), 2;
   return (sum == 0) ? 1 : 0;
}
