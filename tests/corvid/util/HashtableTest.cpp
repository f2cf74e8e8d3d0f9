// Storage, placement, growth, hashing, copying and the put/get family of the hash tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/HashtableTestSupport.h"

using namespace corvid;
using namespace corvid_test;

using Keys = std::vector<uint32>;

TEST(HashtableStorageTest, PlacementFollowsTheBucketMap)
{
   ProbeTable<uint32, int, IdentityHash> t;
   EXPECT_FALSE(t.HasArray());
   EXPECT_EQ(t.GetValue(3), nullptr);
   EXPECT_FALSE(t.HasArray()); // lookups allocate nothing

   // Hash 3 finds its own slot free.
   ASSERT_TRUE(t.Put(3, 30).IsOK());
   EXPECT_EQ(t.GetNumAllocatedItemSlots(), 7u);
   EXPECT_EQ(t.SlotOf(3), 3u);
   EXPECT_EQ(t.FreeList(), Keys({0, 1, 2, 4, 5, 6}));

   // Hash 10 (bucket 3) joins the chain headed in slot 3, in the first free slot.
   ASSERT_TRUE(t.Put(10, 100).IsOK());
   EXPECT_EQ(t.SlotOf(10), 0u);
   EXPECT_EQ(t.FreeList(), Keys({1, 2, 4, 5, 6}));

   // Hash 0: slot 0 holds a member of bucket 3, so buckets 0 and 1 exchange slots.
   ASSERT_TRUE(t.Put(0, 0).IsOK());
   EXPECT_EQ(t.SlotOf(0), 1u);
   EXPECT_EQ(t.BucketSlot(0), 1u);
   EXPECT_EQ(t.BucketSlot(1), 0u);
   EXPECT_EQ(t.FreeList(), Keys({2, 4, 5, 6}));
   EXPECT_EQ(t.GetValue(1), nullptr); // bucket 1 now maps to slot 0 and reads as empty

   // Bucket 1 is empty although its slot is taken: it is remapped to the next free slot.
   ASSERT_TRUE(t.Put(1, 1).IsOK());
   EXPECT_EQ(t.SlotOf(1), 2u);
   EXPECT_EQ(t.FreeList(), Keys({4, 5, 6}));

   for (uint32 k : {3u, 10u, 0u, 1u}) EXPECT_NE(t.GetValue(k), nullptr) << k;
   EXPECT_EQ(*t.GetValue(10), 100);
   EXPECT_EQ(KeysOf(t), Keys({3, 10, 0, 1}));

   // Removing the chain head promotes its successor, which stays findable; the freed slot heads the free list.
   ASSERT_TRUE(t.Remove(3).IsOK());
   EXPECT_EQ(t.GetValue(3), nullptr);
   ASSERT_NE(t.GetValue(10), nullptr);
   EXPECT_EQ(t.BucketSlot(3), 0u);
   EXPECT_EQ(t.FreeList(), Keys({3, 4, 5, 6}));
}

TEST(HashtableStorageTest, CollidingChainIsFoundCompletely)
{
   ProbeTable<uint32, uint32, IdentityHash> t;
   ASSERT_TRUE(t.EnsureSize(50).IsOK());
   const uint32 cap = t.GetNumAllocatedItemSlots();
   ASSERT_EQ(cap, 50u);
   for (uint32 i = 0; i < 10; i++) ASSERT_TRUE(t.Put(5 + i * cap, i).IsOK());
   EXPECT_EQ(t.SlotOf(5), 5u); // the first sits at the bucket's slot
   for (uint32 i = 0; i < 10; i++) EXPECT_EQ(*t.GetValue(5 + i * cap), i);
   ASSERT_TRUE(t.Remove(5).IsOK()); // the head goes; the rest must stay reachable
   for (uint32 i = 1; i < 10; i++) EXPECT_EQ(*t.GetValue(5 + i * cap), i);
   ASSERT_TRUE(t.Remove(5 + 4 * cap).IsOK()); // a middle member goes
   for (uint32 i = 1; i < 10; i++) EXPECT_EQ(t.GetValue(5 + i * cap) != nullptr, i != 4);
}

