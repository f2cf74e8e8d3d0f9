/*
 * Checks how address and value sets are joined and how an address set is chopped into pieces of
 * limited size. Joining works on the caller's target reference and may grow the target, grow the
 * other set or build a new one, so the tests compare object identity and type code as well as
 * contents. The chopping tests go through Chop, which copies the pieces out of the queue into
 * plain vectors. They start with worked shapes, go on to random sets compared address by address,
 * and end with a set that cannot be walked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "SetAlgebraTestSupport.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/SetTypeCodes.h"
#include "qorvcommon/controlpoints/ValueTestSupport.h"
#include "qorvcommon/sets/FilterAddressSet.h"
#include "qorvcommon/sets/MultiValueSet.h"
#include "qorvcommon/sets/SetCombining.h"

using namespace corvid;
using namespace qorvcommon;
using namespace algebra_test;
using value_test::Int32Value;

namespace
{
using Maker = std::function<AddressSetRef()>;

// A named function, so that a table row can use a null reference wherever a Maker is expected.
AddressSetRef Null()
{
   return AddressSetRef();
}
} // namespace

TEST(CombineAddressSetsTest, FollowsTheDecisionTable)
{
   const ControlPointAddress a = Ch(1), b = Ch(2), c = Ch(3), d = Ch(4);
   struct Case
   {
      const char* name;
      // Makers rather than finished sets, because combining may change either set in place; each
      // row builds its own when its turn comes.
      Maker target, other;
      uint32 expectedCode; // 0: the result is null
      Addrs expected;
      // True where the target reference ends up on the other set's own object, either because the
      // target was null or because the other set was the one that grew.
      bool targetBecomesOther;
   };
   // Two singles or lists join into a list, and other pairs go into a multi set. If only the other
   // set has the needed kind, the target's content is put in front of it, so single {a} and list
   // {b, c} give a, b, c inside the other object. Nothing is deduplicated: {a, b} with {c, a}
   // keeps a twice.
   const Case cases[] = {
       {"null other", [&] { return List({a}); }, Null, LIST_ADDRESS_SET_TYPE_CODE, {a}, false},
       {"null target",
        Null,
        [&] {
           return List({a, b});
        },
        LIST_ADDRESS_SET_TYPE_CODE,
        {a, b},
        true},
       {"both null", Null, Null, 0, {}, false},
       {"single+single",
        [&] { return Single(a); },
        [&] { return Single(b); },
        LIST_ADDRESS_SET_TYPE_CODE,
        {a, b},
        false},
       {"list+list",
        [&] {
           return List({a, b});
        },
        [&] {
           return List({c, a});
        },
        LIST_ADDRESS_SET_TYPE_CODE,
        {a, b, c, a},
        false},
       {"single+list",
        [&] { return Single(a); },
        [&] {
           return List({b, c});
        },
        LIST_ADDRESS_SET_TYPE_CODE,
        {a, b, c},
        true},
       {"list+single",
        [&] {
           return List({a, b});
        },
        [&] { return Single(c); },
        LIST_ADDRESS_SET_TYPE_CODE,
        {a, b, c},
        false},
       {"multi+multi",
        [&] { return Multi({List({a})}); },
        [&] {
           return Multi({Single(b), List({c, d})});
        },
        MULTI_ADDRESS_SET_TYPE_CODE,
        {a, b, c, d},
        false},
       {"multi+block",
        [&] { return Multi({List({a})}); },
        [&] { return Block(b, c); },
        MULTI_ADDRESS_SET_TYPE_CODE,
        {a, b, c},
        false},
       {"block+multi",
        [&] { return Block(a, b); },
        [&] { return Multi({List({c})}); },
        MULTI_ADDRESS_SET_TYPE_CODE,
        {a, b, c},
        true},
       {"block+list",
        [&] { return Block(a, b); },
        [&] {
           return List({d, a});
        },
        MULTI_ADDRESS_SET_TYPE_CODE,
        {a, b, d, a},
        false},
       {"table+single",
        [&] {
           return Table({c, a});
        },
        [&] { return Single(b); },
        MULTI_ADDRESS_SET_TYPE_CODE,
        {c, a, b},
        false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      AddressSetRef target = c.target();
      // This is the only reference to the other set, which is what allows it to be grown in place.
      // A second holder changes the outcome, as SharedOtherSetIsLeftUnchanged shows.
      const AddressSetRef other = c.other();
      ASSERT_TRUE(CombineAddressSets(target, other).IsOK());
      if (c.expectedCode == 0)
      {
         EXPECT_TRUE(target.IsNull());
         // The checks below dereference the target, so a null result has to stop here.
         continue;
      }
      ASSERT_TRUE(target.IsValid());
      EXPECT_EQ(target()->TypeCode(), c.expectedCode);
      EXPECT_EQ(Enumerate(*target()), c.expected);
      EXPECT_EQ(target() == other(), c.targetBecomesOther);
   }
}

TEST(CombineAddressSetsTest, SelfCombinationDoublesAndTargetChangesInPlace)
{
   AddressSetRef list = List({Ch(1), Ch(2)});
   AddressSetRef target = list;
   // Source and destination are the same list here. Appending must stop after the two addresses
   // present at the start, giving four, and not follow the list as it grows.
   ASSERT_TRUE(CombineAddressSets(target, list).IsOK());
   EXPECT_EQ(Enumerate(*list()), (Addrs{Ch(1), Ch(2), Ch(1), Ch(2)})); // the one object, seen by every holder

   // A single set cannot hold two addresses, so the target moves to a new object while the
   // original keeps its one address.
   AddressSetRef single = Single(Ch(5));
   AddressSetRef t2 = single;
   ASSERT_TRUE(CombineAddressSets(t2, single).IsOK());
   EXPECT_EQ(Enumerate(*t2()), (Addrs{Ch(5), Ch(5)}));
   EXPECT_EQ(Enumerate(*single()), (Addrs{Ch(5)}));
}

// A shared other set must not grow under its other holders: a new set is built instead.
TEST(CombineAddressSetsTest, SharedOtherSetIsLeftUnchanged)
{
   struct Case
   {
      const char* name;
      Maker target, other;
      uint32 expectedCode;
   };
   const Case cases[] = {
       {"single into shared list", [] { return Single(Ch(1)); },
        [] {
           return List({Ch(2), Ch(3)});
        },
        LIST_ADDRESS_SET_TYPE_CODE},
       {"block into shared multi", [] { return Block(Ch(1), Ch(1)); },
        [] {
           return Multi({List({Ch(2)}), Single(Ch(3))});
        },
        MULTI_ADDRESS_SET_TYPE_CODE},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      const AddressSetRef other = c.other();
      // The second reference is what makes the other set shared; without it the set could be grown
      // in place.
      const AddressSetRef anotherHolder = other;
      const Addrs before = Enumerate(*other());
      AddressSetRef target = c.target();
      ASSERT_TRUE(CombineAddressSets(target, other).IsOK());
      EXPECT_EQ(Enumerate(*anotherHolder()), before);
      // Unlike the unshared rows above, the target must not end up on the other set's object.
      EXPECT_NE(target(), other());
      EXPECT_EQ(target()->TypeCode(), c.expectedCode);
      // The block runs from channel 1 to channel 1, so both rows expect the same three addresses,
      // with the target's address in front.
      EXPECT_EQ(Enumerate(*target()), (Addrs{Ch(1), Ch(2), Ch(3)}));
   }
}

TEST(CombineValueSetsTest, CombinesByKind)
{
   const ControlPointValue one = Int32Value(1), two = Int32Value(2), three = Int32Value(3);
   struct Case
   {
      const char* name;
      std::function<ValueSetRef()> target, other;
      // The number of values the result must report, and also how many are drawn from it, since a
      // value iterator need not end by itself.
      uint32 expectedCode, take;
      std::vector<ControlPointValue> expected;
   };
   // A single value set with a count of 3 stands for three values, so it cannot become one entry
   // of a list. It stays whole in a multi set, and the total is 3 + 2 = 5. Single sets without a
   // count join into a list.
   const Case cases[] = {
       {"single+single",
        [&] { return ValueSetRef(new SingleValueSet(one)); },
        [&] { return ValueSetRef(new SingleValueSet(two)); },
        LIST_VALUE_SET_TYPE_CODE,
        2,
        {one, two}},
       {"single of 3 + list",
        [&] { return ValueSetRef(new SingleValueSet(one, 3)); },
        [&] { return ValueSetRef(new ListValueSet(two, three)); },
        MULTI_VALUE_SET_TYPE_CODE,
        5,
        {one, one, one, two, three}},
       {"list+single",
        [&] { return ValueSetRef(new ListValueSet(one)); },
        [&] { return ValueSetRef(new SingleValueSet(two)); },
        LIST_VALUE_SET_TYPE_CODE,
        2,
        {one, two}},
       {"single+list",
        [&] { return ValueSetRef(new SingleValueSet(three)); },
        [&] { return ValueSetRef(new ListValueSet(one)); },
        LIST_VALUE_SET_TYPE_CODE,
        2,
        {three, one}},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      ValueSetRef target = c.target();
      ASSERT_TRUE(CombineValueSets(target, c.other()).IsOK());
      ASSERT_TRUE(target.IsValid());
      EXPECT_EQ(target()->TypeCode(), c.expectedCode);
      uint32 n = 0;
      ASSERT_TRUE(target()->GetNumValues(n).IsOK());
      EXPECT_EQ(n, c.take);
      EXPECT_EQ(TakeValues(*target(), c.take), c.expected);
   }
}

namespace
{
/** A value list of int32 values with the given repeat index and declared count. */
ValueSetRef ValueList(std::initializer_list<int32> values, int32 repeatIndex = -1, int32 declared = -1)
{
   ListValueSet* l = new ListValueSet;
   for (const int32 v : values) (void)l->GetValues().AddTail(Int32Value(v));
   // The repeat index and the declared count together decide what the list stands for. {7, 8} with
   // index 0 and count 4 reads 7, 8, 7, 8; {7} with index -1 and count 4 reads 7 four times; {5,
   // 6} with index -1 and count 1 reads only 5.
   l->SetRepeatIndex(repeatIndex);
   l->SetDeclaredNumValues(declared);
   return ValueSetRef(l);
}

