// Indexed block sets: containment of addresses, slot-wise intersection and union, matching against pattern blocks
// (for blocks and for single addresses), reduction to the first address, checksum, hash code and the range orders.
#include <gtest/gtest.h>

#include <vector>

#include "IndexedBlockTestSupport.h"
#include "corvid/util/Hashtable.h"

using namespace corvid;
using namespace qorvcommon;
using namespace qorvcommon_test;

namespace
{

TEST(IndexedBlockContains, ChecksEachSlotAndTheWildcardRule)
{
   // Slot 0 holds 1, 2, 3 and 7, and slot 1 holds 5 and 6.
   const IndexedBlockAddressSet b = MakeBlock({{{1, 3}, {7, 7}}, {{5, 6}}});
   struct Case
   {
      ControlPointAddress a;
      bool in;
   };
   // (7,6,99) is inside because a token beyond the block's two slots is not checked. (4,5) falls
   // into the gap between 3 and 7 of slot 0, and (3,7) fails in slot 1 alone.
   const std::vector<Case> cases = {
       {ControlPointAddress(1, 5), true},  {ControlPointAddress(7, 6, 99), true}, {ControlPointAddress(4, 5), false},
       {ControlPointAddress(3, 7), false}, {ControlPointAddress(0, 5), false},
   };
   for (const Case& c : cases) EXPECT_EQ(b.Contains(c.a, false), c.in) << c.a.ToString().Cstr();

   // The second argument of Contains decides whether an empty slot accepts any token. It does not
   // relax the other slots: (2,9) still fails in slot 0.
   const IndexedBlockAddressSet wild = MakeBlock({{{1, 1}}, {}});
   EXPECT_FALSE(wild.Contains(ControlPointAddress(1, 9), false));
   EXPECT_TRUE(wild.Contains(ControlPointAddress(1, 9), true));
   EXPECT_FALSE(wild.Contains(ControlPointAddress(2, 9), true));

   // Without slots nothing can refuse the address, so it counts as contained, although a walk over
   // such a block yields nothing.
   EXPECT_TRUE(IndexedBlockAddressSet().Contains(ControlPointAddress(4, 4), false));
   IndexedBlockAddressSet nine;
   // One slot more than an address has tokens. Each range would accept the token 1, so the refusal
   // comes from the slot count alone.
   for (int i = 0; i < 9; i++) (void)nine.GetSlots().AddTail(MakeSet({{0, 100}}));
   EXPECT_FALSE(nine.Contains(ControlPointAddress(1, 1, 1, 1, 1, 1, 1, 1), true));
}

TEST(IndexedBlockAlgebra, IntersectAndUnifySlotBySlot)
{
   IndexedBlockAddressSet a = MakeBlock({{{1, 4}}, {}});
   // With true, an empty slot acts as a wildcard and takes over the other's ranges: slot 1 becomes
   // 7. With false, as in the next case, it stays empty. Slot 0 is cut to 3 to 4 both times.
   ASSERT_TRUE(a.Intersect(MakeBlock({{{3, 9}}, {{7, 7}}}), true).IsOK());
   EXPECT_EQ(a, MakeBlock({{{3, 4}}, {{7, 7}}}));

   a = MakeBlock({{{1, 4}}, {}});
   ASSERT_TRUE(a.Intersect(MakeBlock({{{3, 9}}, {{7, 7}}}), false).IsOK());
   EXPECT_EQ(a, MakeBlock({{{3, 4}}, {}}));

   a = MakeBlock({{{1, 4}}, {{2, 2}}, {{5, 5}}});
   ASSERT_TRUE(a.Intersect(MakeBlock({{{2, 2}}}), true).IsOK());
   EXPECT_EQ(a, MakeBlock({{{2, 2}}, {{2, 2}}, {{5, 5}}})); // slots beyond the other's count stay
   // An operand without slots leaves the count at three.
   ASSERT_TRUE(a.Intersect(IndexedBlockAddressSet(), false).IsOK());
   EXPECT_EQ(a.GetNumSlots(), 3u);

   IndexedBlockAddressSet u = MakeBlock({{}, {{7, 7}}});
   // A block with an empty slot holds no address, so the union is the other block as a whole. The
   // 7 of slot 1 does not survive.
   ASSERT_TRUE(u.Unify(MakeBlock({{{2, 2}}, {{5, 5}}})).IsOK());
   EXPECT_EQ(u, MakeBlock({{{2, 2}}, {{5, 5}}}));
   u = MakeBlock({{{1, 1}}, {{5, 5}}});
   ASSERT_TRUE(u.Unify(MakeBlock({{{2, 2}}, {{6, 6}}})).IsOK());
   EXPECT_EQ(u, MakeBlock({{{1, 2}}, {{5, 6}}}));
   // (1,6) was in neither operand: they held just (1,5) and (2,6), but the slots are joined one by
   // one.
   EXPECT_TRUE(u.Contains(ControlPointAddress(1, 6), false)); // the union of blocks may hold more
   const IndexedBlockAddressSet before = u;
   ASSERT_TRUE(u.Unify(MakeBlock({{{9, 9}}, {}})).IsOK()); // an empty other changes nothing
   EXPECT_EQ(u, before);
   // The longer operand raises the slot count from two to three.
   ASSERT_TRUE(u.Unify(MakeBlock({{{9, 9}}, {{9, 9}}, {{4, 4}}})).IsOK());
   EXPECT_EQ(u.GetNumSlots(), 3u);
}

struct MatchCase
{
   const char* name;
   IndexedBlockAddressSet block;
   std::vector<IndexedBlockAddressSet> patterns;
   bool containment;
   // How many leading slots must equal the pattern's slots exactly. The slots after them are
   // tested by overlap or, with containment set, by lying inside.
   uint32 numEqual;
   bool expected;
};

TEST(IndexedBlockMatchesRanges, OverlapAndContainmentAgainstPatterns)
{
   const int16 none = INDEX_NONE_VALUE;
   // An empty slot of the block passes containment, since it has no value that could stick out,
   // and fails overlap, since it has none to share. An empty slot of the pattern accepts whatever
   // the block has there. In "leading slots must be equal" 1-2 and 1-3 do overlap, but numEqual is
   // 1, so slot 0 has to be identical.
   const std::vector<MatchCase> cases = {
       {"no patterns", MakeBlock({{{1, 3}}}), {}, false, 0, false},
       {"pattern without slots", MakeBlock({{{1, 3}}}), {IndexedBlockAddressSet()}, false, 1, true},
       {"numEqual above the slot count", MakeBlock({{{1, 3}}}), {IndexedBlockAddressSet()}, false, 2, false},
       {"overlap touching", MakeBlock({{{1, 3}}}), {MakeBlock({{{3, 9}}})}, false, 0, true},
       {"overlap disjoint", MakeBlock({{{1, 3}}}), {MakeBlock({{{4, 9}}})}, false, 0, false},
       {"None in the block never overlaps", MakeBlock({{{none, none}}}), {MakeBlock({{{0, none}}})}, false, 0, false},
       {"None in the pattern never overlaps", MakeBlock({{{1, none}}}), {MakeBlock({{{none, none}}})}, false, 0, false},
       {"overlap found on a later range",
        MakeBlock({{{1, 2}, {8, 9}}}),
        {MakeBlock({{{4, 5}, {9, 12}}})},
        false,
        0,
        true},
       {"containment inside", MakeBlock({{{2, 3}}}), {MakeBlock({{{1, 5}}})}, true, 0, true},
       {"containment sticking out", MakeBlock({{{2, 6}}}), {MakeBlock({{{1, 5}}})}, true, 0, false},
       {"empty slot passes containment", MakeBlock({{}}), {MakeBlock({{{1, 5}}})}, true, 0, true},
       {"empty slot fails overlap", MakeBlock({{}}), {MakeBlock({{{1, 5}}})}, false, 0, false},
       {"wildcard pattern slot passes", MakeBlock({{{1, 1}}, {{40, 50}}}), {MakeBlock({{{1, 1}}, {}})}, false, 0, true},
       {"longer pattern skipped", MakeBlock({{{1, 1}}}), {MakeBlock({{{1, 1}}, {}})}, false, 0, false},
       {"leading slots must be equal",
        MakeBlock({{{1, 2}}, {{3, 3}}}),
        {MakeBlock({{{1, 3}}, {{3, 3}}})},
        false,
        1,
        false},
       {"leading slots equal", MakeBlock({{{1, 2}}, {{3, 3}}}), {MakeBlock({{{1, 2}}, {{0, 9}}})}, true, 1, true},
       {"any of several patterns",
        MakeBlock({{{5, 5}}}),
        {MakeBlock({{{1, 1}}}), MakeBlock({{{4, 6}}})},
        true,
        0,
        true},
   };
   for (const MatchCase& c : cases)
   {
      Queue<IndexedBlockAddressSet> patterns;
      for (const IndexedBlockAddressSet& p : c.patterns) (void)patterns.AddTail(p);
      EXPECT_EQ(c.block.MatchesRanges(patterns, c.containment, c.numEqual), c.expected) << c.name;
   }
}

TEST(IndexedBlockMatchesRanges, AddressesAgainstPatterns)
{
   // The pattern filled in below reads: exactly 10, then any value, then 3 to 5.
   Queue<IndexedBlockAddressSet> patterns;
   (void)patterns.AddTail(MakeBlock({{{10, 10}}, {}, {{3, 5}}}));
   const ControlPointAddress a(10, 77, 4);
   EXPECT_TRUE(a.MatchesRanges(patterns, 3, 0));
   // Slot 0 of the pattern is the single value 10, which is what equality with one token requires.
   EXPECT_TRUE(a.MatchesRanges(patterns, 3, 1));
   EXPECT_FALSE(a.MatchesRanges(patterns, 3, 2)); // slot 1 is not the single value 77
   EXPECT_FALSE(a.MatchesRanges(patterns, 2, 0)); // the pattern has more slots than counted tokens
   EXPECT_FALSE(a.MatchesRanges(patterns, 2, 3)); // numEqual above numTokens
   // Token 2 is 6, just above the range 3 to 5.
   EXPECT_FALSE(ControlPointAddress(10, 77, 6).MatchesRanges(patterns, 3, 0));
   EXPECT_TRUE(a.MatchesRanges(patterns, 200, 0)); // counts beyond the eight tokens read no further
   EXPECT_FALSE(a.MatchesRanges(Queue<IndexedBlockAddressSet>(), 3, 0));
}

TEST(IndexedBlockReduce, KeepsTheFirstValueOfEachSlot)
{
   IndexedBlockAddressSet b = MakeBlock({{{1, 3}, {7, 9}}, {}, {{-5, 2}}});
   // Taken before the call, because the reduction changes the block in place.
   const ControlPointAddress first = b.GetFirstAddress();
   b.ReduceToFirstAddress();
   // The empty slot stays a wildcard and is not given a value, and -5 to 2 keeps its negative
   // start.
   EXPECT_EQ(b, MakeBlock({{{1, 1}}, {}, {{-5, -5}}}));
   EXPECT_EQ(b.GetFirstAddress(), first);
}

TEST(IndexedBlockHashing, ChecksumAndHashCodeAsDocumented)
{
   // A fixed base on which the checksum builds, so an empty block does not sum to zero. The hash
   // code has no such base.
   EXPECT_EQ(IndexedBlockAddressSet().CalculateChecksum(), 0x63736935u);
   EXPECT_EQ(IndexedBlockAddressSet().HashCode(), 0u);
   // A range counts as one 32-bit word with its last value in the upper half and its first in the
   // lower, so {2, 3} further down is 0x00030002.
   EXPECT_EQ(MakeBlock({{{1, 1}}}).HashCode(), 0x00010001u);
   const IndexedBlockAddressSet ab = MakeBlock({{{1, 1}}, {{2, 2}}}), ba = MakeBlock({{{2, 2}}, {{1, 1}}});
   EXPECT_NE(ab.HashCode(), ba.HashCode());
   // The word of slot 1 is doubled: 0x00010001 + 0x00040004 = 0x00050005. The weight is what makes
   // the slot order show in the hash.
   EXPECT_EQ(ab.HashCode(), 0x00010001u + 2 * 0x00020002u);
   EXPECT_EQ(ab.CalculateChecksum(), ba.CalculateChecksum()); // order does not matter to the sum
   EXPECT_EQ(ab.CalculateChecksum(), 0x63736935u + 0x00010001u + 0x00020002u);
   // Ranges later in a slot weigh more in the hash; an empty slot adds nothing.
   EXPECT_EQ(MakeBlock({{{1, 1}, {2, 3}}, {}}).HashCode(), 0x00010001u + 2 * 0x00030002u);

   // Usable as a hash-table key: equal sets find each other, the slot order tells them apart.
   Hashtable<IndexedBlockAddressSet, int> table;
   ASSERT_TRUE(table.Put(ab, 1).IsOK());
   ASSERT_TRUE(table.Put(ba, 2).IsOK());
   // The key is built anew here, so the entry is found by value and not by identity.
   EXPECT_EQ(table.GetWithDefault(MakeBlock({{{1, 1}}, {{2, 2}}})), 1);
   EXPECT_EQ(table.GetWithDefault(MakeBlock({{{2, 2}}, {{1, 1}}})), 2);
}

TEST(IndexRangeOrders, RangeSetsAndRangesSortAsDocumented)
{
   const IndexRangeSetsCompareFunctor sets;
   // The number of ranges decides first: one range sorts before two, although it starts at 5 and
   // the other at 0.
   EXPECT_LT(sets.Compare(MakeSet({{5, 9}}), MakeSet({{0, 0}, {2, 2}}), nullptr), 0);
   EXPECT_LT(sets.Compare(MakeSet({{1, 3}}), MakeSet({{1, 4}}), nullptr), 0);
   // The first value outranks the last: 2 against 1 decides, although 3 is below 4.
   EXPECT_GT(sets.Compare(MakeSet({{2, 3}}), MakeSet({{1, 4}}), nullptr), 0);
   EXPECT_EQ(sets.Compare(MakeSet({}), MakeSet({}), nullptr), 0);

   Queue<IndexRange> ranges;
   // The casts give the list elements one common type, without which the loop would not compile.
   for (int16 f : {static_cast<int16>(3), INDEX_ZERO_VALUE, static_cast<int16>(-5), static_cast<int16>(0)})
      (void)ranges.AddTail(IndexRange(f, f));
   ranges.Sort(RangeCompareFunctor());
   // Guards the four index accesses that follow.
   ASSERT_EQ(ranges.GetNumItems(), 4u);
   EXPECT_EQ(ranges[0].first, -5);
   // INDEX_ZERO_VALUE has its own place in this order, after the negative tokens and directly
   // before 0.
   EXPECT_EQ(ranges[1].first, INDEX_ZERO_VALUE);
   EXPECT_EQ(ranges[2].first, 0);
   EXPECT_EQ(ranges[3].first, 3);
}

} // namespace
