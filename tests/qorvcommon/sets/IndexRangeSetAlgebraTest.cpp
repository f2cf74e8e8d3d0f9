// Intersect, Unify, Subtract, joining, truncating and positions of index range sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>

#include "qorvcommon/sets/IndexRangeSetTestSupport.h"

using namespace corvid;
using namespace qorvcommon;
using qorvcommon_test::MakeSet;

namespace
{

using qorvcommon_test::NONE;
using qorvcommon_test::Z;

enum class Op
{
   Intersect,
   Unify,
   Subtract
};

// One row of the table below: b is applied to a copy of a, and the outcome must equal expected,
// order of ranges included. The name becomes part of the test name, so it has to be unique and
// made of letters, digits or underscores.
struct AlgebraCase
{
   const char* name;
   Op op;
   IndexRangeSet a;
   IndexRangeSet b;
   IndexRangeSet expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AlgebraCase; without it a failure would print the raw bytes of the row.
void PrintTo(const AlgebraCase& c, std::ostream* os)
{
   *os << c.name;
}

class IndexRangeSetAlgebra : public testing::TestWithParam<AlgebraCase>
{
};

TEST_P(IndexRangeSetAlgebra, Result)
{
   const AlgebraCase& c = GetParam();
   // The operations work in place and the parameter is const, so a copy is changed.
   IndexRangeSet s = c.a;
   status_t ret;
   switch (c.op)
   {
   case Op::Intersect:
      ret = s.Intersect(c.b);
      break;
   case Op::Unify:
      ret = s.Unify(c.b);
      break;
   case Op::Subtract:
      ret = s.Subtract(c.b);
      break;
   }
   // Success is expected in each row, also where nothing is left or nothing changes.
   EXPECT_TRUE(ret.IsOK());
   EXPECT_EQ(s, c.expected);
}

// The rows fix the special cases. An empty set on either side makes Intersect give the empty set,
// adds nothing in Unify and removes nothing in Subtract. NONE wins in Intersect but gives way to
// real ranges in Unify. Unify joins touching ranges, 0 to 2 and 3 to 5 becoming 0 to 5, and sorts,
// yet UnifyByValueTablesNothingNew keeps the old order because no value is added. Subtract can
// split: 0 to 9 without 3 to 5 leaves 0 to 2 and 6 to 9.
INSTANTIATE_TEST_SUITE_P(
    Cases, IndexRangeSetAlgebra,
    testing::Values(
        AlgebraCase{"IntersectWildcardLeft", Op::Intersect, MakeSet({}), MakeSet({{0, 5}}), MakeSet({})},
        AlgebraCase{"IntersectWildcardRight", Op::Intersect, MakeSet({{0, 5}}), MakeSet({}), MakeSet({})},
        AlgebraCase{"IntersectOverlap", Op::Intersect, MakeSet({{0, 5}}), MakeSet({{3, 9}}), MakeSet({{3, 5}})},
        AlgebraCase{"IntersectNoneLeft", Op::Intersect, MakeSet({{NONE, NONE}}), MakeSet({{0, 5}}),
                    MakeSet({{NONE, NONE}})},
        AlgebraCase{"IntersectNoneRight", Op::Intersect, MakeSet({{0, 5}}), MakeSet({{NONE, NONE}}),
                    MakeSet({{NONE, NONE}})},
        AlgebraCase{"IntersectContainedKeepsOrder", Op::Intersect, MakeSet({{5, 6}, {0, 2}}), MakeSet({{0, 9}}),
                    MakeSet({{5, 6}, {0, 2}})},
        AlgebraCase{"IntersectContainingTakesOther", Op::Intersect, MakeSet({{0, 9}}), MakeSet({{5, 5}, {2, 3}}),
                    MakeSet({{5, 5}, {2, 3}})},
        AlgebraCase{"IntersectPartial", Op::Intersect, MakeSet({{0, 3}, {8, 9}}), MakeSet({{2, 8}}),
                    MakeSet({{2, 3}, {8, 8}})},
        AlgebraCase{"IntersectDisjoint", Op::Intersect, MakeSet({{0, 3}}), MakeSet({{5, 8}}), MakeSet({})},
        AlgebraCase{"IntersectUpToTopValue", Op::Intersect, MakeSet({{32760, 32767}}),
                    MakeSet({{32765, 32767}, {0, 1}}), MakeSet({{32765, 32767}})},
        AlgebraCase{"UnifyTouching", Op::Unify, MakeSet({{0, 2}}), MakeSet({{3, 5}}), MakeSet({{0, 5}})},
        AlgebraCase{"UnifyWildcardLeft", Op::Unify, MakeSet({}), MakeSet({{4, 4}}), MakeSet({{4, 4}})},
        AlgebraCase{"UnifyWildcardRightJoinsAndSorts", Op::Unify, MakeSet({{5, 6}, {0, 3}, {4, 4}}), MakeSet({}),
                    MakeSet({{0, 6}})},
        AlgebraCase{"UnifyNoneRight", Op::Unify, MakeSet({{0, 5}}), MakeSet({{NONE, NONE}}), MakeSet({{0, 5}})},
        AlgebraCase{"UnifyNoneLeft", Op::Unify, MakeSet({{NONE, NONE}}), MakeSet({{1, 2}}), MakeSet({{1, 2}})},
        AlgebraCase{"UnifyOrdersZeroFirst", Op::Unify, MakeSet({{5, 6}, {Z, Z}}), MakeSet({{0, 3}}),
                    MakeSet({{Z, Z}, {0, 3}, {5, 6}})},
        AlgebraCase{"UnifyByValueTables", Op::Unify, MakeSet({{0, 0}, {2, 2}, {4, 4}}),
                    MakeSet({{6, 6}, {8, 8}, {1, 1}}), MakeSet({{0, 2}, {4, 4}, {6, 6}, {8, 8}})},
        AlgebraCase{"UnifyByValueTablesNothingNew", Op::Unify, MakeSet({{4, 4}, {0, 0}, {2, 2}}),
                    MakeSet({{0, 0}, {2, 2}, {4, 4}}), MakeSet({{4, 4}, {0, 0}, {2, 2}})},
        AlgebraCase{"UnifyFullRanges", Op::Unify, MakeSet({{-32768, 0}}), MakeSet({{1, 32767}}),
                    MakeSet({{-32768, 32767}})},
        AlgebraCase{"SubtractMiddle", Op::Subtract, MakeSet({{0, 9}}), MakeSet({{3, 5}}), MakeSet({{0, 2}, {6, 9}})},
        AlgebraCase{"SubtractNoneRight", Op::Subtract, MakeSet({{0, 9}}), MakeSet({{NONE, NONE}}), MakeSet({{0, 9}})},
        AlgebraCase{"SubtractNoneLeft", Op::Subtract, MakeSet({{NONE, NONE}}), MakeSet({{0, 9}}),
                    MakeSet({{NONE, NONE}})},
        AlgebraCase{"SubtractWholeRange", Op::Subtract, MakeSet({{0, 2}, {5, 6}}), MakeSet({{0, 3}}),
                    MakeSet({{5, 6}})},
        AlgebraCase{"SubtractWildcard", Op::Subtract, MakeSet({{0, 9}}), MakeSet({}), MakeSet({{0, 9}})},
        AlgebraCase{"SubtractEverything", Op::Subtract, MakeSet({{0, 9}}), MakeSet({{0, 9}}), MakeSet({})}),
    [](const testing::TestParamInfo<AlgebraCase>& info) { return info.param.name; });

// The table's tests register under the prefix Cases/, so the plain tests from here on can use the
// same suite name without mixing two fixtures.
TEST(IndexRangeSetAlgebra, ContainsAndIntersects)
{
   const IndexRangeSet twoRanges = MakeSet({{0, 2}, {3, 5}});
   EXPECT_FALSE(twoRanges.Contains(IndexRange(1, 4))); // no single range covers it
   EXPECT_TRUE(twoRanges.Contains(IndexRange(3, 5)));
   // The null range counts as contained in a set that has ranges, but not in an empty one, as the
   // next check shows.
   EXPECT_TRUE(twoRanges.Contains(_nullRange));
   EXPECT_FALSE(MakeSet({}).Contains(_nullRange));
   EXPECT_TRUE(MakeSet({{NONE, NONE}}).Contains(_nullRange));
   EXPECT_FALSE(MakeSet({{NONE, NONE}}).Contains(IndexRange(5, 5))); // the None range covers nothing
   // A None range at the front must not end the search: the real range behind it covers NONE and
   // both its neighbours.
   EXPECT_TRUE(MakeSet({{NONE, NONE}, {32760, 32767}}).Contains(IndexRange(NONE - 1, NONE + 1)));
   // The empty set is contained here, yet further down it intersects nothing; the two questions
   // treat it differently.
   EXPECT_TRUE(twoRanges.Contains(MakeSet({})));
   EXPECT_FALSE(twoRanges.Contains(MakeSet({{0, 1}, {7, 7}})));

   EXPECT_TRUE(twoRanges.Intersects(MakeSet({{5, 9}})));
   EXPECT_FALSE(twoRanges.Intersects(MakeSet({{6, 9}})));
   EXPECT_FALSE(twoRanges.Intersects(MakeSet({})));
   EXPECT_FALSE(MakeSet({{NONE, NONE}}).Intersects(MakeSet({{NONE, NONE}})));
   // Only the second range of each set meets the other, at 9, so looking at the first pair is not
   // enough.
   EXPECT_TRUE(MakeSet({{0, 1}, {8, 9}}).Intersects(MakeSet({{3, 4}, {9, 12}})));
}

// Merging sorts, joins ranges that overlap or touch, drops duplicates and moves NONE to the end
// without joining it. In the third row -5 to -3 and -2 make -5 to -2, and 1 to 5 with 4 to 9 make
// 1 to 9. The row with 32767 shows that touching is also recognised at the top of int16.
TEST(IndexRangeSetAlgebra, MergeRedundantRanges)
{
   struct Case
   {
      IndexRangeSet in, out;
   } cases[] = {
       {MakeSet({{5, 6}, {Z, Z}, {0, 3}}), MakeSet({{Z, Z}, {0, 3}, {5, 6}})},
       {MakeSet({{0, 2}, {3, 4}}), MakeSet({{0, 4}})},
       {MakeSet({{NONE, NONE}, {-5, -3}, {4, 9}, {-2, -2}, {1, 5}}), MakeSet({{-5, -2}, {1, 9}, {NONE, NONE}})},
       {MakeSet({{-3, -1}, {0, 2}}), MakeSet({{-3, 2}})},
       {MakeSet({{32767, 32767}, {0, 32766}}), MakeSet({{0, 32767}})},
       {MakeSet({{1, 1}, {1, 1}}), MakeSet({{1, 1}})},
   };
   for (Case& c : cases)
   {
      c.in.MergeRedundantRanges();
      EXPECT_EQ(c.in, c.out);
   }
}

// A value next to a range extends it, one inside changes nothing, and any other becomes a range of
// its own at its sorted place: 4 touches neither 0 to 2 nor 6 to 7 and lands between them. An
// empty set ends up holding just the new value.
TEST(IndexRangeSetAlgebra, MergeOneValue)
{
   struct Case
   {
      IndexRangeSet in;
      int value;
      IndexRangeSet out;
   } cases[] = {
       {MakeSet({{0, 2}}), 3, MakeSet({{0, 3}})},
       {MakeSet({{0, 2}}), -1, MakeSet({{-1, 2}})},
       {MakeSet({{0, 2}}), 1, MakeSet({{0, 2}})},
       {MakeSet({{0, 2}, {6, 7}}), 4, MakeSet({{0, 2}, {4, 4}, {6, 7}})},
       {MakeSet({{5, 6}}), 1, MakeSet({{1, 1}, {5, 6}})},
       {MakeSet({{5, 6}}), 10, MakeSet({{5, 6}, {10, 10}})},
       {MakeSet({}), 7, MakeSet({{7, 7}})},
       {MakeSet({{0, 32766}}), 32767, MakeSet({{0, 32767}})},
   };
   for (Case& c : cases)
   {
      EXPECT_TRUE(c.in.Merge(static_cast<int16>(c.value)).IsOK());
      EXPECT_EQ(c.in, c.out) << "value " << c.value;
   }
}

TEST(IndexRangeSetAlgebra, RangeJoining)
{
   IndexRange r(0, 2);
   EXPECT_TRUE(r.Merge(IndexRange(3, 5)).IsOK());
   EXPECT_EQ(r, IndexRange(0, 5));
   // The gap at 6 makes joining impossible. The call reports that and must leave r as it was,
   // which the next line checks.
   EXPECT_EQ(r.Merge(IndexRange(7, 9)), B_BAD_OBJECT);
   EXPECT_EQ(r, IndexRange(0, 5));
   // The cast selects the overload for a single value; 9 does not touch 5 either.
   EXPECT_EQ(r.Merge(static_cast<int16>(9)), B_BAD_OBJECT);
   EXPECT_EQ(r, IndexRange(0, 5));
   IndexRange top(32760, 32767);
   // In 16 bits 32767 + 1 is -32768, so a neighbour test done in int16 would take the two for
   // adjacent.
   EXPECT_EQ(top.Merge(static_cast<int16>(-32768)), B_BAD_OBJECT); // no wrap-around past the top
   EXPECT_EQ(top, IndexRange(32760, 32767));
}

// Truncate counts values across the ranges in their order and returns a new set. Of 6 values, 0 to
// 4 supplies five and 10 to 12 one, hence 10 to 10; a limit of 5 ends exactly on a range and
// leaves no empty one behind.
TEST(IndexRangeSetAlgebra, TruncateAndPositions)
{
   const IndexRangeSet s = MakeSet({{0, 4}, {10, 12}});
   EXPECT_EQ(s.Truncate(3), MakeSet({{0, 2}}));
   EXPECT_EQ(s.Truncate(6), MakeSet({{0, 4}, {10, 10}}));
   EXPECT_EQ(s.Truncate(5), MakeSet({{0, 4}}));
   EXPECT_EQ(s.Truncate(0), MakeSet({}));
   EXPECT_EQ(s.Truncate(100), s);
   // The full range holds 65536 values, one more than 16 bits can count, and a larger limit must
   // leave it whole.
   EXPECT_EQ(MakeSet({{-32768, 32767}}).Truncate(70000).GetNumValues(), 65536u);

   // A position is the number of values in the ranges before plus the offset in its own range: 11
   // comes after the five values of 0 to 4 and one step into 10 to 12, so 6. Values in the gap or
   // past the end give -1.
   struct Case
   {
      int value;
      int32 position;
   } cases[] = {{11, 6}, {0, 0}, {4, 4}, {10, 5}, {5, -1}, {13, -1}};
   for (const Case& c : cases) EXPECT_EQ(s.GetPositionOfValue(static_cast<int16>(c.value)), c.position) << c.value;
   EXPECT_EQ(MakeSet({}).GetPositionOfValue(0), -1);
}

TEST(IndexRangeSetAlgebra, CountsAndOrdering)
{
   EXPECT_EQ(MakeSet({}).GetNumValues(), 0u);
   EXPECT_EQ(MakeSet({{NONE, NONE}}).GetNumValues(), 1u);
   // Overlaps are counted again, 65536 + 1, so the result is not the number of distinct values.
   EXPECT_EQ(MakeSet({{-32768, 32767}, {0, 0}}).GetNumValues(), 65537u);
   // The descending range adds nothing here, which leaves the two values of 0 to 1. GetSize()
   // below adds 3 - 5 + 1 = -1 for it and arrives at 1.
   EXPECT_EQ(MakeSet({{5, 3}, {0, 1}}).GetNumValues(), 2u);
   EXPECT_EQ(MakeSet({{5, 3}, {0, 1}}).GetSize(), 1u); // a descending range counts negatively here

   // The flag turns the direction round: with true the set starting at 0 comes before the one
   // starting at 3, with false it does not.
   EXPECT_TRUE(MakeSet({{0, 1}}).CompareAux(MakeSet({{3, 4}}), true));
   EXPECT_FALSE(MakeSet({{0, 1}}).CompareAux(MakeSet({{3, 4}}), false));
   EXPECT_TRUE(MakeSet({}).CompareAux(MakeSet({{3, 4}}), false)); // empty counts as 32767
   EXPECT_FALSE(MakeSet({{3, 9}}).CompareAux(MakeSet({{3, 4}}), true));

   // The comparator's order is not the numeric one: 32767 moves to the front and NONE to the back,
   // with Z between the negative values and 0.
   IndexRangeSet sorted = MakeSet({{NONE, NONE}, {5, 5}, {Z, Z}, {32767, 32767}, {0, 0}, {-5, -5}});
   sorted.GetRanges().Sort(RangeCompareFunctor());
   EXPECT_EQ(sorted, MakeSet({{32767, 32767}, {-5, -5}, {Z, Z}, {0, 0}, {5, 5}, {NONE, NONE}}));
}

TEST(IndexRangeSetAlgebra, HashAndChecksum)
{
   EXPECT_EQ(MakeSet({}).HashCode(), 0u);
   // The value fits a sum weighted by position, with the last values in the upper half and the
   // first ones in the lower: 3 * 1 + 5 * 2 = 13 is 0x000D and 0 * 1 + 5 * 2 = 10 is 0x000A.
   // Swapping the ranges gives 11 and 5, so the order shows in the hash.
   EXPECT_EQ(MakeSet({{0, 3}, {5, 5}}).HashCode(), 0x000D000Au);
   EXPECT_EQ(MakeSet({{5, 5}, {0, 3}}).HashCode(), 0x000B0005u);
   EXPECT_NE(MakeSet({{0, 3}, {5, 5}}), MakeSet({{5, 5}, {0, 3}}));
   // Equality compares the ranges as they stand, not the values they cover.
   EXPECT_NE(MakeSet({{0, 1}, {2, 3}}), MakeSet({{0, 3}}));
   // The checksum adds the ranges without weights, each as its last value in the upper 16 bits and
   // its first in the lower.
   EXPECT_EQ(MakeSet({{0, 3}, {5, 5}}).CalculateChecksum(), 0x00030000u + 0x00050005u);
   EXPECT_EQ(MakeSet({{NONE, NONE}}).CalculateChecksum(), 0x7FFE7FFEu);
}

// Ranges that overlap unpack into the table that putting every value in turn gives: same keys, same order, each
// with the last pointer, keys that were there before included.
TEST(IndexRangeSetAlgebra, OverlappingRangesUnpackAsEveryValuePutInTurn)
{
   std::mt19937 rng(4242);
   // Only the two addresses matter: the first marks keys that were there before, the second those
   // written by unpacking.
   int markers[2];
   for (uint32 round = 0; round < 10; round++)
   {
      IndexRangeSet set;
      for (uint32 k = 1 + rng() % 5; k > 0; k--)
      {
         const int16 a = static_cast<int16>(rng()), b = static_cast<int16>(rng());
         // The ends are random, so they are put in ascending order; the descending range is added
         // on purpose below.
         ASSERT_TRUE(set.AddRange(IndexRange(std::min(a, b), std::max(a, b))).IsOK());
         if (k == 2)
         {
            ASSERT_TRUE(set.AddRange(IndexRange(5, 1)).IsOK()); // descending: no values
         }
      }
      // Two wide ranges in the middle make sure that the ranges overlap more than the values could fill.
      const int16 low = static_cast<int16>(-32768 + rng() % 2000), high = static_cast<int16>(32767 - rng() % 2000);
      ASSERT_TRUE(set.GetRanges().InsertItemAt(rng() % (set.GetNumRanges() + 1), IndexRange(low, high)).IsOK());
      ASSERT_TRUE(set.GetRanges().InsertItemAt(rng() % (set.GetNumRanges() + 1), IndexRange(high, 32767)).IsOK());
      ASSERT_TRUE(set.GetRanges().InsertItemAt(rng() % (set.GetNumRanges() + 1), IndexRange(-32768, low)).IsOK());
      Hashtable<int16, void*> got, expected;
      // Up to three keys go into both tables first, to check that unpacking treats existing
      // entries as single puts would.
      for (uint32 k = rng() % 4; k > 0; k--)
      {
         const int16 v = static_cast<int16>(rng());
         ASSERT_TRUE(got.Put(v, &markers[0]).IsOK());
         ASSERT_TRUE(expected.Put(v, &markers[0]).IsOK());
      }
      for (const IndexRange& r : set.GetRanges())
      {
         // v is wider than the keys because r.last can be 32767; an int16 counter would wrap there
         // and never end the loop. A descending range skips the loop.
         for (int32 v = r.first; v <= r.last; v++)
         {
            ASSERT_TRUE(expected.Put(static_cast<int16>(v), &markers[1]).IsOK());
         }
      }

      ASSERT_TRUE(set.UnpackValues(got, &markers[1]).IsOK());
      // Has to come before the walk, which tests only g for its end and moves e along with it.
      ASSERT_EQ(got.GetNumItems(), expected.GetNumItems()) << round;
      auto e = expected.GetIterator();
      for (auto g = got.GetIterator(); g.HasCurrent(); g++, e++)
      {
         ASSERT_EQ(g.CurrentKey(), e.CurrentKey()) << round;
         ASSERT_EQ(g.CurrentValue(), e.CurrentValue()) << round;
      }
   }
}

// A few hundred kilobytes of the same range over and over cost one pass over the values, not one per copy.
TEST(IndexRangeSetAlgebra, RepeatedRangesDoNotMultiplyTheWork)
{
   // Each copy holds 65536 values, so walking all copies one by one would take 65536 * 65536
   // steps, over four billion.
   IndexRangeSet everything;
   for (uint32 i = 0; i < 65536; i++) ASSERT_TRUE(everything.AddRange(IndexRange(-32768, 32767)).IsOK());
   // Subtract works in place, and the repeated ranges are needed again further down.
   IndexRangeSet rest(everything);
   ASSERT_TRUE(rest.Subtract(MakeSet({{1, 3}, {7, 9}})).IsOK());
   EXPECT_EQ(rest, MakeSet({{-32768, 0}, {4, 6}, {10, 32767}}));

   // Appending every value keeps the repeats, so more than a walk takes is refused before anything is allocated.
   Queue<int16> q;
   // One value is put in beforehand to show that the refused call leaves the queue's content
   // alone.
   ASSERT_TRUE(q.AddTail(7).IsOK());
   // The total is 2 to the power of 32, which a 32-bit sum would turn into 0, so the limit has to
   // catch it before such a wrap.
   EXPECT_EQ(everything.UnpackValues(q), B_BAD_DATA);
   EXPECT_EQ(q.GetNumItems(), 1u);
   EXPECT_LT(q.GetCapacity(), 1000u);
   ASSERT_TRUE(MakeSet({{1, 3}, {2, 4}}).UnpackValues(q).IsOK());
   // The whole queue comes out sorted, not only the new part: the 7 that was there first ends up
   // last, and the values 2 and 3 shared by both ranges appear twice.
   const int16 appended[] = {1, 2, 2, 3, 3, 4, 7};
   // Fatal on purpose, as the loop indexes appended by the queue's length.
   ASSERT_EQ(q.GetNumItems(), std::size(appended));
   for (uint32 i = 0; i < q.GetNumItems(); i++) EXPECT_EQ(q[i], appended[i]);
}

} // namespace
