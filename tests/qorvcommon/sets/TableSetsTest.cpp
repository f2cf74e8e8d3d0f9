// Hash tables seen as sets: a table of pending values sent as an address set and a value set, pointer tables, the
// empty forms, the reader, copies and iterators over a changing table.
#include <gtest/gtest.h>

#include <vector>

#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/ValueTestSupport.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/ControlPointValueSetFactory.h"
#include "qorvcommon/sets/TableSets.h"
#include "support/SetContentsTestSupport.h"

using namespace corvid;
using namespace qorvcommon;
using namespace value_test;
using set_test::Addresses;
using set_test::Values;

namespace
{

using Addr = ControlPointAddress;
using PendingTable = Hashtable<Addr, ControlPointValue>;

// Supplies a table of three entries made by four puts, in an order that is not sorted, so that
// tests can tell table order from address order. Two entries share the value 7, which shows that
// equal values under different addresses stay separate.
class PendingValuesTest : public testing::Test
{
protected:
   void SetUp() override
   {
      ASSERT_TRUE(_table.Put(Addr(0x8018, 3), FloatValue(0.5f)).IsOK());
      ASSERT_TRUE(_table.Put(Addr(0x8018, 1), Int32Value(7)).IsOK());
      ASSERT_TRUE(_table.Put(Addr(0x8019, 3), Int32Value(7)).IsOK());
      ASSERT_TRUE(_table.Put(Addr(0x8018, 3), FloatValue(-1.0f)).IsOK()); // a later value keeps the place
   }