// The subsets are shared by reference, not copied.
ValueSetRef ValueMulti(std::initializer_list<ValueSetRef> subsets)
{
   MultiValueSet* m = new MultiValueSet;
   for (const ValueSetRef& s : subsets) (void)m->GetSubsets().AddTail(s);
   return ValueSetRef(m);
}

/** Every value the set stands for, as int32s, in order. */
std::vector<int32> AllValues(const IControlPointValueSet& set)
{
   // The reported count bounds the reading, because a repeating list may supply values without
   // end.
   uint32 n = 0;
   EXPECT_TRUE(set.GetNumValues(n).IsOK());
   std::vector<int32> out;
   for (const ControlPointValue& v : TakeValues(set, n)) out.push_back(v.GetValueInt32());
   return out;
}
} // namespace

// A value list stands for its stored values one per address only when it declares no count of its own or
// exactly as many as it stores; any other list (a consolidated list, one that repeats from its repeat index)
// keeps its own values whole, and a list that is appended to keeps declaring what it stores.
TEST(CombineValueSetsTest, ListsWithARepeatIndexOrDeclaredCountKeepTheirValues)
{
   struct Case
   {
      const char* name;
      std::function<ValueSetRef()> target, other;
      uint32 expectedCode;
      std::vector<int32> expected;
   };
   // Appending to the stored values would change the meaning of the first rows. {5, 6} declaring 1
   // stands for 5, so adding 9 must give 5, 9 and not 5, 6, 9. Where the declared count equals the
   // stored one, a plain list is enough, but the count has to grow with it: {1, 2} declaring 2
   // plus 3 must report three values, or the last one would be lost.
   const Case cases[] = {
       {"consolidated list + single",
        [] { return ValueList({7}, -1, 4); },
        [] { return ValueSetRef(new SingleValueSet(Int32Value(9))); },
        MULTI_VALUE_SET_TYPE_CODE,
        {7, 7, 7, 7, 9}},
       {"repeating list + list",
        [] {
           return ValueList({7, 8}, 0, 4);
        },
        [] { return ValueList({9}); },
        MULTI_VALUE_SET_TYPE_CODE,
        {7, 8, 7, 8, 9}},
       {"list + consolidated list",
        [] {
           return ValueList({1, 2});
        },
        [] { return ValueList({7}, -1, 3); },
        MULTI_VALUE_SET_TYPE_CODE,
        {1, 2, 7, 7, 7}},
       {"single + consolidated list",
        [] { return ValueSetRef(new SingleValueSet(Int32Value(1))); },
        [] { return ValueList({7}, -1, 3); },
        MULTI_VALUE_SET_TYPE_CODE,
        {1, 7, 7, 7}},
       {"list declaring fewer than it stores + single",
        [] {
           return ValueList({5, 6}, -1, 1);
        },
        [] { return ValueSetRef(new SingleValueSet(Int32Value(9))); },
        MULTI_VALUE_SET_TYPE_CODE,
        {5, 9}},
       {"multi + consolidated list",
        [] { return ValueMulti({ValueList({1})}); },
        [] { return ValueList({7}, -1, 2); },
        MULTI_VALUE_SET_TYPE_CODE,
        {1, 7, 7}},
       {"declared list + single",
        [] {
           return ValueList({1, 2}, 0, 2);
        },
        [] { return ValueSetRef(new SingleValueSet(Int32Value(3))); },
        LIST_VALUE_SET_TYPE_CODE,
        {1, 2, 3}},
       {"declared list + declared list",
        [] { return ValueList({1}, 0, 1); },
        [] {
           return ValueList({2, 3}, 1, 2);
        },
        LIST_VALUE_SET_TYPE_CODE,
        {1, 2, 3}},
       {"single + declared list",
        [] { return ValueSetRef(new SingleValueSet(Int32Value(1))); },
        [] { return ValueList({2}, -1, 1); },
        LIST_VALUE_SET_TYPE_CODE,
        {1, 2}},
       {"plain list + plain list",
        [] { return ValueList({1}); },
        [] { return ValueList({2}); },
        LIST_VALUE_SET_TYPE_CODE,
        {1, 2}},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      ValueSetRef target = c.target();
      const ValueSetRef other = c.other();
      // Taken before combining, since the call may grow the other set.
      const std::vector<int32> otherBefore = AllValues(*other());
      ASSERT_TRUE(CombineValueSets(target, other).IsOK());
      ASSERT_TRUE(target.IsValid());
      EXPECT_EQ(target()->TypeCode(), c.expectedCode);
      EXPECT_EQ(AllValues(*target()), c.expected);
      // When the target has become the other set, that set was grown on purpose, so comparing it
      // with its earlier values would be wrong.
      if (target() != other())
      {
         EXPECT_EQ(AllValues(*other()), otherBefore); // kept as a subset, unchanged
      }
   }
}

