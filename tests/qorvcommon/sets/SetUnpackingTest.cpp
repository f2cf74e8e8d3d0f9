/*
 * Checks the helpers that walk address sets and value sets: reading pairs into a table, counting
 * addresses absent from another set, stepping to the next value of a sequence, and deriving wait
 * and fade time addresses. Small builders supply the input sets, some with iterators that do not
 * end, so the tests also prove that the walks stop. Most tests run a table of cases through one
 * helper and compare the result, order included, with a literal list. The capture time test
 * compares two ways of building the same addresses, one by walking them and one by reusing the
 * set's structure.
 */
#include <gtest/gtest.h>

#include "../controlpoints/AddressInfoTestSupport.h"
#include "SetAlgebraTestSupport.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/CPFlags.h"
#include "qorvcommon/controlpoints/SetTypeCodes.h"
#include "qorvcommon/controlpoints/ValueTestSupport.h"
#include "qorvcommon/sets/SetUnpacking.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;

namespace set_unpacking_test
{
using namespace algebra_test;
using addressinfotest::Address;
using value_test::Int32Value;

using PairTable = Hashtable<ControlPointAddress, ControlPointValue>;

// Copies the table into a vector in iteration order, so that comparing with a literal list checks
// the place of a key as well as its value.
std::vector<std::pair<ControlPointAddress, ControlPointValue>> Entries(const PairTable& t)
{
   std::vector<std::pair<ControlPointAddress, ControlPointValue>> out;
   for (auto it = t.GetIterator(); it.HasCurrent(); it++) out.emplace_back(it.CurrentKey(), it.CurrentValue());
   return out;
}

// A value set whose iterator never ends on its own, like list and single value sets.
ValueSetRef Forever(const ControlPointValue& v)
{
   // The count of 1 does not limit the iterator, which repeats the value for as long as it is
   // asked. Code that walks this set needs a bound of its own.
   return ValueSetRef(new SingleValueSet(v, 1));
}

// A list that cycles through its values without end.
ValueSetRef Cycling(const ControlPointValue& a, const ControlPointValue& b)
{
   ListValueSet* l = new ListValueSet(a, b);
   // With two values in the list, -2 sends the iterator back to the first one after the last,
   // giving one, two, one, two, one over five reads.
   l->SetRepeatIndex(-2);
   return ValueSetRef(l);
}

TEST(UnpackingTest, PairsAreReadInStepAndBounded)
{
   const ControlPointValue one = Int32Value(1), two = Int32Value(2), three = Int32Value(3);
   struct Case
   {
      const char* name;
      AddressSetRef addresses;
      ValueSetRef values;
      // Upper limit on the pairs read. UINT32_MAX leaves the ends of the two sets as the practical
      // bound.
      uint32 maxPairs;
      // Listed in table order, which is the order in which the addresses were first put.
      std::vector<std::pair<ControlPointAddress, ControlPointValue>> expected;
   };
   // The walk stops at whichever comes first: the last address, the last value or maxPairs. With a
   // repeated address, Ch(1) gets one, Ch(2) gets two, then Ch(1) is overwritten with three but
   // stays in front. The last case pairs three addresses with an empty value set, so nothing is
   // stored.
   const Case cases[] = {
       {"every pair",
        List({Ch(1), Ch(2)}),
        ValueSetRef(new ListValueSet(one, two)),
        UINT32_MAX,
        {{Ch(1), one}, {Ch(2), two}}},
       {"first pair only", List({Ch(1), Ch(2)}), ValueSetRef(new ListValueSet(one, two)), 1, {{Ch(1), one}}},
       {"none", List({Ch(1)}), ValueSetRef(new ListValueSet(one)), 0, {}},
       {"repeating single value",
        Block(Ch(1), Ch(3)),
        Forever(three),
        UINT32_MAX,
        {{Ch(1), three}, {Ch(2), three}, {Ch(3), three}}},
       {"repeated address keeps place, takes later value",
        List({Ch(1), Ch(2), Ch(1)}),
        ValueSetRef(new ListValueSet(one, two, three)),
        UINT32_MAX,
        {{Ch(1), three}, {Ch(2), two}}},
       {"endless list, bounded by the addresses",
        Block(Ch(1), Ch(5)),
        Cycling(one, two),
        UINT32_MAX,
        {{Ch(1), one}, {Ch(2), two}, {Ch(3), one}, {Ch(4), two}, {Ch(5), one}}},
       {"endless list, bounded by maxPairs",
        Block(Ch(1), Ch(5)),
        Cycling(one, two),
        3,
        {{Ch(1), one}, {Ch(2), two}, {Ch(3), one}}},
       {"fewer values than addresses", List({Ch(1), Ch(2), Ch(3)}), ValueSetRef(new MultiValueSet), UINT32_MAX, {}},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      PairTable table;
      // Storing no pair still counts as success here, as the cases with a limit of 0 and with no
      // values show. The table is new in each pass, so nothing carries over between cases.
      ASSERT_TRUE(UnpackAddressValuePairs(*c.addresses(), *c.values(), table, c.maxPairs).IsOK());
      EXPECT_EQ(Entries(table), c.expected);
   }

   // Both start with values that differ from the expected pair, so the checks prove that the call
   // wrote them.
   ControlPointAddress a = Ch(9);
   ControlPointValue v = one;
   ASSERT_TRUE(UnpackAddressValuePair(*List({Ch(5), Ch(6)})(), *Forever(two)(), a, v).IsOK());
   EXPECT_EQ(a, Ch(5));
   EXPECT_EQ(v, two);
   // The single pair form reports an empty address set as an error, unlike the table form. The
   // value set offers three, so an early write to v would show: both outputs must keep Ch(5) and
   // two.
   EXPECT_EQ(UnpackAddressValuePair(*List({})(), *Forever(three)(), a, v), B_DATA_NOT_FOUND);
   EXPECT_EQ(a, Ch(5));
   EXPECT_EQ(v, two);
}

TEST(UnpackingTest, CountsAddressesMissingFromAnotherSet)
{
   // Four entries but three distinct addresses, which tells the two ways of counting apart.
   const AddressSetRef withRepeat = List({Ch(1), Ch(1), Ch(2), Ch(3)});
   struct Case
   {
      const char* name;
      // Plain pointers, because null is one of the inputs. The references declared outside the
      // struct keep the sets alive while the cases run.
      const IControlPointAddressSet* a;
      const IControlPointAddressSet* b;
      uint32 expected;
   };
   const AddressSetRef other = List({Ch(2), Ch(7)}), empty = List({}), block = Block(Ch(1), Ch(10));
   // Without a usable b the result is the size of a, repeats included, so 4. Otherwise distinct
   // addresses are counted: 1, 2 and 3 without 2 leaves 2, and the block 1 to 10 without 2 and 7
   // leaves 8.
   const Case cases[] = {
       {"null a", nullptr, other(), 0},
       {"null b counts repeats", withRepeat(), nullptr, 4},
       {"empty b counts repeats", withRepeat(), empty(), 4},
       {"distinct addresses only", withRepeat(), other(), 2},
       {"all present", withRepeat(), block(), 0},
       {"block minus list", block(), other(), 8},
   };
   for (const Case& c : cases) EXPECT_EQ(GetNumCPsInSetAThatAreNotInSetB(c.a, c.b), c.expected) << c.name;

   // Unpacking adds to what the table already holds. Ch(50) plus the three distinct addresses
   // gives 4 items, and Ch(50) keeps the first place.
   Hashtable<ControlPointAddress, Void> table;
   ASSERT_TRUE(table.Put(Ch(50), Void()).IsOK());
   ASSERT_TRUE(UnpackAddresses(*withRepeat(), table).IsOK());
   EXPECT_EQ(table.GetNumItems(), 4u);
   EXPECT_EQ(*table.GetFirstKey(), Ch(50));
}

TEST(UnpackingTest, NextValueInSequenceWrapsAndLeavesTheIteratorAlone)
{
   const ControlPointValue one = Int32Value(1), two = Int32Value(2), three = Int32Value(3), seven = Int32Value(7);
   const ListValueSet values(one, two, three);
   ControlPointValueSetIterator iter;
   ASSERT_TRUE(values.GetIterator(iter).IsOK());
   struct Case
   {
      ControlPointValue current;
      // How many values from the start of the sequence take part, which may be fewer than the set
      // holds.
      uint32 maxValues;
      ControlPointValue expected;
   };
   // The last value taking part wraps to the first: with a limit of 2, two is followed by one
   // although three comes next in the list. A value that is not found, such as seven, also yields
   // the first. A limit of 0 yields a default value.
   const Case cases[] = {{one, 3, two},   {two, 3, three}, {three, 3, one},
                         {seven, 3, one}, {two, 2, one},   {one, 0, ControlPointValue()}};
   for (const Case& c : cases) EXPECT_EQ(GetNextValueInSequence(iter, c.current, c.maxValues), c.expected);
   // After six lookups through the same iterator its next value is still the first one, so the
   // helper must not move the caller's iterator.
   const ControlPointValue* firstStill = iter.GetNextValue();
   ASSERT_NE(firstStill, nullptr);
   EXPECT_EQ(*firstStill, one);

   // A single value set never ends: the bound stops the walk.
   const ValueSetRef singleSet = Forever(seven);
   ControlPointValueSetIterator single;
   ASSERT_TRUE(singleSet()->GetIterator(single).IsOK());
   // With a limit of 1, seven is both first and last and wraps to itself. The next call looks for
   // a value that is absent and falls back to the first.
   EXPECT_EQ(GetNextValueInSequence(single, seven, 1), seven);
   EXPECT_EQ(GetNextValueInSequence(single, one, 1), seven);
}

TEST(UnpackingTest, CaptureTimeSetsByAddressAndByStructure)
{
   const ControlPointAddress level1 = Address("Input Level 1"), level3 = Address("Input Level 3");
   const ControlPointAddress clip1 = Address("Input Clip 1");
   // The rest of the test rests on these catalogue flags: the level has both capture times and the
   // clip has neither.
   ASSERT_EQ(GetAddressInfo(level1).GetFlags().IsBitSet(CP_FLAG_WAIT_TIME), true);
   ASSERT_EQ(GetAddressInfo(level1).GetFlags().IsBitSet(CP_FLAG_FADE_TIME), true);
   ASSERT_EQ(GetAddressInfo(clip1).GetFlags().IsBitSet(CP_FLAG_WAIT_TIME), false);
   ASSERT_EQ(GetAddressInfo(clip1).GetFlags().IsBitSet(CP_FLAG_FADE_TIME), false);

   const AddressSetRef block = Block(level1, level3);
   // Passing false visits the addresses one by one and gives a list. Passing true derives new sets
   // from the structure of the input.
   const AddressSetRef walked = CreateCaptureTimesAddressSet(*block(), false);
   ASSERT_TRUE(walked.IsValid());
   EXPECT_EQ(walked()->TypeCode(), LIST_ADDRESS_SET_TYPE_CODE);
   // The walk puts the wait and fade address of one control point side by side, so three levels
   // give six entries in alternating order.
   Addrs expected;
   for (const ControlPointAddress& a : Enumerate(*block()))
   {
      expected.push_back(a.WithPrefix(WAIT_TIME_TOKEN));
      expected.push_back(a.WithPrefix(FADE_TIME_TOKEN));
   }
   EXPECT_EQ(Enumerate(*walked()), expected);

   const AddressSetRef cheated = CreateCaptureTimesAddressSet(*block(), true);
   ASSERT_TRUE(cheated.IsValid());
   ASSERT_EQ(cheated()->TypeCode(), MULTI_ADDRESS_SET_TYPE_CODE);
   // The cast is valid only because the type code was asserted just before.
   const Queue<AddressSetRef>& parts = static_cast<const MultiAddressSet*>(cheated())->GetSubsets();
   ASSERT_EQ(parts.GetNumItems(), 2u);
   // Here the order is grouped by token: the waits of levels 1 to 3 form one block and the fades a
   // second one. The addresses match those of the walk, but their sequence does not.
   EXPECT_EQ(Enumerate(*parts[0]()),
             Enumerate(*Block(level1.WithPrefix(WAIT_TIME_TOKEN), level3.WithPrefix(WAIT_TIME_TOKEN))()));
   EXPECT_EQ(Enumerate(*parts[1]()),
             Enumerate(*Block(level1.WithPrefix(FADE_TIME_TOKEN), level3.WithPrefix(FADE_TIME_TOKEN))()));

   // Without capture times: null in both modes.
   EXPECT_TRUE(CreateCaptureTimesAddressSet(*List({clip1})(), false).IsNull());
   EXPECT_TRUE(CreateCaptureTimesAddressSet(*Block(clip1, clip1)(), true).IsNull());

   // Lists can't be cheated on: null and a critical log line naming the type code.
   {
      LogCapture log;
      EXPECT_TRUE(CreateCaptureTimesAddressSet(*List({level1})(), true).IsNull());
      EXPECT_TRUE(log.Contains("Can not cheat on this type of set! 1668507953"));
   }
   // One address with capture times is enough for a result, even when its neighbour has none.
   EXPECT_TRUE(CreateCaptureTimesAddressSet(*List({level1, clip1})(), false).IsValid());

   // Multi sets gather their members' parts; unsupported members add nothing.
   const AddressSetRef multi = Multi({Block(level1, level1), List({level3}), Block(clip1, clip1)});
   const AddressSetRef fromMulti = CreateCaptureTimesAddressSet(*multi(), true);
   ASSERT_TRUE(fromMulti.IsValid());
   EXPECT_EQ(Enumerate(*fromMulti()), (Addrs{level1.WithPrefix(WAIT_TIME_TOKEN), level1.WithPrefix(FADE_TIME_TOKEN)}));

   // Indexed block sets gain a first slot holding the token.
   const AddressSetRef indexed =
       Indexed({{{level1.GetToken(0), level1.GetToken(0)}}, {{level1.GetToken(1), level1.GetToken(1)}}, {{1, 2}}});
   const AddressSetRef fromIndexed = CreateCaptureTimesAddressSet(*indexed(), true);
   ASSERT_TRUE(fromIndexed.IsValid());
   ASSERT_EQ(fromIndexed()->TypeCode(), MULTI_ADDRESS_SET_TYPE_CODE);
   const Queue<AddressSetRef>& ip = static_cast<const MultiAddressSet*>(fromIndexed())->GetSubsets();
   ASSERT_EQ(ip.GetNumItems(), 2u);
   EXPECT_EQ(ip[0]()->TypeCode(), INDEXED_BLOCK_ADDRESS_SET_TYPE_CODE);
   EXPECT_EQ(Enumerate(*ip[0]()),
             (Addrs{level1.WithPrefix(WAIT_TIME_TOKEN), Address("Input Level 2").WithPrefix(WAIT_TIME_TOKEN)}));
}

} // namespace set_unpacking_test