   // The sets in the tests wrap this table instead of copying it. As a fixture member it outlives
   // the sets, which are local to the test bodies.
   PendingTable _table;
};

TEST_F(PendingValuesTest, ArchivedPairReadsBackInMatchingOrder)
{
   // Both sets look at the same table, so address i and value i come from the same entry as long
   // as the table does not change between the two saves.
   const TableAddressSet<ControlPointValue> addresses(_table);
   const TableValueSet<Addr> values(_table);

   Message a, v;
   ASSERT_TRUE(addresses.SaveToArchive(a).IsOK());
   ASSERT_TRUE(values.SaveToArchive(v).IsOK());
   // The address set keeps its table code, but the values are archived as a list, because a table
   // of values can't be read back without its keys.
   EXPECT_EQ(a.what, TABLE_ADDRESS_SET_TYPE_CODE);
   EXPECT_EQ(v.what, LIST_VALUE_SET_TYPE_CODE);

   AddressSetRef readA = GetDefaultAddressSetFactory()->GetControlPointAddressSet(a);
   ValueSetRef readV = GetDefaultValueSetFactory()->GetControlPointValueSet(v);
   ASSERT_NE(readA(), nullptr);
   ASSERT_NE(readV(), nullptr);
   EXPECT_STREQ(readA()->GetClassName(), "TableAddressSet");
   EXPECT_STREQ(readV()->GetClassName(), "ListValueSet");

   const std::vector<Addr> gotA = Addresses(*readA());
   const std::vector<ControlPointValue> gotV = Values(*readV());
   // Both sizes are asserted before the loop, which indexes the two vectors together.
   ASSERT_EQ(gotA.size(), 3u);
   ASSERT_EQ(gotV.size(), 3u);
   for (uint32 i = 0; i < 3; i++)
   {
      // Looks up the value by the address that was read back, so a shift between the two sequences
      // would pair an address with the wrong value and fail.
      const ControlPointValue* expected = _table.Get(gotA[i]);
      ASSERT_NE(expected, nullptr);
      EXPECT_TRUE(gotV[i].IsDeeplyEqualTo(*expected)) << i;
   }
   EXPECT_EQ(gotA, Addresses(addresses));
   // The address that was put twice is still in front, in its first place.
   EXPECT_EQ(gotA.front(), Addr(0x8018, 3));
}

TEST_F(PendingValuesTest, FlatFormsAndChecksums)
{
   const TableAddressSet<ControlPointValue> addresses(_table);
   const TableValueSet<Addr> values(_table);
   EXPECT_EQ(Flat(addresses),
             Cat({LE<uint32>(3), Flat(Addr(0x8018, 3)), Flat(Addr(0x8018, 1)), Flat(Addr(0x8019, 3))}));
   const Bytes flatValues = Flat(values);
   // Guards the iterator arithmetic below. The smallest form is 12 bytes: eight of 0xFF and a four
   // byte count, as EmptyForms shows.
   ASSERT_GE(flatValues.size(), 12u);
   EXPECT_EQ(Bytes(flatValues.begin(), flatValues.begin() + 8), Bytes(8, 0xFF));
   // ListValueSet reads these bytes directly, so the two classes have to keep the same layout.
   ListValueSet list;
   ASSERT_TRUE(list.Unflatten(flatValues.data(), static_cast<uint32>(flatValues.size())).IsOK());
   ASSERT_EQ(list.GetValues().GetNumItems(), 3u);
   // The value is -1.0, the later of the two put under that address, and not 0.5.
   EXPECT_TRUE(list.GetValues()[0].IsDeeplyEqualTo(FloatValue(-1.0f)));

   // The checksum is the type code plus the sum of the entries' checksums, with uint32
   // wrap-around, so order plays no part. The values start from the table code although they are
   // archived under the list code.
   uint32 addressSum = TABLE_ADDRESS_SET_TYPE_CODE, valueSum = TABLE_VALUE_SET_TYPE_CODE;
   for (auto it = _table.GetIterator(); it.HasCurrent(); it++)
   {
      addressSum += it.CurrentKey().CalculateChecksum();
      valueSum += it.CurrentValue().CalculateChecksum();
   }
   EXPECT_EQ(addresses.CalculateChecksum(), addressSum);
   EXPECT_EQ(values.CalculateChecksum(), valueSum);
   EXPECT_EQ(addresses.GetFirstAddress(), Addr(0x8018, 3));
   EXPECT_EQ(addresses.GetLastAddress(), Addr(0x8019, 3));
}

TEST(TableSetsTest, EmptyForms)
{
   const TableAddressSet<ControlPointValue> emptyTable;
   // Has no table behind it at all, and must still act like a set over an empty one.
   const PointerTableAddressSet<Void> noTable;
   for (const IControlPointAddressSet* s : {static_cast<const IControlPointAddressSet*>(&emptyTable),
                                            static_cast<const IControlPointAddressSet*>(&noTable)})
   {
      EXPECT_EQ(s->GetSize(), 0u) << s->GetClassName();
      // Four zero bytes are a count of 0.
      EXPECT_EQ(Flat(*s), Bytes(4, 0)) << s->GetClassName();
      // With no entries to add, the sum is the bare type code. The literal makes the test fail if
      // the constant's value changes.
      EXPECT_EQ(s->CalculateChecksum(), 0x63736933u) << s->GetClassName();
      EXPECT_EQ(s->GetFirstAddress(), Addr());
      EXPECT_EQ(s->GetLastAddress(), Addr());
      EXPECT_TRUE(Addresses(*s).empty());
   }
   const TableValueSet<Addr> emptyValues;
   // Starts away from 0, so the check proves that the call wrote the count.
   uint32 n = 99;
   ASSERT_TRUE(emptyValues.GetNumValues(n).IsOK());
   EXPECT_EQ(n, 0u);
   EXPECT_EQ(Flat(emptyValues), Cat({Bytes(8, 0xFF), LE<uint32>(0)}));
   EXPECT_EQ(emptyValues.CalculateChecksum(), 0x63766932u);
   Message archive;
   ASSERT_TRUE(emptyValues.SaveToArchive(archive).IsOK());
   EXPECT_EQ(archive.what, LIST_VALUE_SET_TYPE_CODE);
}

TEST(TableSetsTest, PointerTableArchiveReadsBackAsTableSet)
{
   const Addr a(0x8018, 5), b(0x8018, 2), bAgain(0x8018, 2);
   PointerAddressTable<Void> table;
   ASSERT_TRUE(table.Put(&a, Void()).IsOK());
   ASSERT_TRUE(table.Put(&b, Void()).IsOK());
   ASSERT_TRUE(table.Put(&bAgain, Void()).IsOK()); // the same address behind another pointer is the same key
   PointerTableAddressSet<Void> set(&table);
   EXPECT_EQ(set.GetSize(), 2u);
   // The third put replaced an entry instead of adding one, so b is summed once.
   EXPECT_EQ(set.CalculateChecksum(), 0x63736933u + a.CalculateChecksum() + b.CalculateChecksum());
   EXPECT_EQ(set.GetLastAddress(), b);

   Message archive;
   ASSERT_TRUE(set.SaveToArchive(archive).IsOK());
   AddressSetRef back = GetDefaultAddressSetFactory()->GetControlPointAddressSet(archive);
   // The archive holds addresses, not pointers, so it is rebuilt as a set that owns its table.
   ASSERT_NE(back(), nullptr);
   EXPECT_STREQ(back()->GetClassName(), "TableAddressSet");
   EXPECT_EQ(Addresses(*back()), (std::vector<Addr>{a, b}));

   // Even its own archive is refused, since this form holds pointers to addresses that live
   // elsewhere. Both refusals leave the two entries in place.
   EXPECT_EQ(set.SetFromArchive(archive), B_UNIMPLEMENTED);
   EXPECT_EQ(set.Unflatten(nullptr, 0), B_UNIMPLEMENTED);
   EXPECT_EQ(set.GetSize(), 2u);
}

TEST(TableSetsTest, ReaderCases)
{
   const Addr a(1), b(2);
   // Too few bytes for a count gives an empty set and no error. A count of 3 with data for two
   // addresses and eight bytes more is an error, and the set ends up empty there as well. A
   // repeated address is stored once, in its first place.
   const struct
   {
      const char* what;
      Bytes bytes;
      status_t expected;
      std::vector<Addr> result;
   } cases[] = {
       {"three bytes", Bytes(3, 1), B_NO_ERROR, {}},
       {"repeated address keeps its first place", Cat({LE<uint32>(3), Flat(a), Flat(b), Flat(a)}), B_NO_ERROR, {a, b}},
       {"count of 3 with 40 bytes", Cat({LE<uint32>(3), Flat(a), Flat(b), Bytes(8, 0)}), B_BAD_DATA, {}},
       {"trailing bytes ignored", Cat({LE<uint32>(1), Flat(b), Bytes(5, 9)}), B_NO_ERROR, {b}},
   };
   for (const auto& c : cases)
   {
      // Starts with an address found in none of the cases, so an old entry left behind would show
      // up in the comparison.
      PendingTable outside;
      ASSERT_TRUE(outside.Put(Addr(9), Int32Value(9)).IsOK());
      TableAddressSet<ControlPointValue> set(outside);
      // The bytes hold addresses without values, so the reader stores this default under each
      // address.
      set.SetDefaultValue(Int32Value(4));
      EXPECT_EQ(set.Unflatten(c.bytes.data(), static_cast<uint32>(c.bytes.size())), c.expected) << c.what;
      EXPECT_EQ(Addresses(set), c.result) << c.what;
      EXPECT_EQ(outside.GetNumItems(), c.result.size()) << c.what << ": the outside table is rewritten";
      for (auto it = outside.GetIterator(); it.HasCurrent(); it++)
         EXPECT_TRUE(it.CurrentValue().IsDeeplyEqualTo(Int32Value(4))) << c.what;
   }

   TableAddressSet<ControlPointValue> set;
   ASSERT_TRUE(set.GetTable().Put(a, ControlPointValue()).IsOK());
   // The type code is checked before the table is touched: on a mismatch the one entry survives.
   // The matching code without content, tried next, clears the table and succeeds.
   EXPECT_EQ(set.SetFromArchive(Message(LIST_ADDRESS_SET_TYPE_CODE)), B_TYPE_MISMATCH);
   EXPECT_EQ(set.GetSize(), 1u);
   EXPECT_TRUE(set.SetFromArchive(Message(TABLE_ADDRESS_SET_TYPE_CODE)).IsOK());
   EXPECT_EQ(set.GetSize(), 0u);

   TableValueSet<Addr> values;
   // A value table can't be read from bytes, since values alone do not give the keys. The factory
   // therefore returns null for its code.
   EXPECT_EQ(values.Unflatten(nullptr, 0), B_UNIMPLEMENTED);
   EXPECT_TRUE(GetDefaultValueSetFactory()->GetControlPointValueSet(TABLE_VALUE_SET_TYPE_CODE).IsNull());
}

TEST(TableSetsTest, CopyStopsWrappingTheOutsideTable)
{
   PendingTable outside;
   ASSERT_TRUE(outside.Put(Addr(1), Int32Value(1)).IsOK());
   TableAddressSet<ControlPointValue> wrapper(outside);
   TableAddressSet<ControlPointValue> copy;
   // Assignment copies the entries into a table of the copy's own. The copy constructor of the
   // value set below does the same.
   copy = wrapper;
   TableValueSet<Addr> valueWrapper(outside);
   const TableValueSet<Addr> valueCopy(valueWrapper);
   // The put comes after the copies were made: the wrapper follows the outside table to 2 entries,
   // while both copies stay at 1.
   ASSERT_TRUE(outside.Put(Addr(2), Int32Value(2)).IsOK());
   EXPECT_EQ(wrapper.GetSize(), 2u);
   EXPECT_EQ(copy.GetSize(), 1u);
   uint32 n = 0;
   ASSERT_TRUE(valueCopy.GetNumValues(n).IsOK());
   EXPECT_EQ(n, 1u);
}

TEST(TableSetsTest, IteratorsOverAChangingTable)
{
   PendingTable table;
   for (int i = 0; i < 4; i++) ASSERT_TRUE(table.Put(Addr(i), Int32Value(i)).IsOK());
   const TableAddressSet<ControlPointValue> set(table);
   ControlPointAddressSetIterator a;
   ASSERT_TRUE(set.GetIterator(a).IsOK());
   EXPECT_EQ(*a.GetNextAddress(), Addr(0));
   // The clone takes over the position, so it goes on with 1. Reading 1 and 2 through it does not
   // move the original, whose next address is still 1.
   ControlPointAddressSetIterator b(a);
   EXPECT_EQ(*b.GetNextAddress(), Addr(1));
   EXPECT_EQ(*b.GetNextAddress(), Addr(2));
   EXPECT_EQ(*a.GetNextAddress(), Addr(1));

   // The entry that a's next call returns goes away: a returns its copy of it, then goes on.
   ASSERT_TRUE(table.Remove(Addr(2)).IsOK());
   EXPECT_EQ(*a.GetNextAddress(), Addr(2));
   EXPECT_EQ(*a.GetNextAddress(), Addr(3));
   EXPECT_EQ(a.GetNextAddress(), nullptr);
}

} // namespace
