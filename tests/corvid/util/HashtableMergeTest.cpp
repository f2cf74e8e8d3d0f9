// A merge or copy of a table defends itself as it goes: keys of one hash from a keyed table, or keys that share a
// bucket only at the capacity the destination takes for the merge, cost no chain walks, into an empty, a filled or
// a keyed table alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "corvid/util/Hashtable.h"

namespace hashtable_merge_test
{

using namespace corvid;

// 64-bit keys whose high half is the hash that places them: the part a peer chooses. The keyed hash takes all of
// the key, as a composite key's keyed hash takes every part. Key comparisons are counted.
struct PeerChosenHash
{
   static inline uint64 comparisons = 0;

   uint32 operator()(uint64 key) const { return static_cast<uint32>(key >> 32); }
   uint32 KeyedHash(uint64 key) const { return PODHashFunctor<uint64>().KeyedHash(key); }
   bool AreKeysEqual(uint64 a, uint64 b) const
   {
      comparisons++;
      return a == b;
   }
};

struct Watched;
using Table = Hashtable<uint64, Watched, PeerChosenHash>;

// While a merge runs, the table it fills is watched: each value copied in notes its longest chain at that moment.
const Table* gWatched = nullptr;
uint32 gLongestWhileMerging = 0;

struct Watched
{
   uint32 v = 0;

   Watched() = default;
   Watched(uint32 value) : v(value) {}
   Watched(const Watched&) = default;
   Watched(Watched&&) = default;
   Watched& operator=(Watched&&) = default;
   Watched& operator=(const Watched& rhs)
   {
      v = rhs.v;
      if (gWatched) gLongestWhileMerging = std::max(gLongestWhileMerging, gWatched->GetLongestChainLength());
      return *this;
   }
   bool operator==(const Watched& rhs) const { return v == rhs.v; }
};

constexpr uint32 N = 1024;
constexpr uint32 MAX_CHAIN = 24; // a crowded chain is 16 long; keyed chains of N keys stay far below this
constexpr uint64 OWN_KEY = (7ull << 32) | 0xFFFF;

uint64 KeyOf(uint32 hash, uint32 i)
{
   return (static_cast<uint64>(hash) << 32) | i;
}

struct Source
{
   const char* name;
   bool keyed;
   std::function<uint64(uint32)> key;
};

const Source SOURCES[] = {
    // Keys of one hash: their table turned keyed.
    {"keys of one hash", true, [](uint32 i) { return KeyOf(0xC0FFEE00u, i); }},
    // Hashes 5 + 1025 i: spread in their own table (capacity 1792), one bucket in a table of one key that grows to
    // N + 1 = 1025 slots for the merge.
    {"keys of one bucket at the merged capacity", false, [](uint32 i) { return KeyOf(5 + i * (N + 1), i); }},
};

struct Destination
{
   const char* name;
   std::vector<uint64> own; // its keys before the merge
};

std::vector<uint64> KeysOfOneHash(uint32 hash, uint32 count)
{
   std::vector<uint64> ret;
   for (uint32 i = 0; i < count; i++) ret.push_back(KeyOf(hash, i));
   return ret;
}

const Destination DESTINATIONS[] = {
    {"empty", {}},
    {"filled", {OWN_KEY}},
    {"keyed", KeysOfOneHash(0xBAD, 40)},
};

struct Merge
{
   const char* name;
   bool keepsOwnKeys;
   std::function<void(Table& dest, const Table& src)> run;
};

const Merge MERGES[] = {
    {"Put(table)", true, [](Table& d, const Table& s) { ASSERT_TRUE(d.Put(s).IsOK()); }},
    {"CopyFrom(table, false)", true, [](Table& d, const Table& s) { ASSERT_TRUE(d.CopyFrom(s, false).IsOK()); }},
    {"CopyFrom(table)", false, [](Table& d, const Table& s) { ASSERT_TRUE(d.CopyFrom(s).IsOK()); }},
    {"assignment", false, [](Table& d, const Table& s) { d = s; }},
};

TEST(HashtableMergeTest, MergesAndCopiesWalkNoCrowdedChain)
{
   for (const Source& source : SOURCES)
   {
      Table src;
      for (uint32 i = 0; i < N; i++) ASSERT_TRUE(src.Put(source.key(i), i).IsOK());
      ASSERT_EQ(src.IsHashKeyed(), source.keyed) << source.name;

      for (const Destination& dest : DESTINATIONS)
         for (const Merge& merge : MERGES)
         {
            SCOPED_TRACE(std::string(source.name) + " by " + merge.name + " into " + dest.name);
            Table t;
            for (uint64 k : dest.own) ASSERT_TRUE(t.Put(k, 0xFFFFFFFFu).IsOK());
            ASSERT_EQ(t.IsHashKeyed(), dest.own.size() > 1);

            PeerChosenHash::comparisons = 0;
            gLongestWhileMerging = 0;
            gWatched = &t;
            merge.run(t, src);
            gWatched = nullptr;
            const uint64 kept = merge.keepsOwnKeys ? dest.own.size() : 0;
            EXPECT_LE(PeerChosenHash::comparisons, 2 * (N + kept)) << "key comparisons";
            EXPECT_LE(gLongestWhileMerging, MAX_CHAIN) << "chain met while merging";
            EXPECT_LE(t.GetLongestChainLength(), MAX_CHAIN);

            // The destination's own keys first, then the source's in its order.
            std::vector<uint64> expected;
            if (merge.keepsOwnKeys) expected = dest.own;
            for (uint32 i = 0; i < N; i++) expected.push_back(source.key(i));
            std::vector<uint64> order;
            for (auto [key, value] : t) order.push_back(key);
            ASSERT_EQ(order, expected);
            for (uint32 i = 0; i < N; i++) ASSERT_EQ(t.Get(source.key(i))->v, i);
         }

      // A copy made by construction.
      PeerChosenHash::comparisons = 0;
      const Table copy(src);
      EXPECT_LE(PeerChosenHash::comparisons, 2 * N) << source.name << ", copy constructed";
      EXPECT_LE(copy.GetLongestChainLength(), MAX_CHAIN) << source.name << ", copy constructed";
      EXPECT_TRUE(copy.IsEqualTo(src, true));
   }
}

} // namespace hashtable_merge_test
