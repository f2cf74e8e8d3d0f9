// Keys an outsider makes to share one hash cost a table no more key comparisons than random keys do: neither the
// table itself nor the field table of a message read back from bytes walks a long chain.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "corvid/message/Message.h"
#include "corvid/util/CalculateHashCode.h"
#include "corvid/util/Hashtable.h"
#include "support/CollidingHashKeys.h"

using namespace corvid;
using namespace corvid_test;

namespace
{

// String keys hashed as usual, with every key comparison counted.
struct CountingHashFunctor
{
   static inline uint64 comparisons = 0;

   uint32 operator()(const String& key) const { return key.HashCode(); }
   uint32 KeyedHash(const String& key) const { return HashParts::KeyedHashOf(key); }
   bool AreKeysEqual(const String& a, const String& b) const
   {
      comparisons++;
      return a == b;
   }
};

using CountingTable = Hashtable<String, uint32, CountingHashFunctor>;

struct CollidingKeys
{
   const char* name;
   std::function<std::vector<std::string>()> make;
   std::vector<uint32> seeds; // seeds under which every key has one hash
};

const CollidingKeys COLLIDING_KEYS[] = {
    {"solved last block", [] { return SolvedLastBlockKeys(4096); }, {0}},
    {"top-bit twin pieces", [] { return TopBitTwinKeys(12); }, {0, 1, 0xDEADBEEF, 0xFFFFFFFF}},
};

// Random keys spread over a table of n keys so that no chain comes near this; a chain of one hash grows to n.
constexpr uint32 MAX_CHAIN = 24;

} // namespace

TEST(HashtableCollisionTest, KeysOfOneHashCostFewComparisons)
{
   for (const CollidingKeys& c : COLLIDING_KEYS)
   {
      SCOPED_TRACE(c.name);
      const std::vector<std::string> keys = c.make();
      const uint32 n = static_cast<uint32>(keys.size());
      for (const uint32 seed : c.seeds)
         for (const std::string& k : keys)
            ASSERT_EQ(CalculateHashCode(k.data(), (uint32)k.size(), seed),
                      CalculateHashCode(keys[0].data(), (uint32)keys[0].size(), seed))
                << "the fixture's keys must collide";

      CountingTable t;
      CountingHashFunctor::comparisons = 0;
      for (uint32 i = 0; i < n; i++) ASSERT_TRUE(t.Put(String(keys[i].data(), (uint32)keys[i].size()), i).IsOK());
      EXPECT_LE(CountingHashFunctor::comparisons, 2u * n) << "put";
      EXPECT_LE(t.GetLongestChainLength(), MAX_CHAIN);

      CountingHashFunctor::comparisons = 0;
      for (uint32 i = 0; i < n; i++)
      {
         const uint32* v = t.Get(String(keys[i].data(), (uint32)keys[i].size()));
         ASSERT_NE(v, nullptr);
         ASSERT_EQ(*v, i);
      }
      EXPECT_LE(CountingHashFunctor::comparisons, 2u * n) << "look-up";

      // Iteration keeps insertion order; removal and a copy into a table of another capacity stay shallow too.
      uint32 expect = 0;
      for (auto [key, value] : t) ASSERT_EQ(value, expect++);
      for (uint32 i = 0; i < n; i += 2) ASSERT_TRUE(t.Remove(String(keys[i].data(), (uint32)keys[i].size())).IsOK());
      CountingTable copy;
      ASSERT_TRUE(copy.CopyFrom(t).IsOK());
      EXPECT_LE(copy.GetLongestChainLength(), MAX_CHAIN);
      CountingHashFunctor::comparisons = 0;
      for (uint32 i = 0; i < n; i++)
         ASSERT_EQ(copy.ContainsKey(String(keys[i].data(), (uint32)keys[i].size())), (i % 2) == 1);
      EXPECT_LE(CountingHashFunctor::comparisons, 2u * n) << "look-up in the copy";
   }
}

