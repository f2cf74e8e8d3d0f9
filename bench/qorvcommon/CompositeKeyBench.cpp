// Keys of several parts made as a peer makes them, beside random keys of the same kind, in one run: 4096 discovery
// replies whose source ports and serial numbers are solved for one hash, and 28 672 system locations whose port keys
// are spaced by the last capacity of their table, each put and then looked up; and command entries of 60 000
// references read back from their flat archive with the references in a bad order, beside the same in sorted order.
// Processor time of this thread, the least of three runs (one with --once, for builds where the bad cases take
// minutes).
//   qorvcommon_CompositeKeyBench [--once]
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "ThreadClock.h"
#include "corvid/util/Hashtable.h"
#include "qorvcommon/cues/CommandEntry.h"
#include "qorvcommon/glue/CoreDiscoveryManagerSession.h"
#include "qorvcommon/util/IPAddressAndPortKey.h"
#include "support/KeyOrders.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

using RawDiscoveryKey = CoreDiscoveryManagerSession::RawDiscoveryKey;

int gRuns = 3;

double LeastMs(const std::function<void()>& setup, const std::function<void()>& work)
{
   return LeastThreadMs(gRuns, setup, work);
}

// Putting every key, then looking each up.
template <typename KeyType>
double PutAndLookUpMs(const std::vector<KeyType>& keys)
{
   Hashtable<KeyType, uint32> t;
   uint64 found = 0;
   const double ms = LeastMs([&] { t.Clear(true); },
                             [&]
                             {
                                for (uint32 i = 0; i < keys.size(); i++) (void)t.Put(keys[i], i);
                                for (const KeyType& k : keys) found += (t.Get(k) != nullptr);
                             });
   if (found != gRuns * keys.size()) std::printf("lost keys!\n");
   return ms;
}

// A command entry's archive of references named in the order of the indices given, read back from its flat form.
double ReadBackMs(const std::vector<uint32>& order)
{
   MessageRef refs = GetMessageFromPool();
   char name[32];
   for (uint32 i : order)
   {
      snprintf(name, sizeof(name), "subcue_%05u", static_cast<unsigned>(i));
      (void)refs()->AddInt32(name, static_cast<int32>(i));
   }
   Message archive;
   (void)archive.AddMessage("ce_ref", refs);
   std::vector<uint8> bytes(archive.FlattenedSize());
   archive.Flatten(bytes.data());
   CommandEntry e;
   const double ms = LeastMs([] {},
                             [&]
                             {
                                Message stored;
                                (void)stored.Unflatten(bytes.data(), static_cast<uint32>(bytes.size()));
                                (void)e.SetFromArchive(stored);
                             });
   if (e.GetReferences().GetNumItems() != order.size()) std::printf("lost references!\n");
   return ms;
}

void Row(const char* what, double hostile, double ordinary)
{
   std::printf("| %s | %.1f | %.1f | %.2f |\n", what, hostile, ordinary, hostile / ordinary);
   std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
   if ((argc > 1) && (strcmp(argv[1], "--once") == 0)) gRuns = 1;
   std::mt19937 rng(4096);
   const IPAddress host(0x0000FFFFC0A80117ULL, 0, 3);
   const IPAddressAndPort group(IPAddress(0xbeadcededeedfeedULL, 0xff12000000000000ULL, 2), 36000);

   std::printf("| work | made by a peer, ms | random, ms | ratio |\n|---|--:|--:|--:|\n");
   std::vector<RawDiscoveryKey> solved, randomReplies;
   for (uint32 p = 1; p <= 4096; p++)
   {
      solved.emplace_back(group, IPAddressAndPort(host, static_cast<uint16>(p)), 0x600DF00Du - 3 * p);
      randomReplies.emplace_back(group, IPAddressAndPort(host, static_cast<uint16>(rng())), rng());
   }
   Row("4096 discovery replies, source ports and serial numbers solved for one hash", PutAndLookUpMs(solved),
       PutAndLookUpMs(randomReplies));

   std::vector<IPAddressAndPortKey> spaced, randomKeys;
   for (uint32 i = 0; i < 28672; i++)
   {
      spaced.emplace_back(host, i * 28672u);
      randomKeys.emplace_back(host, rng());
   }
   Row("28 672 system locations, port keys spaced by the table's last capacity", PutAndLookUpMs(spaced),
       PutAndLookUpMs(randomKeys));

   std::printf("\n| work | bad order, ms | sorted order, ms | ratio |\n|---|--:|--:|--:|\n");
   const double sortedMs = ReadBackMs(corvid_test::SortedOrder(60000));
   Row("read back a command entry of 60 000 references, shuffled", ReadBackMs(corvid_test::ShuffledOrder(60000, 6)),
       sortedMs);
   Row("read back a command entry of 60 000 references, largest first, then ascending",
       ReadBackMs(corvid_test::LargestFirstThenAscending(60000)), sortedMs);
   return 0;
}
