/*
 * Checks how consolidation rewrites an address set, alone or together with a value set, into fewer
 * and more regular parts. The fixed cases pin the exact shape: the type code, the members and the
 * order of addresses in them. The random and long-run tests cannot list their results by hand, so
 * they turn input and output into address-value pairs and compare those without regard to order.
 * Values are matched to addresses by position, so each comparison enumerates a set and its values
 * in step.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

#include "FakeAddressSet.h"
#include "SetAlgebraTestSupport.h"
#include "qorvcommon/controlpoints/SetTypeCodes.h"
#include "qorvcommon/controlpoints/ValueTestSupport.h"
#include "qorvcommon/sets/MultiAddressSet.h"
#include "qorvcommon/sets/SetConsolidation.h"

using namespace corvid;
using namespace qorvcommon;
using namespace algebra_test;
using value_test::Int32Value;

namespace
{
using Pairs = std::vector<std::pair<ControlPointAddress, ControlPointValue>>;

// Pairs the nth address with the nth value. A value set that runs short lends its last value to
// the rest: three addresses with values a, b give a, b, b. With no value set, or one that yields
// nothing, each address gets a default value, so sets without values can be compared by the same
// code.
Pairs PairsOf(const IControlPointAddressSet& addresses, const IControlPointValueSet* values)
{
   Pairs out;
   const Addrs as = Enumerate(addresses);
   std::vector<ControlPointValue> vs;
   if (values) vs = TakeValues(*values, static_cast<uint32>(as.size()));
   for (size_t i = 0; i < as.size(); i++)
      out.emplace_back(as[i], values ? (i < vs.size() ? vs[i] : (vs.empty() ? ControlPointValue() : vs.back()))
                                     : ControlPointValue());
   return out;
}

// Both hold the same distinct pairs.
bool SamePairs(const Pairs& x, const Pairs& y)
{
   // Tests one direction only, hence the two calls below. Repeats are not counted: {p, p} and {p}
   // pass as the same, so a caller that cares about the number of pairs has to check it
   // separately.
   auto within = [](const Pairs& p, const Pairs& q)
   {
      for (const auto& e : p)
      {
         bool found = false;
         for (const auto& f : q) found = found || ((e.first == f.first) && (e.second == f.second));
         if (!found) return false;
      }
      return true;
   };
   return within(x, y) && within(y, x);
}
} // namespace

TEST(ConsolidationTest, AddressShapes)
{
   struct Case
   {
      const char* name;
      Addrs input;
      uint32 expectedCode;
      std::vector<Addrs> members; // for a multi set, each member's addresses; else the one set's
   };
   const Case cases[] = {
       {"channels 1-8 shuffled",
        {Ch(5), Ch(1), Ch(8), Ch(2), Ch(7), Ch(3), Ch(4), Ch(6)},
        BLOCK_ADDRESS_SET_TYPE_CODE,
        {{Ch(1), Ch(2), Ch(3), Ch(4), Ch(5), Ch(6), Ch(7), Ch(8)}}},
       {"two runs",
        {Ch(7), Ch(1), Ch(2), Ch(6), Ch(3), Ch(5)},
        MULTI_ADDRESS_SET_TYPE_CODE,
        {{Ch(1), Ch(2), Ch(3)}, {Ch(5), Ch(6), Ch(7)}}},
       {"one address", {Ch(4)}, LIST_ADDRESS_SET_TYPE_CODE, {{Ch(4)}}},
       {"repeated address", {Ch(4), Ch(4)}, LIST_ADDRESS_SET_TYPE_CODE, {{Ch(4)}}},
       {"run and singles",
        {Ch(9), Ch(1), Ch(2), Ch(20)},
        MULTI_ADDRESS_SET_TYPE_CODE,
        {{Ch(1), Ch(2)}, {Ch(9), Ch(20)}}},
       {"empty", {}, MULTI_ADDRESS_SET_TYPE_CODE, {}},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      // The input reference is a temporary that is gone after this statement, while the result is
      // examined further on.
      const AddressSetRef r = ConsolidateAddresses(*List(c.input)());
      ASSERT_TRUE(r.IsValid());
      EXPECT_EQ(r()->TypeCode(), c.expectedCode);
      if (c.expectedCode != MULTI_ADDRESS_SET_TYPE_CODE)
      {
         // Enumerate keeps the set's order, so this also requires shuffled input to come out
         // ascending and a repeated address to come out once.
         EXPECT_EQ(Enumerate(*r()), c.members[0]);
         continue;
      }
      // The empty case comes this way too: it has no members[0] to compare with, and expects zero
      // subsets.
      const Queue<AddressSetRef>& m = static_cast<const MultiAddressSet*>(r())->GetSubsets();
      ASSERT_EQ(m.GetNumItems(), c.members.size());
      for (uint32 i = 0; i < m.GetNumItems(); i++) EXPECT_EQ(Enumerate(*m[i]()), c.members[i]);
   }

   // A grid of rows 1-4 by columns 1-3, in any order, is one block.
   Addrs grid;
   // Columns run downwards in the outer loop, so the input starts (1,3), (2,3), (3,3), (4,3),
   // (1,2) and neighbours within a row lie four places apart.
   for (int col = 3; col >= 1; col--)
      for (int row = 1; row <= 4; row++) grid.push_back(Ch(row, col));
   const AddressSetRef g = ConsolidateAddresses(*List(grid)());
   ASSERT_TRUE(g.IsValid());
   EXPECT_EQ(g()->TypeCode(), BLOCK_ADDRESS_SET_TYPE_CODE);
   EXPECT_EQ(g()->GetSize(), 12u);
}

TEST(ConsolidationTest, ValuesFollowTheirAddresses)
{
   const ControlPointValue a = Int32Value(10), b = Int32Value(20);
   ListValueSet values;
   // Channels 1-5 are consecutive, so only the change of value at the fifth can split them: four
   // times a, then b, must give a subset of four addresses and one of a single address.
   for (int i = 0; i < 4; i++) ASSERT_TRUE(values.GetValues().AddTail(a).IsOK());
   ASSERT_TRUE(values.GetValues().AddTail(b).IsOK());
   AddressSetRef addrs;
   ValueSetRef vals;
   ASSERT_TRUE(ConsolidateControlPointSet(*List({Ch(1), Ch(2), Ch(3), Ch(4), Ch(5)})(), &values, addrs, &vals).IsOK());
   ASSERT_TRUE(addrs.IsValid() && vals.IsValid());
   EXPECT_EQ(addrs()->TypeCode(), MULTI_ADDRESS_SET_TYPE_CODE);
   ASSERT_EQ(vals()->TypeCode(), MULTI_VALUE_SET_TYPE_CODE);
   const Queue<AddressSetRef>& am = static_cast<const MultiAddressSet*>(addrs())->GetSubsets();
   const Queue<ValueSetRef>& vm = static_cast<const MultiValueSet*>(vals())->GetSubsets();
   ASSERT_EQ(am.GetNumItems(), 2u);
   ASSERT_EQ(vm.GetNumItems(), 2u);
   EXPECT_EQ(Enumerate(*am[0]()), (Addrs{Ch(1), Ch(2), Ch(3), Ch(4)}));
   EXPECT_EQ(Enumerate(*am[1]()), (Addrs{Ch(5)}));
   const ListValueSet& repeated = *static_cast<const ListValueSet*>(vm[0]());
   // The value a is stored once. Repeat index 0 with a declared count of 4 makes that one item
   // stand for all four addresses, as TakeValues confirms.
   EXPECT_EQ(repeated.GetValues().GetNumItems(), 1u);
   EXPECT_EQ(repeated.GetRepeatIndex(), 0);
   EXPECT_EQ(repeated.GetDeclaredNumValues(), 4);
   EXPECT_EQ(TakeValues(repeated, 4), (std::vector<ControlPointValue>{a, a, a, a}));
   EXPECT_EQ(TakeValues(*vm[1](), 1), (std::vector<ControlPointValue>{b}));

   // The same address with two values stays twice, each with its value; a short value set lends its last value.
   ListValueSet twoValues(a, b);
   ASSERT_TRUE(ConsolidateControlPointSet(*List({Ch(1), Ch(1), Ch(2)})(), &twoValues, addrs, &vals).IsOK());
   uint32 n = 0;
   ASSERT_TRUE(vals()->GetNumValues(n).IsOK());
   // SamePairs ignores repeats, so the sizes are checked on their own.
   EXPECT_EQ(addrs()->GetSize(), 3u);
   EXPECT_EQ(n, 3u);
   EXPECT_TRUE(SamePairs(PairsOf(*addrs(), vals()), Pairs{{Ch(1), a}, {Ch(1), b}, {Ch(2), b}}));

   // Empty input: empty multi sets, never null.
   ASSERT_TRUE(ConsolidateControlPointSet(*List({})(), &values, addrs, &vals).IsOK());
   EXPECT_EQ(addrs()->TypeCode(), MULTI_ADDRESS_SET_TYPE_CODE);
   EXPECT_EQ(vals()->TypeCode(), MULTI_VALUE_SET_TYPE_CODE);
}

TEST(ConsolidationTest, OverstatedSizeIsALogicError)
{
   // The set claims five addresses but yields fewer. Consolidation must notice this and leave the
   // output null; ConsolidateAddresses has no status to return, so null is its only sign of
   // failure.
   const AddressSetRef set(new set_test::FakeAddressSet(5, 3));
   AddressSetRef out;
   EXPECT_EQ(ConsolidateControlPointSet(*set(), nullptr, out, nullptr), B_LOGIC_ERROR);
   EXPECT_TRUE(out.IsNull());
   EXPECT_TRUE(ConsolidateAddresses(*set()).IsNull());
}

// A consolidated set pairs every address with the value it had in the input.
TEST(ConsolidationTest, RandomSetsKeepTheirPairs)
{
   std::mt19937 rng(777);
   auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
   for (int round = 0; round < 200; round++)
   {
      Addrs as;
      ListValueSet values;
      const int n = pick(0, 40);
      const int numValues = pick(1, 3);
      for (int i = 0; i < n; i++)
      {
         // Drawn from 2 * 8 * 4 = 64 possible addresses, so up to 40 draws often repeat one, with
         // an equal or a different value.
         as.push_back(ControlPointAddress(0x8001 + pick(0, 1), pick(1, 8), pick(0, 3)));
         ASSERT_TRUE(values.GetValues().AddTail(Int32Value(pick(1, numValues))).IsOK());
      }
      // The two remainders together cover all four combinations of table or list, with or without
      // values, within rounds 0 to 3.
      const AddressSetRef input = (round % 3 == 0) ? Table(as) : List(as);
      const bool withValues = (round % 2 == 0);
      AddressSetRef addrs;
      ValueSetRef vals;
      ASSERT_TRUE(ConsolidateControlPointSet(*input(), withValues ? &values : nullptr, addrs, &vals).IsOK());
      uint32 numOut = 0;
      ASSERT_TRUE(vals()->GetNumValues(numOut).IsOK());
      EXPECT_EQ(numOut, addrs()->GetSize()) << "round " << round;
      // The expected pairs are enumerated from the input set, not from `as`, so that values are
      // matched in the order the set itself gives.
      EXPECT_TRUE(SamePairs(PairsOf(*addrs(), vals()), PairsOf(*input(), withValues ? &values : nullptr)))
          << "round " << round;
   }
}

// Thousands of scattered addresses: their boxes used to be merged pair by pair, pass after pass (the square of the
// boxes, each time): a run that long is merged by neighbours along each token instead, and still comes out whole.
TEST(ConsolidationTest, ALongRunOfBoxesIsMergedByItsNeighbours)
{
   // A box of 60 rows of 100 columns without every fourth column: 1500 runs of three, which make 25 boxes.
   Addrs as;
   ListValueSet values;
   for (int row = 0; row < 60; row++)
      for (int column = 0; column < 100; column++)
         if (column % 4 != 0)
         {
            as.push_back(ControlPointAddress(0x8001, row, column));
            ASSERT_TRUE(values.GetValues().AddTail(Int32Value((column % 4 == 1) ? 1 : 2)).IsOK());
         }
   const AddressSetRef input = List(as);
   for (const bool withValues : {false, true})
   {
      AddressSetRef addrs;
      ValueSetRef vals;
      ASSERT_TRUE(ConsolidateControlPointSet(*input(), withValues ? &values : nullptr, addrs, &vals).IsOK());
      // The same pairs: every address once, with its value.
      std::map<ControlPointAddress, int32> expected, got;
      // Without values both maps hold 0 throughout, which leaves only the addresses to compare.
      for (size_t i = 0; i < as.size(); i++) expected[as[i]] = withValues ? values.GetValues()[i].GetValueInt32() : 0;
      const Pairs pairs = PairsOf(*addrs(), withValues ? vals() : nullptr);
      for (const auto& p : pairs) got[p.first] = withValues ? p.second.GetValueInt32() : 0;
      // A map would merge an address that came out twice; comparing the number of pairs reveals
      // it.
      EXPECT_EQ(pairs.size(), as.size());
      EXPECT_EQ(got, expected);
      // 25 boxes of three columns by 60 rows (50 with the values: one of one column and one of two each).
      ASSERT_EQ(addrs()->TypeCode(), MULTI_ADDRESS_SET_TYPE_CODE);
      EXPECT_EQ(static_cast<const MultiAddressSet*>(addrs())->GetSubsets().GetNumItems(), withValues ? 50u : 25u);
   }
}