TEST(HashtableStorageTest, GrowthDoublesAndWidensLinks)
{
   struct Step
   {
      uint32 count, capacity, linkWidth;
   };
   const Step steps[] = {{1, 7, 0},     {7, 7, 0},     {8, 14, 0},        {15, 28, 0},       {113, 224, 0},
                         {224, 224, 0}, {225, 448, 1}, {57344, 57344, 1}, {57345, 114688, 2}};
   Hashtable<uint32, uint32> t;
   EXPECT_EQ(t.GetNumAllocatedItemSlots(), 7u);
   uint32 n = 0;
   for (const Step& s : steps)
   {
      for (; n < s.count; n++) ASSERT_TRUE(t.Put(n * 7919u, n).IsOK());
      EXPECT_EQ(t.GetNumAllocatedItemSlots(), s.capacity) << s.count;
      EXPECT_EQ(t.GetLinkWidth(), s.linkWidth) << s.count;
   }
   // Everything survived the resizes, in insertion order.
   uint32 expected = 0;
   for (auto [key, value] : t)
   {
      ASSERT_EQ(value, expected);
      ASSERT_EQ(key, expected * 7919u);
      expected++;
   }
   EXPECT_EQ(expected, n);
   for (uint32 i = 0; i < n; i += 97) EXPECT_EQ(*t.GetValue(i * 7919u), i);
}

TEST(HashtableStorageTest, AllOnesHashIsStoredAsZero)
{
   ProbeTable<uint32, int, IdentityHash> t;
   ASSERT_TRUE(t.Put(0xFFFFFFFF, 1).IsOK());
   ASSERT_TRUE(t.Put(0, 2).IsOK());
   ASSERT_NE(t.GetEntry(0xFFFFFFFFu), nullptr);
   EXPECT_EQ(t.GetEntry(0xFFFFFFFFu)->GetHash(), 0u);
   EXPECT_EQ(t.SlotOf(0xFFFFFFFF), 0u); // bucket 0, which key 0 then shares as a chain member
   EXPECT_EQ(*t.GetValue(0xFFFFFFFF), 1);
   EXPECT_EQ(*t.GetValue(0), 2);
   ASSERT_TRUE(t.Remove(0xFFFFFFFF).IsOK());
   EXPECT_EQ(*t.GetValue(0), 2);
}

TEST(HashtableStorageTest, PutReplacesInPlaceAndReportsTheOldValue)
{
   Hashtable<Name, std::string> t;
   ASSERT_TRUE(t.Put("a", "1").IsOK());
   ASSERT_TRUE(t.Put("b", "2").IsOK());
   std::string old;
   bool replaced = true;
   const uint32 hash = t.ComputeHash("c");
   ASSERT_NE(t.PutAux(hash, Name("c"), std::string("3"), &old, &replaced), nullptr);
   EXPECT_FALSE(replaced);
   ASSERT_NE(t.PutAux(t.ComputeHash("a"), Name("a"), std::string("9"), &old, &replaced), nullptr);
   EXPECT_TRUE(replaced);
   EXPECT_EQ(old, "1");
   EXPECT_EQ(*t.Get("a"), "9");
   EXPECT_EQ(KeysOf(t), std::vector<Name>({"a", "b", "c"}));
}

TEST(HashtableStorageTest, PuttingItsOwnKeyOrValueIntoAFullTable)
{
   Hashtable<Name, std::string> t;
   for (const char* k : {"k0", "k1", "k2", "k3", "k4", "k5", "k6"})
      ASSERT_TRUE(t.Put(k, std::string(k) + "-value-long-enough-for-the-heap").IsOK());
   ASSERT_EQ(t.GetNumItems(), t.GetNumAllocatedItemSlots());

   // A present key (a reference into the array) is replaced in place: no growth.
   ASSERT_TRUE(t.Put(t.GetEntry("k3")->GetKey(), t.GetEntry("k5")->GetValue()).IsOK());
   EXPECT_EQ(*t.Get("k3"), "k5-value-long-enough-for-the-heap");
   EXPECT_EQ(t.GetNumAllocatedItemSlots(), 7u);

   // A new key whose value lives in the array that the put is about to reallocate.
   ASSERT_TRUE(t.Put("new", t.GetEntry("k6")->GetValue()).IsOK());
   EXPECT_EQ(t.GetNumAllocatedItemSlots(), 14u);
   EXPECT_EQ(*t.Get("new"), "k6-value-long-enough-for-the-heap");

   while (t.GetNumItems() < t.GetNumAllocatedItemSlots())
      ASSERT_TRUE(t.Put(Name(("z" + std::to_string(t.GetNumItems())).c_str()), "z").IsOK());
   ASSERT_NE(t.GetOrPut("fresh", t.GetEntry("k1")->GetValue()), nullptr);
   EXPECT_EQ(t.GetNumAllocatedItemSlots(), 28u);
   EXPECT_EQ(*t.Get("fresh"), "k1-value-long-enough-for-the-heap");
}

