// Keys made to share one hash beside random keys of the same length, in one run: a Hashtable<String, uint32> of
// 65 536 keys that collide under every seed (16 pieces of two 8-byte twins, 128 bytes) and of 100 000 keys of a
// solved last block (12 bytes), put and then looked up; a flat message of 60 000 int32 fields named by such 12-byte
// keys, read back with Unflatten; and 20 000 of them merged (Put of a table) into a table that holds one key. Then a
// sorted table (OrderedKeysHashtable<String, uint32>) of 20 000 random 12-byte keys put in a bad order beside the same
// keys put in sorted order. Processor time of this thread, the least of three runs (one with --once, for builds where
// the bad cases take minutes). Not Google Benchmark: one figure per kind of key or order is the point.
//   corvid_HashCollisionBench [--once]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ThreadClock.h"
#include "corvid/message/Message.h"
#include "corvid/util/OrderedHashtable.h"
#include "support/CollidingHashKeys.h"
#include "support/KeyOrders.h"

using namespace corvid;

namespace
{

std::vector<String> ToStrings(const std::vector<std::string>& keys)
{
   std::vector<String> ret;
   ret.reserve(keys.size());
   for (const std::string& k : keys) ret.push_back(String(k.c_str()));
   return ret;
}

int gRuns = 3;

double LeastMs(const std::function<void()>& setup, const std::function<void()>& work)
{
   return LeastThreadMs(gRuns, setup, work);
}

struct Figures
{
   double put;
   double lookUp;
};

Figures TableFigures(const std::vector<String>& keys)
{
   Hashtable<String, uint32> t;
   uint64 found = 0;
   Figures f;
   f.put = LeastMs([&] { t.Clear(true); },
                   [&]
                   {
                      for (uint32 i = 0; i < keys.size(); i++) (void)t.Put(keys[i], i);
                   });
   f.lookUp = LeastMs([] {},
                      [&]
                      {
                         for (const String& k : keys) found += (t.Get(k) != nullptr);
                      });
   if (found != gRuns * keys.size()) std::printf("lost keys!\n");
   return f;
}

double UnflattenMs(const std::vector<String>& names)
{
   Message m(1);
   for (uint32 i = 0; i < names.size(); i++) (void)m.AddInt32(names[i], static_cast<int32>(i));
   std::vector<uint8> bytes(m.FlattenedSize());
   m.Flatten(bytes.data());
   Message read;
   const double ms = LeastMs([&] { read.Clear(true); },
                             [&]
                             {
                                if (read.Unflatten(bytes.data(), static_cast<uint32>(bytes.size())).IsError())
                                   std::printf("unflatten failed!\n");
                             });
   if (read.GetNumNames() != names.size()) std::printf("lost fields!\n");
   std::printf("(message of %zu fields: %zu bytes)\n", names.size(), bytes.size());
   return ms;
}

double MergeMs(const std::vector<String>& keys)
{
   Hashtable<String, uint32> source, t;
   for (uint32 i = 0; i < 20000; i++) (void)source.Put(keys[i], i);
   return LeastMs(
       [&]
       {
          t.Clear(true);
          (void)t.Put(String("a key of its own"), 0);
       },
       [&] { (void)t.Put(source); });
}

// Putting the keys in the order of the indices given.
double SortedTableMs(const std::vector<String>& keys, const std::vector<uint32>& order)
{
   OrderedKeysHashtable<String, uint32> t;
   return LeastMs([&] { t.Clear(true); },
                  [&]
                  {
                     for (uint32 i : order) (void)t.Put(keys[i], i);
                  });
}

void Row(const char* what, double colliding, double random)
{
   std::printf("| %s | %.1f | %.1f | %.2f |\n", what, colliding, random, colliding / random);
   std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
   if ((argc > 1) && (strcmp(argv[1], "--once") == 0)) gRuns = 1;

   const std::vector<std::string> twins = corvid_test::TopBitTwinKeys(16);
   const std::vector<std::string> solved = corvid_test::SolvedLastBlockKeys(100000);
   const std::vector<String> twinKeys = ToStrings(twins), twinRandom = ToStrings(corvid_test::RandomKeysLike(twins));
   const std::vector<String> solvedKeys = ToStrings(solved),
                             solvedRandom = ToStrings(corvid_test::RandomKeysLike(solved));
   const std::vector<String> fieldNames(solvedKeys.begin(), solvedKeys.begin() + 60000);
   const std::vector<String> randomFieldNames(solvedRandom.begin(), solvedRandom.begin() + 60000);

   std::printf("| work | keys of one hash, ms | random keys, ms | ratio |\n|---|--:|--:|--:|\n");
   const Figures twinF = TableFigures(twinKeys), twinR = TableFigures(twinRandom);
   Row("put 65 536 keys of 128 bytes, colliding under any seed", twinF.put, twinR.put);
   Row("look up 65 536 keys of 128 bytes, colliding under any seed", twinF.lookUp, twinR.lookUp);
   const Figures solvedF = TableFigures(solvedKeys), solvedR = TableFigures(solvedRandom);
   Row("put 100 000 keys of 12 bytes, solved last block", solvedF.put, solvedR.put);
   Row("look up 100 000 keys of 12 bytes, solved last block", solvedF.lookUp, solvedR.lookUp);
   const double msgF = UnflattenMs(fieldNames), msgR = UnflattenMs(randomFieldNames);
   Row("Unflatten a message of 60 000 fields named by 12-byte keys", msgF, msgR);
   Row("merge 20 000 keys of 12 bytes (Put of a table) into a table of one key", MergeMs(solvedKeys),
       MergeMs(solvedRandom));

   // Sorted tables: keys in a bad order beside the same keys sorted (random 12-byte keys, indices by rank).
   std::vector<String> ranked(solvedRandom.begin(), solvedRandom.begin() + 20000);
   std::sort(ranked.begin(), ranked.end());
   std::printf("\n| work | bad order, ms | sorted order, ms | ratio |\n|---|--:|--:|--:|\n");
   const double sortedMs = SortedTableMs(ranked, corvid_test::SortedOrder(20000));
   Row("put 20 000 keys of 12 bytes into a sorted table, shuffled",
       SortedTableMs(ranked, corvid_test::ShuffledOrder(20000, 20000)), sortedMs);
   Row("put 20 000 keys of 12 bytes into a sorted table, largest first, then ascending",
       SortedTableMs(ranked, corvid_test::LargestFirstThenAscending(20000)), sortedMs);
   return 0;
}
