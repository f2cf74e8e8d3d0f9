// Index range sets made to share one HashCode() (its weighted sum of range words) stay shallow as table keys, and
// their HashCode() outside a table stays the weighted sum.
#include <gtest/gtest.h>

#include "corvid/util/Hashtable.h"
#include "qorvcommon/sets/IndexRangeSet.h"

using namespace corvid;
using namespace qorvcommon;

TEST(IndexRangeSetTableKeyTest, SetsOfOneWeightedSumStayShallowInATable)
{
   // [2k, 30000] then [10000 - k, 30000]: first words 2k + 2 (10000 - k) = 20000 whatever k.
   Hashtable<IndexRangeSet, int> table;
   for (int16 k = 0; k < 5000; k++)
   {
      IndexRangeSet s(static_cast<int16>(2 * k), 30000);
      ASSERT_TRUE(s.AddRange(IndexRange(static_cast<int16>(10000 - k), 30000)).IsOK());
      ASSERT_EQ(s.HashCode(), 20000u + (3u * 30000u << 16));
      ASSERT_TRUE(table.Put(s, k).IsOK());
   }
   EXPECT_LE(table.GetLongestChainLength(), 24u);
   IndexRangeSet probe(2 * 1234, 30000);
   ASSERT_TRUE(probe.AddRange(IndexRange(10000 - 1234, 30000)).IsOK());
   ASSERT_NE(table.Get(probe), nullptr);
   EXPECT_EQ(*table.Get(probe), 1234);
}