TEST(HashtableStorageTest, EnsureSizeAndClearKeepOrFreeTheArray)
{
   ProbeTable<uint32, int> t;
   EXPECT_TRUE(t.EnsureSize(5).IsOK());
   EXPECT_EQ(t.GetNumAllocatedItemSlots(), 7u); // never shrinks without the exact flag
   for (uint32 i = 0; i < 5; i++) ASSERT_TRUE(t.Put(i, (int)i).IsOK());
   EXPECT_TRUE(t.EnsureSize(3, true).IsOK());
   EXPECT_EQ(t.GetNumAllocatedItemSlots(), 5u); // not below the count
   EXPECT_EQ(KeysOf(t), Keys({0, 1, 2, 3, 4}));

   for (uint32 i = 5; i < 20; i++) ASSERT_TRUE(t.Put(i, (int)i).IsOK());
   EXPECT_EQ(t.GetNumAllocatedItemSlots(), 20u);
   t.Clear();
   EXPECT_TRUE(t.IsEmpty());
   EXPECT_EQ(t.GetNumAllocatedItemSlots(), 20u);
   EXPECT_TRUE(t.HasArray());
   EXPECT_EQ(t.FreeList().size(), 20u);
   ASSERT_TRUE(t.Put(7, 7).IsOK());
   EXPECT_EQ(*t.Get(7), 7);
   t.Clear(true);
   EXPECT_EQ(t.GetNumAllocatedItemSlots(), 7u);
   EXPECT_FALSE(t.HasArray());

   EXPECT_TRUE(t.EnsureSize(56).IsOK());
   EXPECT_EQ(t.GetNumAllocatedItemSlots(), 56u);
   EXPECT_FALSE(t.HasArray()); // an empty table allocates on its next insertion
   EXPECT_TRUE(t.EnsureSize(0, true).IsOK());
   EXPECT_EQ(t.GetNumAllocatedItemSlots(), 7u);
}

TEST(HashtableStorageTest, VacatedSlotsGiveBackWhatTheyHeld)
{
   auto held = std::make_shared<int>(1);
   Hashtable<uint32, std::shared_ptr<int>> t;
   for (uint32 i = 0; i < 4; i++) ASSERT_TRUE(t.Put(i, held).IsOK());
   EXPECT_EQ(held.use_count(), 5);
   ASSERT_TRUE(t.Remove(1).IsOK());
   EXPECT_EQ(held.use_count(), 4);
   EXPECT_EQ(t.RemoveWithDefault(2), held);
   EXPECT_EQ(held.use_count(), 3);
   t.Clear(); // array kept, values released
   EXPECT_EQ(held.use_count(), 1);
   ASSERT_TRUE(t.Put(9, held).IsOK());
   EXPECT_TRUE(t.PutOrRemove(9, std::shared_ptr<int>()).IsOK()); // the default value removes
   EXPECT_EQ(held.use_count(), 1);
   EXPECT_FALSE(t.ContainsKey(9));
}

TEST(HashtableStorageTest, CopiesKeepCapacityOrderAndValues)
{
   Hashtable<uint32, int> big;
   ASSERT_TRUE(big.EnsureSize(56).IsOK());
   Hashtable<uint32, int> emptyCopy(big);
   EXPECT_EQ(emptyCopy.GetNumAllocatedItemSlots(), 7u);

   for (uint32 k : {5u, 3u, 9u, 1u}) ASSERT_TRUE(big.Put(k, (int)k * 10).IsOK());
   Hashtable<uint32, int> copy(big);
   EXPECT_EQ(copy.GetNumAllocatedItemSlots(), 56u);
   EXPECT_EQ(KeysOf(copy), Keys({5, 3, 9, 1}));
   EXPECT_TRUE(copy.IsEqualTo(big, true));

   // Without clearing: shared keys take the source's values in place, new keys follow in the source's order.
   Hashtable<uint32, int> target;
   ASSERT_TRUE(target.Put(9, -1).IsOK());
   ASSERT_TRUE(target.Put(7, -7).IsOK());
   ASSERT_TRUE(target.Put(big).IsOK());
   EXPECT_EQ(KeysOf(target), Keys({9, 7, 5, 3, 1}));
   EXPECT_EQ(*target.Get(9), 90);
   EXPECT_TRUE(target.IsEqualTo(target, true));

   // Same pairs, other order: equal only when order does not count.
   Hashtable<uint32, int> reordered;
   for (uint32 k : {1u, 9u, 3u, 5u}) ASSERT_TRUE(reordered.Put(k, (int)k * 10).IsOK());
   EXPECT_TRUE(reordered.IsEqualTo(big, false));
   EXPECT_FALSE(reordered.IsEqualTo(big, true));
   ASSERT_TRUE(reordered.Put(3, 0).IsOK());
   EXPECT_FALSE(reordered.IsEqualTo(big, false));

   target = big; // assignment clears first
   EXPECT_TRUE(target.IsEqualTo(big, true));
   ASSERT_TRUE(target.CopyFrom(target).IsOK());
   EXPECT_EQ(target.GetNumItems(), 4u);
}