namespace
{
// The outcome of one chop. The three vectors run in parallel, one entry per piece. The object
// pointers hold no reference and the queue that owned the pieces is gone by the time the caller
// sees them, so they serve only for comparison with a set the test itself keeps alive.
struct ChopResult
{
   status_t status;
   std::vector<Addrs> pieces;
   std::vector<uint32> codes;
   std::vector<const IControlPointAddressSet*> objects;
};

ChopResult Chop(const AddressSetRef& set, uint32 maxSize)
{
   Queue<AddressSetRef> q;
   ChopResult r;
   // The status is handed on unchecked, so that tests of refused input can look at it together
   // with whatever was queued.
   r.status = ChopControlPointAddressSet(set, q, maxSize);
   for (uint32 i = 0; i < q.GetNumItems(); i++)
   {
      r.pieces.push_back(Enumerate(*q[i]()));
      r.codes.push_back(q[i]()->TypeCode());
      r.objects.push_back(q[i]());
   }
   return r;
}

// Both ends are included, and the result is empty when from is greater than to.
Addrs Channels(int from, int to)
{
   Addrs out;
   for (int i = from; i <= to; i++) out.push_back(Ch(i));
   return out;
}
} // namespace

TEST(ChopAddressSetTest, SplitsListsTablesAndMultiSets)
{
   // Ten addresses under a limit of 4 are cut in order into 4, 4 and 2; the remainder is a piece
   // of its own.
   const ChopResult list = Chop(List(Channels(1, 10)), 4);
   ASSERT_TRUE(list.status.IsOK());
   EXPECT_EQ(list.pieces, (std::vector<Addrs>{Channels(1, 4), Channels(5, 8), Channels(9, 10)}));
   EXPECT_EQ(list.codes, (std::vector<uint32>(3, LIST_ADDRESS_SET_TYPE_CODE)));

   const ChopResult table = Chop(Table(Channels(1, 9)), 4);
   ASSERT_TRUE(table.status.IsOK());
   EXPECT_EQ(table.pieces, (std::vector<Addrs>{Channels(1, 4), Channels(5, 8), Channels(9, 9)}));

   // Three addresses already fit under 4, so this subset must come through as the same object.
   const AddressSetRef small = List(Channels(1, 3));
   const ChopResult multi = Chop(Multi({small, AddressSetRef(), List(Channels(11, 20))}), 4);
   ASSERT_TRUE(multi.status.IsOK());
   // The small list counts once, the null member adds nothing, and channels 11-20 give 11-14,
   // 15-18 and 19-20: 1 + 3 = 4 pieces.
   ASSERT_EQ(multi.pieces.size(), 4u);
   EXPECT_EQ(multi.objects[0], small());
   EXPECT_EQ(multi.pieces[1], Channels(11, 14));
   EXPECT_EQ(multi.pieces[3], Channels(19, 20));
}