TEST(HashtableCollisionTest, MessageReadBackWithFieldsOfOneHashStaysShallow)
{
   for (const CollidingKeys& c : COLLIDING_KEYS)
   {
      SCOPED_TRACE(c.name);
      const std::vector<std::string> keys = c.make();
      const uint32 n = static_cast<uint32>(keys.size());
      Message sent(1234);
      for (uint32 i = 0; i < n; i++)
         ASSERT_TRUE(sent.AddInt32(String(keys[i].data(), (uint32)keys[i].size()), (int32)i).IsOK());

      std::vector<uint8> bytes(sent.FlattenedSize());
      sent.Flatten(bytes.data());
      Message read;
      ASSERT_TRUE(read.Unflatten(bytes.data(), (uint32)bytes.size()).IsOK());
      EXPECT_LE(read.GetLongestFieldChainLength(), MAX_CHAIN);
      ASSERT_EQ(read.GetNumNames(), n);
      for (uint32 i = 0; i < n; i++)
      {
         int32 v = -1;
         ASSERT_TRUE(read.FindInt32(String(keys[i].data(), (uint32)keys[i].size()), v).IsOK());
         ASSERT_EQ(v, (int32)i);
      }
   }
}

// The switch to the keyed hash happens inside a put, under an iterator, and between tables that place one key
// differently; none of it may change an answer.
TEST(HashtableCollisionTest, SwitchToTheKeyedHashChangesNoAnswer)
{
   for (const CollidingKeys& c : COLLIDING_KEYS)
   {
      SCOPED_TRACE(c.name);
      const std::vector<std::string> all = c.make();
      std::vector<String> keys;
      for (uint32 i = 0; i < 40; i++) keys.push_back(String(all[i].data(), (uint32)all[i].size()));

      // An iterator standing on an entry, and a pointer to its value, across the put that switches the hash.
      CountingTable keyed;
      for (uint32 i = 0; i < 10; i++) ASSERT_TRUE(keyed.Put(keys[i], i).IsOK());
      ASSERT_TRUE(keyed.EnsureSize(64).IsOK());
      CountingTable::IteratorType it = keyed.GetIterator();
      for (uint32 i = 0; i < 3; i++) it++;
      const uint32* third = keyed.Get(keys[3]);
      for (uint32 i = 10; i < 40; i++) ASSERT_TRUE(keyed.Put(keys[i], i).IsOK());
      ASSERT_TRUE(keyed.IsHashKeyed()) << "the fixture must crowd a chain";
      EXPECT_EQ(keyed.Get(keys[3]), third);
      for (uint32 expect = 3; expect < 40; expect++, it++)
      {
         ASSERT_TRUE(it.HasCurrent());
         ASSERT_EQ(it.CurrentValue(), expect);
      }
      EXPECT_FALSE(it.HasCurrent());
      EXPECT_EQ(keyed.GetEntry(keys[5])->GetHash(), keys[5].HashCode()); // the functor's hash, as ever

      // The same entries in a table that never crowded; every operation between the two answers alike.
      for (uint32 i = 15; i < 40; i++) ASSERT_TRUE(keyed.Remove(keys[i]).IsOK());
      CountingTable plain;
      for (uint32 i = 0; i < 15; i++) ASSERT_TRUE(plain.Put(keys[i], i).IsOK());
      ASSERT_FALSE(plain.IsHashKeyed());
      EXPECT_TRUE(keyed.IsEqualTo(plain, true));
      EXPECT_TRUE(plain.IsEqualTo(keyed, true));

      CountingTable copyOfKeyed, mixed(plain);
      ASSERT_TRUE(copyOfKeyed.CopyFrom(keyed).IsOK());
      EXPECT_TRUE(copyOfKeyed.IsEqualTo(plain, true));
      ASSERT_TRUE(mixed.Put(keys[39], 39).IsOK());
      ASSERT_TRUE(mixed.Put(keyed).IsOK()); // present keys take the values in place
      EXPECT_EQ(mixed.GetNumItems(), 16u);
      EXPECT_EQ(*mixed.GetLastKey(), keys[39]);

      ASSERT_TRUE(keyed.MoveToTable(keys[2], plain).IsOK()); // present there: the value in place
      EXPECT_FALSE(keyed.ContainsKey(keys[2]));
      EXPECT_EQ(plain.GetNumItems(), 15u);
      EXPECT_EQ(mixed.Remove(keyed), 14u);
      EXPECT_EQ(mixed.GetNumItems(), 2u);
      EXPECT_TRUE(mixed.ContainsKey(keys[2]));
      EXPECT_TRUE(mixed.ContainsKey(keys[39]));

      keyed.SortEntriesByValue(CompareFunctor<uint32>(), nullptr);
      for (uint32 i = 0; i < 15; i++)
         if (i != 2) ASSERT_EQ(*keyed.Get(keys[i]), i);
   }
}
