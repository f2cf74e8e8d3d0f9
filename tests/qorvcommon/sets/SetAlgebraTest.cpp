/*
 * Checks the union, intersection, difference and simplification of address sets by the kind of set
 * that comes back, its order and whether it is one of the arguments. Each table row is turned into
 * two sets, run through the operation and handed to Check together with those sets, because
 * several rows expect the very same object back. The sets stay referenced until Check has compared
 * pointers. Simplification has its own tests, since it appends to a set the caller supplies and
 * reports a status.
 */
#include <gtest/gtest.h>

#include "SetAlgebraTestSupport.h"
#include "qorvcommon/controlpoints/SetTypeCodes.h"
#include "qorvcommon/sets/SetAlgebra.h"

using namespace corvid;
using namespace qorvcommon;

namespace set_algebra_test
{
using namespace algebra_test;

const ControlPointAddress A = Ch(1), B = Ch(2), C = Ch(3), D = Ch(4);

enum class Expect
{
   // This result holds each address once, in the order the row lists.
   NEW_TABLE,   // a new 'csi3' table with the listed addresses
   EMPTY_MULTI, // a new empty 'csi4'
   FIRST,       // the first argument itself
   SECOND,      // the second argument itself
   NONE,        // a null reference
};

struct Case
{
   const char* name;
   Addrs a, b; // an empty list stands for an empty set
   // A null flag wins over the list beside it: the loops then pass an empty reference, which is a
   // different input from a valid set without addresses.
   bool nullA, nullB;
   Expect expect;
   // Read for NEW_TABLE only; the other outcomes are settled by identity, nullness or size, so
   // their rows leave it empty.
   Addrs expected;
};

// Takes the inputs as well as the result so that pointers can be compared. A failed ASSERT leaves
// only this function, so the caller's loop still runs the remaining rows, and the trace names the
// row that failed.
void Check(const Case& c, const AddressSetRef& a, const AddressSetRef& b, const AddressSetRef& r)
{
   SCOPED_TRACE(c.name);
   switch (c.expect)
   {
   case Expect::NONE:
      EXPECT_TRUE(r.IsNull());
      break;
   case Expect::FIRST:
      EXPECT_EQ(r(), a());
      break;
   case Expect::SECOND:
      EXPECT_EQ(r(), b());
      break;
   case Expect::EMPTY_MULTI:
      ASSERT_TRUE(r.IsValid());
      EXPECT_EQ(r()->TypeCode(), MULTI_ADDRESS_SET_TYPE_CODE);
      EXPECT_EQ(r()->GetSize(), 0u);
      break;
   case Expect::NEW_TABLE:
      ASSERT_TRUE(r.IsValid());
      EXPECT_NE(r(), a());
      EXPECT_EQ(r()->TypeCode(), TABLE_ADDRESS_SET_TYPE_CODE);
      EXPECT_EQ(Enumerate(*r()), c.expected);
      break;
   }
}

TEST(SetAlgebraTest, UnionKeepsFirstOccurrencesInOrder)
{
   // With one side empty the other side's object comes back. With both empty it is the second, so
   // an empty first set decides the result before the second is considered. A repeat inside one
   // input is dropped too: {A, A} with {B} gives {A, B}.
   const Case cases[] = {
       {"overlap", {A, B}, {B, C}, false, false, Expect::NEW_TABLE, {A, B, C}},
       {"repeat in a", {A, A}, {B}, false, false, Expect::NEW_TABLE, {A, B}},
       {"empty b", {A, B}, {}, false, false, Expect::FIRST, {}},
       {"empty a", {}, {C}, false, false, Expect::SECOND, {}},
       {"both empty", {}, {}, false, false, Expect::SECOND, {}},
       {"null a", {}, {A}, true, false, Expect::NONE, {}},
       {"null b", {A}, {}, false, true, Expect::NONE, {}},
   };
   for (const Case& c : cases)
   {
      const AddressSetRef a = c.nullA ? AddressSetRef() : List(c.a);
      const AddressSetRef b = c.nullB ? AddressSetRef() : List(c.b);
      Check(c, a, b, UnifyAddressSets(a, b, false));
   }
   // An empty side is never consolidated, even when asked.
   const AddressSetRef a = List({A, B}), empty = List({});
   // Channels 1 and 2 would consolidate into a block, so getting the same list object back shows
   // that consolidation was skipped.
   EXPECT_EQ(UnifyAddressSets(a, empty, true)(), a());
}

TEST(SetAlgebraTest, IntersectionAndDifferenceKeepTheFirstSetsOrder)
{
   // The first set itself comes back only if it loses nothing, whatever the second set's order or
   // extra members. In {A, B, A} with {A, B} every address is common, yet dropping the repeat
   // leaves two of three, so a new table is due. An empty input gives a new empty multi set.
   const Case intersections[] = {
       {"common part", {A, B, C}, {C, A}, false, false, Expect::NEW_TABLE, {A, C}},
       {"disjoint", {A, B}, {C, D}, false, false, Expect::EMPTY_MULTI, {}},
       {"nothing removed", {A, B}, {B, A, D}, false, false, Expect::FIRST, {}},
       {"repeat in a is dropped", {A, B, A}, {A, B}, false, false, Expect::NEW_TABLE, {A, B}},
       {"empty a", {}, {A}, false, false, Expect::EMPTY_MULTI, {}},
       {"empty b", {A}, {}, false, false, Expect::EMPTY_MULTI, {}},
       {"null b", {A}, {}, false, true, Expect::NONE, {}},
   };
   for (const Case& c : intersections)
   {
      const AddressSetRef a = c.nullA ? AddressSetRef() : List(c.a);
      const AddressSetRef b = c.nullB ? AddressSetRef() : List(c.b);
      // The third argument selects the operation: false keeps what both sets share, true keeps
      // what the second lacks. The fourth asks for consolidation.
      Check(c, a, b, IntersectAddressSets(a, b, false, false));
   }

   // Taking away nothing, through a disjoint or an empty second set, returns the first object. An
   // empty first set still yields a new empty multi set, just as when everything is removed.
   const Case differences[] = {
       {"middle removed", {A, B, C}, {B}, false, false, Expect::NEW_TABLE, {A, C}},
       {"nothing in common", {A, B, C}, {D}, false, false, Expect::FIRST, {}},
       {"everything removed", {A, B}, {B, A}, false, false, Expect::EMPTY_MULTI, {}},
       {"minus the empty set", {A, B}, {}, false, false, Expect::FIRST, {}},
       {"empty a", {}, {A}, false, false, Expect::EMPTY_MULTI, {}},
       {"null a", {}, {A}, true, false, Expect::NONE, {}},
   };
   for (const Case& c : differences)
   {
      const AddressSetRef a = c.nullA ? AddressSetRef() : List(c.a);
      const AddressSetRef b = c.nullB ? AddressSetRef() : List(c.b);
      Check(c, a, b, IntersectAddressSets(a, b, true, false));
   }
}

TEST(SetAlgebraTest, ConsolidatedResultsHoldTheSameAddresses)
{
   const AddressSetRef a = List({Ch(1), Ch(2), Ch(3)}), b = List({Ch(4), Ch(5), Ch(9)});
   const AddressSetRef u = UnifyAddressSets(a, b, true);
   ASSERT_TRUE(u.IsValid());
   EXPECT_EQ(u()->TypeCode(), MULTI_ADDRESS_SET_TYPE_CODE); // block 1-5 and the single 9
   EXPECT_EQ(u()->GetSize(), 6u);

   // Channels 1-20 and 5-30 share 5-20, which is contiguous, so one block can hold the whole
   // result.
   const AddressSetRef i = IntersectAddressSets(Block(Ch(1), Ch(20)), Block(Ch(5), Ch(30)), false, true);
   ASSERT_TRUE(i.IsValid());
   EXPECT_EQ(i()->TypeCode(), BLOCK_ADDRESS_SET_TYPE_CODE);
   EXPECT_EQ(Enumerate(*i()), Enumerate(*Block(Ch(5), Ch(20))()));
}

TEST(SetAlgebraTest, SimplifyFlattensNestedMultiSets)
{
   const AddressSetRef list = List({A, B});
   const AddressSetRef block = Block(Ch(10), Ch(12));
   // Two slots, the first fixed to 0x8001 and the second holding 1-2 and 5, so the set stands for
   // channels 1, 2 and 5. It cannot be one block because of the gap.
   const AddressSetRef indexed = Indexed({{{0x8001, 0x8001}}, {{1, 2}, {5, 5}}});
   const AddressSetRef nested = Multi({list, Multi({block, indexed})});

   MultiAddressSet out;
   // Put in beforehand to show that simplifying appends to the output and leaves its earlier
   // subsets in place.
   const AddressSetRef earlier = Single(D);
   ASSERT_TRUE(out.GetSubsets().AddTail(earlier).IsOK());
   ASSERT_TRUE(SimplifyAddressSet(out, nested, false).IsOK());
   const Queue<AddressSetRef>& m = out.GetSubsets();
   // One earlier set, the list, the block, and two blocks from the indexed set (1-2 and 5) make
   // five.
   ASSERT_EQ(m.GetNumItems(), 5u);
   EXPECT_EQ(m[0](), earlier());
   EXPECT_EQ(m[1](), list());
   EXPECT_EQ(m[2](), block());
   EXPECT_EQ(m[3]()->TypeCode(), BLOCK_ADDRESS_SET_TYPE_CODE);
   EXPECT_EQ(m[4]()->TypeCode(), BLOCK_ADDRESS_SET_TYPE_CODE);
   EXPECT_EQ(Enumerate(*m[3]()), (Addrs{Ch(1), Ch(2)}));
   EXPECT_EQ(Enumerate(*m[4]()), (Addrs{Ch(5)}));

   // The list is shared, not copied.
   ASSERT_TRUE(static_cast<ListAddressSet*>(list())->GetAddresses().AddTail(C).IsOK());
   EXPECT_EQ(Enumerate(*m[1]()), (Addrs{A, B, C}));

   MultiAddressSet kept;
   // With true the indexed set stays whole, so only the list, the block and the indexed set itself
   // arrive.
   ASSERT_TRUE(SimplifyAddressSet(kept, nested, true).IsOK());
   ASSERT_EQ(kept.GetSubsets().GetNumItems(), 3u);
   EXPECT_EQ(kept.GetSubsets()[2](), indexed());

   MultiAddressSet none;
   // A slot without ranges leaves the indexed set without addresses. That is a success that adds
   // no subset, not an error.
   EXPECT_TRUE(SimplifyAddressSet(none, Indexed({{{0x8001, 0x8001}}, {}}), false).IsOK());
   EXPECT_EQ(none.GetSubsets().GetNumItems(), 0u);
}

TEST(SetAlgebraTest, SimplifyRefusesNullsAndItsOwnInput)
{
   MultiAddressSet out;
   EXPECT_EQ(SimplifyAddressSet(out, AddressSetRef(), false), B_BAD_ARGUMENT);
   EXPECT_EQ(out.GetSubsets().GetNumItems(), 0u);
   // A null is refused when nested as well as at the top level.
   EXPECT_EQ(SimplifyAddressSet(out, Multi({List({A}), AddressSetRef()}), false), B_BAD_ARGUMENT);

   // Simplifying a multi set into itself, or into one nested in it, would grow the walked list without end.
   const AddressSetRef inner = Multi({List({A})});
   const AddressSetRef outer = Multi({List({B}), inner});
   EXPECT_EQ(SimplifyAddressSet(*static_cast<MultiAddressSet*>(outer()), outer, false), B_BAD_ARGUMENT);
   EXPECT_EQ(SimplifyAddressSet(*static_cast<MultiAddressSet*>(inner()), outer, false), B_BAD_ARGUMENT);
   // The counts must be as built, 2 and 1: the refusal has to come before anything is appended.
   EXPECT_EQ(static_cast<MultiAddressSet*>(outer())->GetSubsets().GetNumItems(), 2u);
   EXPECT_EQ(static_cast<MultiAddressSet*>(inner())->GetSubsets().GetNumItems(), 1u);
}

} // namespace set_algebra_test