TEST(ChopAddressSetTest, SplitsBlocksAlongTheWidestToken)
{
   // 10 x 4: spans 9 and 3, slice 4, step 2: five blocks of 8, ascending even for a descending block.
   const ChopResult wide = Chop(Block(Ch(10, 3), Ch(1, 0)), 8);
   ASSERT_TRUE(wide.status.IsOK());
   ASSERT_EQ(wide.pieces.size(), 5u);
   for (size_t i = 0; i < wide.pieces.size(); i++)
   {
      EXPECT_EQ(wide.codes[i], BLOCK_ADDRESS_SET_TYPE_CODE);
      EXPECT_EQ(wide.pieces[i].size(), 8u);
      for (const ControlPointAddress& a : wide.pieces[i])
      {
         // Piece i covers channels 1 + 2i to 2 + 2i: the first holds 1-2 and the fifth 9-10, each
         // with all four values of the next token.
         EXPECT_GE(a.GetToken(1), static_cast<int16>(1 + 2 * i));
         EXPECT_LE(a.GetToken(1), static_cast<int16>(2 + 2 * i));
      }
   }

   // 3 x 3: equal spans, the later token is split, step 1.
   const ChopResult square = Chop(Block(Ch(1, 1), Ch(3, 3)), 4);
   ASSERT_TRUE(square.status.IsOK());
   // One value of the split token leaves a slice of 3. A second slice would make 6, over the limit
   // of 4, so three pieces of 3 result, each with a single value of token 2.
   ASSERT_EQ(square.pieces.size(), 3u);
   for (size_t i = 0; i < 3; i++)
   {
      ASSERT_EQ(square.pieces[i].size(), 3u);
      for (const ControlPointAddress& a : square.pieces[i]) EXPECT_EQ(a.GetToken(2), static_cast<int16>(i + 1));
   }

   // 2 x 2 x 2 with spans of 1 can still be split (a span of 1 holds two values).
   const ChopResult cube = Chop(Block(ControlPointAddress(0x8001, 1, 1, 1), ControlPointAddress(0x8001, 2, 2, 2)), 3);
   ASSERT_TRUE(cube.status.IsOK());
   // Halving one token leaves 4 addresses, still more than 3, so a second token has to be halved
   // too: 8 addresses in four pieces of 2.
   EXPECT_EQ(cube.pieces.size(), 4u);
   for (const Addrs& p : cube.pieces) EXPECT_EQ(p.size(), 2u);

   // 256 channels in 2 x 128 under a limit of 200.
   const ChopResult big = Chop(Block(Ch(1, 1), Ch(128, 2)), 200);
   ASSERT_TRUE(big.status.IsOK());
   size_t total = 0;
   for (const Addrs& p : big.pieces)
   {
      // A slice is 2 addresses, so at most 100 channels fit under 200. The test does not fix where
      // the cuts fall, only that each piece fits and that no address is lost or added.
      EXPECT_LE(p.size(), 200u);
      total += p.size();
   }
   EXPECT_EQ(total, 256u);
}

