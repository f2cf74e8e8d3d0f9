// Walks over indexed block sets: odometer order, edges only, ranges as stored, wildcards, clones, and blocks that
// no address can hold.
#include <gtest/gtest.h>

#include <vector>

#include "IndexedBlockTestSupport.h"

using namespace corvid;
using namespace qorvcommon;

namespace indexed_block_iteration_test
{
using namespace qorvcommon_test;

using Addresses = std::vector<ControlPointAddress>;

// Runs one complete walk with a fresh iterator and returns its addresses in the order they came. A
// failed start is recorded, but the function still drains the iterator and returns what it got.
Addresses Walk(const IndexedBlockAddressSet& b, bool edgesOnly)
{
   ControlPointAddressSetIterator it;
   const status_t ret = edgesOnly ? b.GetEdgesOnlyIterator(it) : b.GetIterator(it);
   EXPECT_TRUE(ret.IsOK());
   // Drain stops at 10000 addresses by default, so the null check after it also fails for a block
   // whose walk is longer than that.
   Addresses out = Drain(it);
   EXPECT_EQ(it.GetNextAddress(), nullptr); // stays at the end
   return out;
}

// One block with the exact walk it should give. The vectors compare element by element, so the
// order of expected counts as much as its contents.
struct WalkCase
{
   const char* name;
   IndexedBlockAddressSet block;
   bool edgesOnly;
   Addresses expected;
};

TEST(IndexedBlockIteration, YieldsTheDocumentedSequences)
{
   using A = ControlPointAddress;
   // In a full walk the last slot moves fastest: {1-2} by {5, 7} gives (1,5), (1,7), (2,5), (2,7).
   // An edge walk lets one slot at a time leave its first value: {1-3} by {5-6} gives (1,5),
   // (2,5), (3,5), then (1,6), and leaves out (2,6) and (3,6).
   const std::vector<WalkCase> cases = {
       {"odometer", MakeBlock({{{1, 2}}, {{5, 5}, {7, 7}}}), false, {A(1, 5), A(1, 7), A(2, 5), A(2, 7)}},
       {"ranges as stored", MakeBlock({{{7, 8}, {2, 2}}}), false, {A(7), A(8), A(2)}},
       {"None once", MakeBlock({{{1, 2}}, {{32766, 32766}}}), false, {A(1, 32766), A(2, 32766)}},
       {"wildcard yields nothing", MakeBlock({{{1, 2}}, {}}), false, {}},
       {"no slots yields nothing", IndexedBlockAddressSet(), false, {}},
       {"edges only", MakeBlock({{{1, 3}}, {{5, 6}}}), true, {A(1, 5), A(2, 5), A(3, 5), A(1, 6)}},
       {"edges of a single address", MakeBlock({{{4, 4}}, {{9, 9}}}), true, {A(4, 9)}},
       {"edges with a wildcard", MakeBlock({{}, {{9, 9}}}), true, {}},
       {"category tokens", MakeBlock({{{-32758, -32757}}, {{0, 0}}}), false, {A(-32758, 0), A(-32757, 0)}},
       {"a later range from the lowest token",
        MakeBlock({{{0, 1}, {-32768, -32767}}}),
        false,
        {A(0), A(1), A(-32768), A(-32767)}},
       // A descending range yields only its first value, and only where it leads the slot and the slot starts
       // there: at the very start, or after the slot wrapped at "None".
       {"a leading descending range",
        MakeBlock({{{5, 3}, {1, 2}}, {{0, 1}}}),
        false,
        {A(5, 0), A(5, 1), A(1, 0), A(1, 1), A(2, 0), A(2, 1)}},
       {"a descending range in a later slot",
        MakeBlock({{{1, 2}}, {{5, 3}, {0, 1}}}),
        false,
        {A(1, 5), A(1, 0), A(1, 1), A(2, 0), A(2, 1)}},
       {"a slot of descending ranges only",
        MakeBlock({{{1, 3}}, {{5, 3}, {9, 7}}}),
        false,
        {A(1, 5), A(2, 9), A(3, 9)}},
       {"a descending range met again after None",
        MakeBlock({{{1, 2}}, {{5, 3}, {32765, 32767}}}),
        false,
        {A(1, 5), A(1, 32765), A(1, 32766), A(2, 5), A(2, 32765), A(2, 32766)}},
       {"a descending range not leading", MakeBlock({{{1, 2}, {9, 7}}}), false, {A(1), A(2)}},
   };
   for (const WalkCase& c : cases)
   {
      const Addresses walk = Walk(c.block, c.edgesOnly);
      EXPECT_EQ(walk, c.expected) << c.name;
      // The size bounds every walk: walks of received sets are planned and capped by it.
      if (!c.edgesOnly) EXPECT_GE(c.block.GetSize(), walk.size()) << c.name;
   }
}

TEST(IndexedBlockIteration, ClonesGoOnIndependently)
{
   // Four addresses in all. Two are drawn before the iterator is copied, which leaves (2,5) and
   // (2,7).
   const IndexedBlockAddressSet b = MakeBlock({{{1, 2}}, {{5, 5}, {7, 7}}});
   ControlPointAddressSetIterator it;
   ASSERT_TRUE(b.GetIterator(it).IsOK());
   (void)it.GetNextAddress();
   (void)it.GetNextAddress();
   ControlPointAddressSetIterator copy(it);
   const Addresses rest = {ControlPointAddress(2, 5), ControlPointAddress(2, 7)};
   // The copy is drained first. Had it shared its position with the original, the next check would
   // get an empty list.
   EXPECT_EQ(Drain(copy), rest);
   EXPECT_EQ(Drain(it), rest);

   // Six addresses, four of them on the edges: the first one, two more along slot 0 and one more
   // along slot 1. One is taken before the copy, so three remain.
   const IndexedBlockAddressSet box = MakeBlock({{{1, 3}}, {{5, 6}}}); // must outlive its walks
   ControlPointAddressSetIterator edges;
   ASSERT_TRUE(box.GetEdgesOnlyIterator(edges).IsOK());
   (void)edges.GetNextAddress();
   ControlPointAddressSetIterator edgesCopy(edges);
   EXPECT_EQ(Drain(edgesCopy).size(), 3u); // still edges only, not the 5 remaining addresses of the block
}

TEST(IndexedBlockIteration, CountsEveryAddressOfLargeBlocksAndOnlyThose)
{
   // The slots hold 10, 5 and 7 values, which makes 350 addresses, well under Drain's limit.
   const IndexedBlockAddressSet b = MakeBlock({{{0, 9}}, {{-3, -1}, {4, 5}}, {{32760, 32766}}});
   const Addresses all = Walk(b, false);
   // Ends the test on a wrong count, before front and back are read from the vector.
   ASSERT_EQ(all.size(), b.GetSize());
   for (const ControlPointAddress& a : all)
   {
      EXPECT_TRUE(b.Contains(a, false)) << a.ToString().Cstr();
      // The block has three slots, so the tokens from index 3 on must stay zero.
      for (uint32 t = 3; t < ControlPointAddress::NUM_TOKENS; t++) EXPECT_EQ(a.GetToken(t), 0);
   }
   EXPECT_EQ(all.front(), b.GetFirstAddress());
   EXPECT_EQ(all.back(), b.GetLastAddress());
   // One first address, plus the further values of each slot: 10 - 1, 5 - 1 and 7 - 1, together
   // 20.
   EXPECT_EQ(Walk(b, true).size(), 1u + 9u + 4u + 6u);
}

TEST(IndexedBlockIteration, BlocksOfMoreSlotsThanTokensYieldNothing)
{
   IndexedBlockAddressSet b;
   // Each slot holds a single value, so the product of the slot sizes would be 1. The size of 0
   // expected below can therefore come only from having more slots than an address has tokens.
   for (int i = 0; i < 12; i++) (void)b.GetSlots().AddTail(MakeSet({{1, 1}}));
   EXPECT_TRUE(Walk(b, false).empty());
   EXPECT_TRUE(Walk(b, true).empty());
   EXPECT_EQ(b.GetSize(), 0u);
}

} // namespace indexed_block_iteration_test
