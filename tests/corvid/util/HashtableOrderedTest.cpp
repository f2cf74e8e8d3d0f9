// Tables kept sorted by key or value, and the stable sort of any table's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/HashtableTestSupport.h"

using namespace corvid;
using namespace corvid_test;

using Keys = std::vector<uint32>;

namespace
{
/** Orders by the tens digit only, so that many values compare equal. */
struct TensCompare
{
   int Compare(const uint32& a, const uint32& b, void*) const { return (int)(a / 10) - (int)(b / 10); }
};
} // namespace

TEST(OrderedHashtableTest, ValuesIterateInOrderEqualValuesInPutOrder)
{
   OrderedValuesHashtable<uint32, int> t;
   const int values[] = {3, 1, 2, 1};
   for (uint32 k = 0; k < 4; k++) ASSERT_TRUE(t.Put(k, values[k]).IsOK());
   EXPECT_EQ(ValuesOf(t), std::vector<int>({1, 1, 2, 3}));
   EXPECT_EQ(KeysOf(t), Keys({1, 3, 2, 0}));
   EXPECT_EQ(KeysOf(t, ITERATE_BACKWARDS), Keys({0, 2, 3, 1}));
}

TEST(OrderedHashtableTest, ReplacedValueMovesTheShortestWayPastNoEqual)
{
   // Keys 0..5 with values 10, 20, 20, 30, 30, 40.
   auto make = []
   {
      OrderedValuesHashtable<uint32, int> t;
      const int values[] = {10, 20, 20, 30, 30, 40};
      for (uint32 k = 0; k < 6; k++) EXPECT_TRUE(t.Put(k, values[k]).IsOK());
      return t;
   };
   struct Case
   {
      uint32 key;
      int value;
      Keys expected;
   };
   const Case cases[] = {
       {3, 30, {0, 1, 2, 3, 4, 5}}, // equal to its neighbours: stays
       {4, 20, {0, 1, 2, 4, 3, 5}}, // smaller: behind the last entry not greater
       {1, 30, {0, 2, 1, 3, 4, 5}}, // larger: before the first entry not less
       {5, 5, {5, 0, 1, 2, 3, 4}},  // smallest: to the front
       {0, 99, {1, 2, 3, 4, 5, 0}}, // largest: to the back
       {2, 25, {0, 1, 2, 3, 4, 5}},
   };
   for (const Case& c : cases)
   {
      auto t = make();
      ASSERT_TRUE(t.Put(c.key, c.value).IsOK());
      EXPECT_EQ(KeysOf(t), c.expected) << c.key << " -> " << c.value;
   }

   // An iterator standing on the entry that moves keeps showing it, then goes on from its old place.
   auto t = make();
   Keys walked;
   for (HashtableIterator<uint32, int> it(t); it.HasCurrent(); it++)
   {
      walked.push_back(it.CurrentKey());
      if (it.CurrentKey() == 1)
      {
         EXPECT_TRUE(t.Put(1u, 35).IsOK());
      }
   }
   EXPECT_EQ(walked, Keys({0, 1, 2, 3, 4, 1, 5}));
}

TEST(OrderedHashtableTest, KeysStaySortedThroughGrowthAndCopy)
{
   OrderedKeysHashtable<uint32, int> t;
   std::mt19937 rng(7);
   Keys inserted;
   for (int i = 0; i < 300; i++)
   {
      const uint32 k = rng() % 100000;
      inserted.push_back(k);
      ASSERT_TRUE(t.Put(k, i).IsOK());
   }
   std::sort(inserted.begin(), inserted.end());
   inserted.erase(std::unique(inserted.begin(), inserted.end()), inserted.end());
   EXPECT_EQ(KeysOf(t), inserted);
   EXPECT_EQ(t.GetNumAllocatedItemSlots(), 448u);

   Hashtable<uint32, int> plain;
   for (uint32 k : {50u, 7u, 900u, 3u}) ASSERT_TRUE(plain.Put(k, 0).IsOK());
   OrderedKeysHashtable<uint32, int> copy;
   ASSERT_TRUE(copy.Put(8, 1).IsOK());
   ASSERT_TRUE(copy.CopyFrom(plain, false).IsOK());
   EXPECT_EQ(KeysOf(copy), Keys({3, 7, 8, 50, 900}));
   OrderedKeysHashtable<uint32, int> copied(copy);
   EXPECT_EQ(KeysOf(copied), Keys({3, 7, 8, 50, 900}));
   EXPECT_EQ(*copied.GetOrPut(5), 0);
   EXPECT_EQ(KeysOf(copied), Keys({3, 5, 7, 8, 50, 900}));
}

TEST(HashtableSortTest, SortIsStableAndAllocationFree)
{
   Hashtable<uint32, uint32> empty;
   empty.SortEntriesByKey();
   EXPECT_TRUE(empty.IsEmpty());

   // Many sizes, with many equal values: the order must match a stable sort of the same sequence.
   std::mt19937 rng(11);
   for (uint32 n : {1u, 2u, 3u, 7u, 8u, 9u, 100u, 1000u})
   {
      Hashtable<uint32, uint32> t;
      std::vector<std::pair<uint32, uint32>> expected;
      for (uint32 k = 0; k < n; k++)
      {
         const uint32 v = rng() % 50;
         ASSERT_TRUE(t.Put(k * 3, v).IsOK());
         expected.emplace_back(k * 3, v);
      }
      t.SortEntriesByValue(TensCompare());
      std::stable_sort(expected.begin(), expected.end(),
                       [](const auto& a, const auto& b) { return (a.second / 10) < (b.second / 10); });
      Keys expectedKeys;
      for (const auto& p : expected) expectedKeys.push_back(p.first);
      ASSERT_EQ(KeysOf(t), expectedKeys) << n;
      ASSERT_EQ(KeysOf(t, ITERATE_BACKWARDS), Keys(expectedKeys.rbegin(), expectedKeys.rend())) << n;
      for (uint32 k = 0; k < n; k++) ASSERT_NE(t.GetValue(k * 3), nullptr); // lookups untouched
   }
}

TEST(HashtableSortTest, IteratorContinuesFromItsEntryInTheNewOrder)
{
   Hashtable<Name, int> t;
   for (const char* k : {"d", "b", "e", "a", "c"}) ASSERT_TRUE(t.Put(k, 0).IsOK());
   std::vector<std::string> walked;
   for (HashtableIterator<Name, int> it(t); it.HasCurrent(); it++)
   {
      walked.push_back(it.CurrentKey().Text());
      if (walked.size() == 2) t.SortEntriesByKey(); // standing on "b"
   }
   EXPECT_EQ(walked, std::vector<std::string>({"d", "b", "c", "d", "e"}));
}