TEST(ChopAddressSetTest, LimitsAndWholeSets)
{
   // A size of 0 fits even a limit of 0, so the empty set is queued itself. It is not dropped, as
   // a null reference is.
   const AddressSetRef empty = List({});
   const ChopResult e = Chop(empty, 0);
   ASSERT_TRUE(e.status.IsOK());
   ASSERT_EQ(e.objects.size(), 1u);
   EXPECT_EQ(e.objects[0], empty());

   // No piece of a set with addresses can fit a limit of 0, so this is an error and not a split.
   EXPECT_EQ(Chop(List(Channels(1, 2)), 0).status, B_BAD_ARGUMENT);
   EXPECT_TRUE(Chop(AddressSetRef(), 4).status.IsOK());
   EXPECT_TRUE(Chop(AddressSetRef(), 4).pieces.empty());

   // Eight channels under a limit of 8: a set exactly at the limit is not split, and the same
   // object is queued.
   const AddressSetRef block = Block(Ch(1), Ch(8));
   const ChopResult whole = Chop(block, 8);
   ASSERT_TRUE(whole.status.IsOK());
   ASSERT_EQ(whole.objects.size(), 1u);
   EXPECT_EQ(whole.objects[0], block());
}

TEST(ChopAddressSetTest, SplitsIndexedBlocksAlongTheLargestSlot)
{
   // 2 categories x channels 1-10: the channel slot is split, slice 2, step 2.
   const ChopResult r = Chop(Indexed({{{0x8001, 0x8001}, {0x8002, 0x8002}}, {{1, 10}}}), 4);
   ASSERT_TRUE(r.status.IsOK());
   ASSERT_EQ(r.pieces.size(), 5u);
   for (size_t i = 0; i < r.pieces.size(); i++)
   {
      EXPECT_EQ(r.codes[i], INDEXED_BLOCK_ADDRESS_SET_TYPE_CODE);
      // Two categories times two channels. The pieces keep the indexed kind, so the category
      // ranges need not be spelled out address by address.
      EXPECT_EQ(r.pieces[i].size(), 4u);
   }
}

