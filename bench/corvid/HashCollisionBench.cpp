// Keys made to share one hash beside random keys of the same length, in one run: a Hashtable<String, uint32> of
// 65 536 keys that collide under every seed (16 pieces of two 8-byte twins, 128 bytes) and of 100 000 keys of a
// solved last block (12 bytes), put and then looked up; and a flat message of 60 000 int32 fields named by such
// 12-byte keys, read back with Unflatten. Processor time of this thread, the least of three runs (one with --once,
// for builds where the colliding keys take minutes). Not Google Benchmark: one figure per kind of key is the point.
//   corvid_HashCollisionBench [--once]
#include <time.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ThreadClock.h"
#include "corvid/message/Message.h"
#include "corvid/util/Hashtable.h"
#include "support/CollidingHashKeys.h"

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

// The least time of the runs of work, in milliseconds; setup runs before each, untimed.
double LeastMs(const std::function<void()>& setup, const std::function<void()>& work)
{
   double best = 1e30;
   for (int r = 0; r < gRuns; r++)
   {
      setup();
      const double start = ThreadSeconds();
      work();
      const double ms = (ThreadSeconds() - start) * 1e3;
      if (ms < best) best = ms;
   }
   return best;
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
   return 0;
}
