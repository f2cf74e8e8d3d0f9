// Single address and value sets: flat forms, readers, counts and iterators.
#include <gtest/gtest.h>

#include "qorvcommon/controlpoints/ValueTestSupport.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"

using namespace corvid;
using namespace qorvcommon;

namespace single_sets_test
{
using namespace value_test;

// A has three tokens and B has two, so the two can't be confused in the checks below.
const ControlPointAddress A(0x800A, 0x8018, 5), B(0x8018, 9);

TEST(SingleAddressSetTest, FlatFormAndAccessors)
{
   const SingleAddressSet set(A);
   EXPECT_EQ(set.GetSize(), 1u);
   EXPECT_EQ(set.GetFirstAddress(), A);
   EXPECT_EQ(set.GetLastAddress(), A);
   // The bytes are those of a list with one entry: a little-endian count of 1, then the address.
   EXPECT_EQ(Flat(set), Cat({LE<uint32>(1), Flat(A)}));
   // The type code is the starting sum, so this set and the bare address have different checksums.
   EXPECT_EQ(set.CalculateChecksum(), SINGLE_ADDRESS_SET_TYPE_CODE + A.CalculateChecksum());
   EXPECT_STREQ(set.GetClassName(), "SingleAddressSet");

   // The reference form writes the same bytes as the owning form, so the data does not reveal
   // which of them wrote it.
   const SingleReferenceAddressSet ref(A);
   EXPECT_EQ(Flat(ref), Flat(set));
   EXPECT_STREQ(ref.GetClassName(), "SingleReferenceAddressSet");

   SingleAddressSet copy(set);
   SingleAddressSet assigned(B);
   assigned = set;
   EXPECT_EQ(copy.GetFirstAddress(), A);
   EXPECT_EQ(assigned.GetFirstAddress(), A);
   // Changing the copy must leave the source at A. A copy that still pointed at the source's
   // address would fail here.
   copy.SetAddress(B);
   EXPECT_EQ(set.GetFirstAddress(), A) << "a copy points at its own address";
}

TEST(SingleAddressSetTest, Unflatten)
{
   // The reader keeps the first address and drops the rest, so B, A, A gives B. An empty list, a
   // cut off count and a count of 2 with data for one address give a default address, and the
   // status is OK in these cases too. Callers must look at the address, not the status, to see
   // whether one was read.
   const struct
   {
      const char* name;
      Bytes bytes;
      ControlPointAddress expected;
   } cases[] = {
       {"three addresses", Cat({LE<uint32>(3), Flat(B), Flat(A), Flat(A)}), B},
       {"empty list", LE<uint32>(0), ControlPointAddress()},
       {"three bytes", {1, 0, 0}, ControlPointAddress()},
       {"too short for its count", Cat({LE<uint32>(2), Flat(B)}), ControlPointAddress()},
   };
   for (const auto& c : cases)
   {
      // Starting from A shows that bad input resets the set instead of leaving the old address in
      // place.
      SingleAddressSet set(A);
      EXPECT_TRUE(set.Unflatten(c.bytes.data(), static_cast<uint32>(c.bytes.size())).IsOK()) << c.name;
      EXPECT_EQ(set.GetFirstAddress(), c.expected) << c.name;
   }
   // The bytes are well formed, so the refusal comes from the reference form itself, which leaves
   // its address as it was.
   SingleReferenceAddressSet ref(A);
   const Bytes one = Cat({LE<uint32>(1), Flat(B)});
   EXPECT_EQ(ref.Unflatten(one.data(), static_cast<uint32>(one.size())), B_UNIMPLEMENTED);
   EXPECT_EQ(ref.GetFirstAddress(), A);
}

TEST(SingleAddressSetTest, IteratorYieldsOnceAndClonesKeepTheirState)
{
   const SingleAddressSet set(A);
   ControlPointAddressSetIterator iter;
   ASSERT_TRUE(set.GetIterator(iter).IsOK());
   // Cloned before the first read, so it still has its address to give after the original is
   // spent.
   ControlPointAddressSetIterator before(iter);
   ASSERT_NE(iter.GetNextAddress(), nullptr);
   // Cloned after the one address was read, so the spent state has to be copied as well.
   ControlPointAddressSetIterator after(iter);
   EXPECT_EQ(iter.GetNextAddress(), nullptr);
   EXPECT_EQ(after.GetNextAddress(), nullptr) << "a clone of a spent iterator is spent";
   const ControlPointAddress* a = before.GetNextAddress();
   ASSERT_NE(a, nullptr);
   EXPECT_EQ(*a, A);
   EXPECT_EQ(before.GetNextAddress(), nullptr);
}

TEST(SingleValueSetTest, CountAndEndlessIterator)
{
   SingleValueSet set(Int32Value(6), 3);
   uint32 n = 0;
   ASSERT_TRUE(set.GetNumValues(n).IsOK());
   EXPECT_EQ(n, 3u);
   ControlPointValueSetIterator iter;
   ASSERT_TRUE(set.GetIterator(iter).IsOK());
   // Ten reads from a set with a count of 3 all succeed. The count is reported by GetNumValues and
   // does not end the iterator, so a caller has to stop by itself.
   for (uint32 i = 0; i < 10; i++)
   {
      const ControlPointValue* v = iter.GetNextValue();
      ASSERT_NE(v, nullptr) << i;
      EXPECT_EQ(v->GetValueInt32(), 6);
   }

   // PrintToStream writes to standard output, which is captured here to compare the text.
   testing::internal::CaptureStdout();
   set.PrintToStream();
   const std::string printed = testing::internal::GetCapturedStdout();
   // Printing does stop at the count: three lines, numbered 0/3 to 2/3.
   EXPECT_NE(printed.find("Contains 3 values:\nValue 0/3: CPV value(i)=6\nValue 1/3: CPV value(i)=6\nValue 2/3: CPV "
                          "value(i)=6\n"),
             std::string::npos)
       << printed;
   // A result of 0 from rfind with position 0 means that the text starts with this prefix. The
   // digits after 0x are left out as they differ between runs.
   EXPECT_EQ(printed.rfind("SingleValueSet 0x", 0), 0u);

   const uint32 checksum = set.CalculateChecksum();
   EXPECT_EQ(checksum, SINGLE_VALUE_SET_TYPE_CODE + Int32Value(6).CalculateChecksum());
   // The checksum is compared across a change of count from 3 to 0, so sets that differ only in
   // count can't be told apart by it.
   set.SetCount(0);
   EXPECT_EQ(set.CalculateChecksum(), checksum) << "the count takes no part";
   ASSERT_TRUE(set.GetNumValues(n).IsOK());
   EXPECT_EQ(n, 0u);
   EXPECT_EQ(Flat(set), Cat({LE<uint32>(0), Flat(Int32Value(6))})) << "the value is written whatever the count";
}

TEST(SingleValueSetTest, FlatFormAndReader)
{
   const SingleValueSet set(FloatValue(0.5f, 8), 4);
   const Bytes flat = Flat(set);
   EXPECT_EQ(flat, Cat({LE<uint32>(4), Flat(FloatValue(0.5f, 8))}));

   // A default set has an unset value and a count of 1, so the 4 seen after reading must come from
   // the bytes.
   SingleValueSet back;
   uint32 n = 0;
   ASSERT_TRUE(back.GetNumValues(n).IsOK());
   EXPECT_EQ(n, 1u);
   EXPECT_EQ(back.GetValue().GetValueType(), VALUE_TYPE_UNSET);
   ASSERT_TRUE(back.Unflatten(flat.data(), static_cast<uint32>(flat.size())).IsOK());
   EXPECT_TRUE(back.GetValue().IsDeeplyEqualTo(set.GetValue()));
   ASSERT_TRUE(back.GetNumValues(n).IsOK());
   EXPECT_EQ(n, 4u);

   // Two bytes: the value is emptied, the count stays.
   EXPECT_TRUE(back.Unflatten(flat.data(), 2).IsOK());
   EXPECT_EQ(back.GetValue().GetValueType(), VALUE_TYPE_UNSET);
   EXPECT_FALSE(back.GetValue().HasContextInfo());
   ASSERT_TRUE(back.GetNumValues(n).IsOK());
   EXPECT_EQ(n, 4u);

   // Exactly four bytes: the count is read, then the value reader fails for want of data.
   const Bytes four = LE<uint32>(9);
   EXPECT_EQ(back.Unflatten(four.data(), 4), B_ERROR);
   ASSERT_TRUE(back.GetNumValues(n).IsOK());
   // The failed call has already stored its count of 9, so a set may be partly changed after an
   // error.
   EXPECT_EQ(n, 9u);

   SingleReferenceValueSet ref(set.GetValue());
   EXPECT_EQ(ref.Unflatten(flat.data(), static_cast<uint32>(flat.size())), B_UNIMPLEMENTED);
   EXPECT_STREQ(ref.GetClassName(), "SingleReferenceValueSet");
   // The count is 1 when none is given, which is the one difference from the bytes of set, whose
   // count is 4.
   EXPECT_EQ(Flat(ref), Cat({LE<uint32>(1), Flat(FloatValue(0.5f, 8))}));
}

TEST(SingleValueSetTest, CopiesOwnTheirValue)
{
   SingleValueSet a(Int32Value(1), 2);
   SingleValueSet b(a);
   SingleValueSet c;
   c = a;
   // The source changes after both kinds of copy were made. The copies must keep 1, and the
   // assigned one must also have taken over the count of 2.
   a.SetValue(Int32Value(5));
   EXPECT_EQ(b.GetValue().GetValueInt32(), 1);
   EXPECT_EQ(c.GetValue().GetValueInt32(), 1);
   EXPECT_EQ(c.GetCount(), 2u);
}

} // namespace single_sets_test