// Every piece fits, and the pieces together hold exactly the input's addresses, for sets of every kind.
TEST(ChopAddressSetTest, RandomSetsChopIntoFittingPiecesThatCoverTheInput)
{
   // The fixed seed repeats the same sets on every run of one build. Another compiler or standard
   // library may draw different sets, since neither the distribution's algorithm nor the
   // evaluation order of function arguments is fixed by the language.
   std::mt19937 rng(12345);
   auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
   // Declared as std::function because the lambda calls itself by this name, which it captures by
   // reference.
   std::function<AddressSetRef(int)> randomSet = [&](int depth) -> AddressSetRef
   {
      // Case 5, the nested multi set, can be drawn only while depth is above 0, which ends the
      // recursion.
      switch (pick(0, depth > 0 ? 5 : 4))
      {
      case 0:
         return Single(Ch(pick(1, 50), pick(0, 3)));
      case 1:
      {
         Addrs as;
         const int n = pick(0, 30);
         // Only 200 different addresses are possible, so repeats occur, and a chopped list has to
         // keep them.
         for (int i = 0; i < n; i++) as.push_back(Ch(pick(1, 50), pick(0, 3)));
         return List(as);
      }
      case 2:
      {
         Addrs as;
         const int n = pick(0, 30);
         for (int i = 0; i < n; i++) as.push_back(Ch(pick(1, 50), pick(0, 3)));
         return Table(as);
      }
      case 3:
         // The corners are drawn independently, so a block may descend in one token and ascend in
         // another. The largest has 20 x 6 x 3 = 360 addresses, well above the highest limit of
         // 40.
         return Block(ControlPointAddress(0x8001, pick(1, 20), pick(0, 5), pick(0, 2)),
                      ControlPointAddress(0x8001, pick(1, 20), pick(0, 5), pick(0, 2)));
      case 4:
      {
         // The first channel range ends at a + 12 at the latest and the second starts at a + 20,
         // so the two never overlap or touch. The slot therefore has a real gap that chopping must
         // respect.
         const int a = pick(1, 20), b = pick(0, 4);
         return Indexed(
             {{{0x8001, 0x8001}}, {{a, a + pick(0, 12)}, {a + 20, a + 20 + pick(0, 3)}}, {{b, b + pick(0, 3)}}});
      }
      default:
      {
         std::vector<AddressSetRef> members;
         // Zero members is a valid draw and gives an empty multi set.
         const int n = pick(0, 4);
         for (int i = 0; i < n; i++) members.push_back(randomSet(depth - 1));
         return Multi(members);
      }
      }
   };
   for (int round = 0; round < 300; round++)
   {
      const AddressSetRef set = randomSet(2);
      // The limit starts at 1, since 0 is refused for a set that has addresses.
      const uint32 limit = static_cast<uint32>(pick(1, 40));
      const ChopResult r = Chop(set, limit);
      ASSERT_TRUE(r.status.IsOK()) << "round " << round;
      // Multisets, so that an address held twice must also come out twice, while the order of the
      // pieces does not matter. Addresses are compared by all eight tokens.
      std::multiset<std::vector<int16>> got, want;
      for (const Addrs& p : r.pieces)
      {
         EXPECT_LE(p.size(), limit) << "round " << round;
         for (const ControlPointAddress& a : p) got.insert(std::vector<int16>(a.GetTokens(), a.GetTokens() + 8));
      }
      for (const ControlPointAddress& a : Enumerate(*set()))
         want.insert(std::vector<int16>(a.GetTokens(), a.GetTokens() + 8));
      EXPECT_EQ(got, want) << "round " << round;
   }
}

