// Tables kept sorted cost O(log n) comparisons a put or a moved value, in whatever order the keys come: shuffled,
// reversed, or crafted so that every new key lands deep inside the order; and they keep the order they always kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/HashtableTestSupport.h"
#include "support/KeyOrders.h"

namespace hashtable_order_cost_test
{

using namespace corvid;
using namespace corvid_test;

// Orders numbers, counting every comparison.
struct CountingCompare
{
   static inline uint64 comparisons = 0;

   int Compare(const uint32& a, const uint32& b, void*) const
   {
      comparisons++;
      return (a < b) ? -1 : ((b < a) ? 1 : 0);
   }
};

using KeysTable = OrderedKeysHashtable<uint32, uint32, CountingCompare>;
using ValuesTable = OrderedValuesHashtable<uint32, uint32, CountingCompare>;
using Entries = std::vector<std::pair<uint32, uint32>>;

constexpr uint32 N = 4096;
const uint64 MAX_COMPARISONS = MaxSortedPutComparisons(N);

template <typename TableType>
Entries EntriesOf(const TableType& t)
{
   Entries ret;
   for (auto [key, value] : t) ret.emplace_back(key, value);
   return ret;
}

// Where a replaced value takes its entry in a sorted order: nowhere when it still fits between its neighbours; else
// towards the head behind its equals, or towards the tail before them.
void ModelReplace(Entries& order, uint32 key, uint32 value)
{
   const auto at = std::find_if(order.begin(), order.end(), [key](const auto& e) { return e.first == key; });
   const size_t i = (size_t)(at - order.begin());
   const bool towardsHead = (i > 0) && (order[i - 1].second > value);
   const bool towardsTail = !towardsHead && (i + 1 < order.size()) && (order[i + 1].second < value);
   order.erase(at);
   if (!towardsHead && !towardsTail)
      order.insert(order.begin() + (ptrdiff_t)i, {key, value});
   else
   {
      const auto byValue = [](const std::pair<uint32, uint32>& a, const std::pair<uint32, uint32>& b)
      { return a.second < b.second; };
      const std::pair<uint32, uint32> e{key, value};
      const auto place = towardsHead ? std::upper_bound(order.begin(), order.end(), e, byValue)
                                     : std::lower_bound(order.begin(), order.end(), e, byValue);
      order.insert(place, e);
   }
}

TEST(HashtableOrderCostTest, SortedPutsCostLogarithmicComparisonsInAnyOrder)
{
   for (const NamedKeyOrder& o : KEY_ORDERS)
   {
      SCOPED_TRACE(o.name);
      const std::vector<uint32> keys = o.make(N);

      KeysTable byKey;
      CountingCompare::comparisons = 0;
      for (uint32 i = 0; i < N; i++) ASSERT_TRUE(byKey.Put(keys[i], i).IsOK());
      EXPECT_LE(CountingCompare::comparisons, MAX_COMPARISONS) << "keys";
      Entries expected;
      for (uint32 i = 0; i < N; i++) expected.emplace_back(keys[i], i);
      std::sort(expected.begin(), expected.end());
      ASSERT_EQ(EntriesOf(byKey), expected);

      // By value, eight keys to each value: equal values stay in the order they were put.
      ValuesTable byValue;
      CountingCompare::comparisons = 0;
      for (uint32 i = 0; i < N; i++) ASSERT_TRUE(byValue.Put(i, keys[i] / 8).IsOK());
      EXPECT_LE(CountingCompare::comparisons, MAX_COMPARISONS) << "values";
      expected.clear();
      for (uint32 i = 0; i < N; i++) expected.emplace_back(i, keys[i] / 8);
      std::stable_sort(expected.begin(), expected.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
      ASSERT_EQ(EntriesOf(byValue), expected);

      // Every value replaced, in the order's sequence, by a value drawn at random: each entry moves far.
      std::mt19937 rng(N);
      CountingCompare::comparisons = 0;
      for (uint32 i = 0; i < N; i++)
      {
         const uint32 value = rng() % (N / 8);
         ASSERT_TRUE(byValue.Put(keys[i], value).IsOK());
         ModelReplace(expected, keys[i], value);
      }
      EXPECT_LE(CountingCompare::comparisons, MAX_COMPARISONS) << "replaced values";
      ASSERT_EQ(EntriesOf(byValue), expected);
   }
}

// Long sorted orders through every operation that changes them (their search trees follow), against a model.
TEST(HashtableOrderCostTest, LongSortedOrdersMatchAModelThroughEveryChange)
{
   std::mt19937 rng(17);
   ValuesTable t, other;
   Entries model, otherModel;
   auto put = [&](ValuesTable& table, Entries& m, uint32 key, uint32 value)
   {
      const bool present = std::any_of(m.begin(), m.end(), [key](const auto& e) { return e.first == key; });
      ASSERT_TRUE(table.Put(key, value).IsOK());
      if (present) return ModelReplace(m, key, value);
      const auto byValue = [](const std::pair<uint32, uint32>& a, const std::pair<uint32, uint32>& b)
      { return a.second < b.second; };
      m.insert(std::upper_bound(m.begin(), m.end(), std::pair<uint32, uint32>{key, value}, byValue), {key, value});
   };
   for (uint32 step = 0; step < 6000; step++)
   {
      const uint32 roll = rng() % 100, key = rng() % 1500, value = rng() % 200;
      if (roll < 55)
         ASSERT_NO_FATAL_FAILURE(put(t, model, key, value));
      else if (roll < 80)
      {
         const bool present = std::any_of(model.begin(), model.end(), [key](const auto& e) { return e.first == key; });
         ASSERT_EQ(t.Remove(key).IsOK(), present);
         std::erase_if(model, [key](const auto& e) { return e.first == key; });
      }
      else if (roll < 85)
      {
         ASSERT_EQ(t.RemoveFirstEntry().IsOK(), !model.empty());
         if (!model.empty()) model.erase(model.begin());
      }
      else if (roll < 90)
      {
         ASSERT_EQ(t.RemoveLastEntry().IsOK(), !model.empty());
         if (!model.empty()) model.pop_back();
      }
      else if (roll < 94)
         ASSERT_NO_FATAL_FAILURE(put(other, otherModel, key, value));
      else if (roll < 96)
      {
         t.SwapContents(other);
         std::swap(model, otherModel);
      }
      else if (roll < 97)
      {
         const ValuesTable copy(t);
         t = copy;
      }
      else if (roll < 98)
         t.SortEntriesByValue(CountingCompare()); // sorted already: a stable sort keeps it
      else if (roll < 99)
         ASSERT_TRUE(t.EnsureSize(t.GetNumAllocatedItemSlots() + 1 + rng() % 64).IsOK());
      else
      {
         t.Clear((rng() % 2) != 0);
         model.clear();
      }
      ASSERT_EQ(EntriesOf(t), model) << "step " << step;
   }
   ASSERT_EQ(EntriesOf(other), otherModel);
}

// An iterator standing on an entry whose new value moves it through a long order shows it, then goes on from where
// it stood, as in a short order.
TEST(HashtableOrderCostTest, IteratorOnAnEntryMovedThroughALongOrder)
{
   OrderedValuesHashtable<uint32, uint32> t;
   for (uint32 k = 0; k < 100; k++) ASSERT_TRUE(t.Put(k, 10 * k).IsOK());
   std::vector<uint32> walked;
   for (HashtableIterator<uint32, uint32> it(t); it.HasCurrent(); it++)
   {
      walked.push_back(it.CurrentKey());
      if (it.CurrentKey() == 40) ASSERT_TRUE(t.Put(40u, 705).IsOK()); // to between 70 and 71
      if (it.CurrentKey() == 90) ASSERT_TRUE(t.Put(90u, 5).IsOK());   // to between 0 and 1
   }
   std::vector<uint32> expected;
   for (uint32 k = 0; k <= 40; k++) expected.push_back(k);
   for (uint32 k = 41; k <= 70; k++) expected.push_back(k);
   expected.push_back(40);
   for (uint32 k = 71; k < 100; k++) expected.push_back(k);
   EXPECT_EQ(walked, expected);
   EXPECT_EQ(KeysOf(t)[1], 90u);
}

} // namespace hashtable_order_cost_test