TEST(HashtableStorageTest, ConvenienceOperations)
{
   Hashtable<Name, int> t;
   EXPECT_EQ(t.GetFirstKey(), nullptr);
   EXPECT_EQ(t.GetLastValue(), nullptr);
   EXPECT_EQ(t.GetWithDefault("x"), 0);

   int* v = t.GetOrPut("a", 5);
   ASSERT_NE(v, nullptr);
   EXPECT_EQ(*v, 5);
   EXPECT_EQ(*t.GetOrPut("a", 6), 5); // present: left alone
   EXPECT_EQ(*t.GetOrPut("b"), 0);
   EXPECT_EQ(*t.PutAndGet("b", 7), 7);
   EXPECT_EQ(*t.PutAndGet("c"), 0);
   EXPECT_EQ(t.GetFirstKey()->Text(), "a");
   EXPECT_EQ(t.GetLastKey()->Text(), "c");
   EXPECT_EQ(*t.GetFirstValue(), 5);
   EXPECT_TRUE(t.HasItems());

   int out = -1;
   EXPECT_EQ(t.Get("zz", out), B_DATA_NOT_FOUND);
   EXPECT_EQ(out, -1);
   EXPECT_TRUE(t.Get("b", out).IsOK());
   EXPECT_EQ(out, 7);

   EXPECT_TRUE(t.PutOrRemove("zz", 0).IsOK()); // default value on an absent key: nothing to do, no error
   EXPECT_TRUE(t.PutOrRemove("d", 4).IsOK());
   EXPECT_EQ(t.GetWithDefault("d"), 4);

   // A moved table takes the contents; the source is left empty and usable.
   Hashtable<Name, int> moved(std::move(t));
   EXPECT_EQ(moved.GetNumItems(), 4u);
   EXPECT_TRUE(t.IsEmpty());
   ASSERT_TRUE(t.Put("again", 1).IsOK());
}

TEST(HashtableHashFunctorTest, DefaultFunctorsHashByContentWhereKeysAreTexts)
{
   // C strings: by characters, so the same text at another address is the same key.
   char buf1[] = "alpha", buf2[] = "alpha";
   Hashtable<const char*, int> cs;
   ASSERT_TRUE(cs.Put(buf1, 1).IsOK());
   ASSERT_NE(cs.Get(buf2), nullptr);
   EXPECT_EQ(cs.ComputeHash("alpha"), CalculateHashCode("alpha", 5));

   // Pointers key by identity by default; MethodHashFunctor<T*> keys by the pointed-to object.
   Name a("same"), b("same");
   Hashtable<const Name*, int> byAddress;
   ASSERT_TRUE(byAddress.Put(&a, 1).IsOK());
   EXPECT_EQ(byAddress.Get(&b), nullptr);
   Hashtable<const Name*, int, MethodHashFunctor<const Name*>> byContent;
   ASSERT_TRUE(byContent.Put(&a, 1).IsOK());
   EXPECT_NE(byContent.Get(&b), nullptr);
   EXPECT_EQ(byContent.Get(nullptr), nullptr);

   // Class keys use HashCode(); 0.0 and -0.0 are one key.
   EXPECT_EQ((Hashtable<Name, int>::ComputeHash(a)), a.HashCode());
   Hashtable<double, int> d;
   ASSERT_TRUE(d.Put(0.0, 1).IsOK());
   EXPECT_NE(d.Get(-0.0), nullptr);

   Hashtable<std::thread::id, int> threads;
   ASSERT_TRUE(threads.Put(std::this_thread::get_id(), 1).IsOK());
   EXPECT_TRUE(threads.ContainsKey(std::this_thread::get_id()));
}

TEST(HashtableHashFunctorTest, VoidValuedTableIsASet)
{
   Hashtable<uint32, Void> set;
   for (uint32 k : {3u, 1u, 3u, 2u}) ASSERT_TRUE(set.Put(k, Void()).IsOK());
   EXPECT_EQ(KeysOf(set), Keys({3, 1, 2}));
   EXPECT_NE(set.PutAndGet(8), nullptr);
   EXPECT_TRUE(set.ContainsKey(8));
}