namespace
{
// A set chopped by walking it that refuses the walk: its chopping fails instead of giving no pieces.
TEST(ChopAddressSetTest, SetsThatCannotBeWalkedAreNotChoppedIntoNothing)
{
   // 32768 x 32768 addresses, about 1.07 billion, which the next check confirms is above the size
   // that may be iterated.
   const ConstAddressSetRef box(
       new BlockAddressSet(ControlPointAddress(0x8018, 0, 0), ControlPointAddress(0x8018, 32767, 32767)));
   ASSERT_GT(box()->GetSize(), MAX_ITERABLE_ADDRESS_SET_SIZE);
   // A block could be split by its corners without a walk. Wrapped in a filter set it has to be
   // walked, and the null filter removes nothing, so the size stays that of the box.
   const AddressSetRef unfiltered(new FilterAddressSet(box, ConstAddressFilterRef()));
   ASSERT_EQ(unfiltered()->GetSize(), box()->GetSize());

   const ChopResult r = Chop(unfiltered, 1000);
   // Success with an empty queue is what a null set gives, so a caller could not tell that a
   // billion addresses had been left out. The status has to carry the failure.
   EXPECT_EQ(r.status, B_TIMED_OUT);
   EXPECT_TRUE(r.pieces.empty());
}
} // namespace
