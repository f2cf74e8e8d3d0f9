// Multi address and value sets and the negate value set: contents, quotas, flat forms, the reader's refusals,
// nesting limits and print forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/NestingDepthGuard.h"
#include "qorvcommon/controlpoints/ValueTestSupport.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/ControlPointValueSetFactory.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"
#include "qorvcommon/sets/MultiValueSet.h"
#include "qorvcommon/sets/NegateValueSet.h"
#include "qorvcommon/sets/NestedSetReading.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"
#include "qorvcommon/sets/TableSets.h"
#include "support/LogCapture.h"
#include "support/SetContentsTestSupport.h"

using namespace corvid;
using namespace qorvcommon;

namespace multi_and_negate_sets_test
{
using namespace value_test;
using set_test::Addresses;
using set_test::Make;
using set_test::Walk;

using Addr = ControlPointAddress;

const Addr A(0x8018, 1), B(0x8018, 2), C(0x8019, 7);

// Frames one subset as a multi set stores it: body size, type code, body. The size leaves out the
// 8-byte header, so a 4-byte body makes a 12-byte entry.
Bytes Entry(uint32 code, const Bytes& body)
{
   return Cat({LE<uint32>(static_cast<uint32>(body.size())), LE<uint32>(code), body});
}

TEST(MultiAddressSetTest, SubsetsInTurnAndTheirEnds)
{
   MultiAddressSet multi;
   ASSERT_TRUE(multi.GetSubsets().AddTail(Make<ListAddressSet>(A, B)).IsOK());
   // An empty subset in the middle must be passed over, not taken for the end of the walk.
   ASSERT_TRUE(multi.GetSubsets().AddTail(Make<ListAddressSet>()).IsOK());
   ASSERT_TRUE(multi.GetSubsets().AddTail(Make<SingleAddressSet>(C)).IsOK());
   EXPECT_EQ(multi.GetSize(), 3u);
   EXPECT_EQ(Addresses(multi), (std::vector<Addr>{A, B, C}));
   EXPECT_EQ(multi.GetFirstAddress(), A);
   EXPECT_EQ(multi.GetLastAddress(), C);
   EXPECT_EQ(multi.CalculateChecksum(), MULTI_ADDRESS_SET_TYPE_CODE + multi.GetSubsets()[0]()->CalculateChecksum() +
                                            multi.GetSubsets()[1]()->CalculateChecksum() +
                                            multi.GetSubsets()[2]()->CalculateChecksum());

   // The first address is asked of the first subset alone. That one is empty, so the answer is a
   // default address although A follows in the second.
   MultiAddressSet emptyFirst;
   ASSERT_TRUE(emptyFirst.GetSubsets().AddTail(Make<ListAddressSet>()).IsOK());
   ASSERT_TRUE(emptyFirst.GetSubsets().AddTail(Make<ListAddressSet>(A)).IsOK());
   EXPECT_EQ(emptyFirst.GetFirstAddress(), Addr());

   // A null subset is skipped by the size, which is 1 + 2, but ends the walk, which yields only A.
   // GetSize() can thus be larger than the number of addresses the iterator gives.
   MultiAddressSet withNull;
   ASSERT_TRUE(withNull.GetSubsets().AddTail(Make<ListAddressSet>(A)).IsOK());
   ASSERT_TRUE(withNull.GetSubsets().AddTail(AddressSetRef()).IsOK());
   ASSERT_TRUE(withNull.GetSubsets().AddTail(Make<ListAddressSet>(B, C)).IsOK());
   EXPECT_EQ(withNull.GetSize(), 3u);
   EXPECT_EQ(Addresses(withNull), (std::vector<Addr>{A}));

   const MultiAddressSet empty;
   EXPECT_EQ(empty.GetSize(), 0u);
   // No subset count is written, so an empty multi set flattens to nothing; a reader goes by the
   // end of the bytes.
   EXPECT_EQ(empty.FlattenedSize(), 0u);
   EXPECT_TRUE(Addresses(empty).empty());
   EXPECT_EQ(empty.GetFirstAddress(), Addr());
}

TEST(MultiAddressSetTest, FlatFormOf56Bytes)
{
   MultiAddressSet multi;
   ASSERT_TRUE(multi.GetSubsets().AddTail(Make<ListAddressSet>(A, B)).IsOK());
   ASSERT_TRUE(multi.GetSubsets().AddTail(Make<ListAddressSet>()).IsOK());
   // The first body is 4 bytes of count and two addresses of 16, hence 36. The second is a count
   // of 0 in 4 bytes. With two headers of 8 the total is 8 + 36 + 8 + 4 = 56.
   const Bytes expected = Cat({LE<uint32>(36), LE<uint32>(0x63736931), LE<uint32>(2), Flat(A), Flat(B), LE<uint32>(4),
                               LE<uint32>(0x63736931), LE<uint32>(0)});
   ASSERT_EQ(expected.size(), 56u);
   EXPECT_EQ(Flat(multi), expected);

   MultiAddressSet back;
   ASSERT_TRUE(back.Unflatten(expected.data(), 56).IsOK());
   ASSERT_EQ(back.GetSubsets().GetNumItems(), 2u);
   EXPECT_EQ(Addresses(back), (std::vector<Addr>{A, B}));
   EXPECT_EQ(Flat(back), expected);
}

TEST(MultiAddressSetTest, ReaderRefusals)
{
   const Bytes good = Entry(0x63736936, Cat({LE<uint32>(1), Flat(C)})); // one single set
   // Reading stops at the first bad entry and keeps the subsets before it, so rows that begin with
   // `good` keep one. No bytes at all is a valid empty set, but one to seven bytes are a cut
   // header. The row in which the subset refuses its bytes has a list that counts two addresses
   // and holds one.
   const struct
   {
      const char* what;
      Bytes bytes;
      status_t expected;
      uint32 subsetsKept;
      const char* logged;
   } cases[] = {
       {"no bytes", {}, B_NO_ERROR, 0, nullptr},
       {"one byte", Bytes(1, 0), B_BAD_DATA, 0, nullptr},
       {"seven bytes", Bytes(7, 0), B_BAD_DATA, 0, nullptr},
       {"size past the end", Cat({good, LE<uint32>(100), LE<uint32>(0x63736931), Bytes(4, 0)}), B_BAD_DATA, 1, nullptr},
       {"unknown code", Cat({good, Entry(0x63736939, LE<uint32>(0))}), B_BAD_DATA, 1,
        "GetControlPointAddressSet():  Unknown type code 1668507961\n"},
       {"subset refuses its bytes", Entry(0x63736931, Cat({LE<uint32>(2), Flat(A)})), B_BAD_DATA, 0, nullptr},
       {"header of a second entry cut short", Cat({good, Bytes(5, 0)}), B_BAD_DATA, 1, nullptr},
   };
   for (const auto& c : cases)
   {
      // A capture for each case keeps the messages of one row from counting in the next.
      LogCapture log;
      MultiAddressSet multi;
      // The set starts with one subset, so a kept count of 0 proves that old subsets go even when
      // there are no bytes or the read fails.
      ASSERT_TRUE(multi.GetSubsets().AddTail(Make<ListAddressSet>(A)).IsOK());
      EXPECT_EQ(multi.Unflatten(c.bytes.data(), static_cast<uint32>(c.bytes.size())), c.expected) << c.what;
      EXPECT_EQ(multi.GetSubsets().GetNumItems(), c.subsetsKept) << c.what;
      // A null `logged` demands silence: of these refusals only the unknown type code writes to
      // the log.
      if (c.logged)
         EXPECT_TRUE(log.Contains(c.logged)) << c.what;
      else
         EXPECT_TRUE(log.events.empty()) << c.what << ": " << log.text;
   }
}

// Builds from the inside out, starting with an entry for an empty list. One level is 12 bytes and
// each further level adds a header of 8, so three levels make 28. A level of 0 gives the same
// bytes as 1.
Bytes NestedMultiAddresses(uint32 levels)
{
   Bytes inner = Entry(LIST_ADDRESS_SET_TYPE_CODE, LE<uint32>(0));
   for (uint32 i = 1; i < levels; i++) inner = Entry(MULTI_ADDRESS_SET_TYPE_CODE, inner);
   return inner; // the flat form of the outermost of `levels` multi sets
}

Bytes NestedMultiValues(uint32 levels)
{
   // The eight 0xFF bytes are the repeat index and the declared count, both -1; the stored count
   // of 0 follows.
   Bytes inner = Entry(LIST_VALUE_SET_TYPE_CODE, Cat({Bytes(8, 0xFF), LE<uint32>(0)})); // an empty list
   for (uint32 i = 1; i < levels; i++) inner = Entry(MULTI_VALUE_SET_TYPE_CODE, inner);
   return inner;
}

// A negate set writes its inner set's type code and then the inner bytes, with no size, so each
// further level adds only 4 bytes. The outermost set's own code is not part of its flat form.
Bytes NestedNegates(uint32 levels)
{
   Bytes inner = Cat({LE<uint32>(LIST_VALUE_SET_TYPE_CODE), Bytes(8, 0xFF), LE<uint32>(0)});
   for (uint32 i = 1; i < levels; i++) inner = Cat({LE<uint32>(NEGATE_VALUE_SET_TYPE_CODE), inner});
   return inner;
}

// Each level used to be read through the factory without limit, so input could nest until the stack ran out.
// Unions stop sooner: no producer of the system nests them more than two deep, and each level of a union tree is one
// more part that every question about the tree passes through.
TEST(NestedSetsTest, NestingStopsAtTheReadersDepthLimit)
{
   // The rows rely on the union limit being below the container limit: at `unions + 1` the multi
   // sets must already refuse while the negate sets still read.
   const uint32 unions = MAX_SET_UNION_DEPTH, containers = MAX_CONTAINER_NESTING_DEPTH;
   const struct
   {
      uint32 levels;
      // Negate sets are held to the container limit alone. Multi sets pass the union error out
      // unchanged, whereas a negate set reports any refusal of its inner set as a type mismatch.
      status_t unionsExpected, negatesExpected;
   } cases[] = {{1, B_NO_ERROR, B_NO_ERROR},
                {unions, B_NO_ERROR, B_NO_ERROR},
                {unions + 1, B_SET_UNIONS_TOO_DEEP, B_NO_ERROR},
                {containers, B_SET_UNIONS_TOO_DEEP, B_NO_ERROR},
                {containers + 1, B_SET_UNIONS_TOO_DEEP, B_TYPE_MISMATCH}, // an inner refusal shows so
                {1000, B_SET_UNIONS_TOO_DEEP, B_TYPE_MISMATCH}};
   for (const auto& c : cases)
   {
      const Bytes a = NestedMultiAddresses(c.levels);
      MultiAddressSet ma;
      EXPECT_EQ(ma.Unflatten(a.data(), static_cast<uint32>(a.size())), c.unionsExpected) << c.levels;

      const Bytes v = NestedMultiValues(c.levels);
      MultiValueSet mv;
      EXPECT_EQ(mv.Unflatten(v.data(), static_cast<uint32>(v.size())), c.unionsExpected) << c.levels;

      const Bytes n = NestedNegates(c.levels);
      NegateValueSet neg;
      EXPECT_EQ(neg.Unflatten(n.data(), static_cast<uint32>(n.size())), c.negatesExpected) << c.levels;
      // Both guards must be back at 0 after a refusal as well, or the depth still counted would be
      // missing from the next read.
      EXPECT_EQ(NestingDepthGuard::GetCurrentDepth(), 0u);
      EXPECT_EQ(SetUnionDepthGuard::GetCurrentDepth(), 0u);

      if (c.unionsExpected.IsOK())
      {
         // An accepted set sizes, walks, prints and flattens within the same depth, and writes the same bytes.
         EXPECT_EQ(ma.GetSize(), 0u);
         EXPECT_TRUE(Addresses(ma).empty());
         EXPECT_EQ(Flat(ma), a);
         EXPECT_EQ(Flat(mv), v);
         uint32 count = 99;
         ASSERT_TRUE(mv.GetNumValues(count).IsOK());
         // The innermost list declares no count and stores nothing, so 0 comes up through all the
         // levels; the 99 shows that it was written.
         EXPECT_EQ(count, 0u);
         testing::internal::CaptureStdout();
         ma.PrintToStream();
         const std::string printed = testing::internal::GetCapturedStdout();
         EXPECT_NE(printed.find("End MultiAddressSet"), std::string::npos);
      }
      // This check stands apart because the negate sets are accepted at depths where the multi
      // sets are refused.
      if (c.negatesExpected.IsOK()) EXPECT_EQ(Flat(neg), n);
   }
}

TEST(MultiAddressSetTest, PrintForm)
{
   // The null subset counts among the 3 but gets no line of its own. The others keep their index,
   // so the output goes from subset 0 to subset 2.
   MultiAddressSet multi;
   ASSERT_TRUE(multi.GetSubsets().AddTail(Make<ListAddressSet>()).IsOK());
   ASSERT_TRUE(multi.GetSubsets().AddTail(AddressSetRef()).IsOK());
   ASSERT_TRUE(multi.GetSubsets().AddTail(Make<ListAddressSet>()).IsOK());
   testing::internal::CaptureStdout();
   multi.PrintToStream();
   const std::string out = testing::internal::GetCapturedStdout();
   // Object addresses change from run to run, so the expected text is put together from the live
   // pointers.
   const std::string p = HexPointer(&multi);
   const std::string l0 = HexPointer(multi.GetSubsets()[0]()), l2 = HexPointer(multi.GetSubsets()[2]());
   EXPECT_EQ(out, "MultiAddressSet " + p + ":  contains 3 subsets.  Subsets are:\nSubset 0: ListAddressSet " + l0 +
                      ":  contains 0 addresses.\nSubset 2: ListAddressSet " + l2 +
                      ":  contains 0 addresses.\nEnd MultiAddressSet " + p + "\n");
}

TEST(MultiValueSetTest, QuotasEndRepeatingSubsets)
{
   const ControlPointValue x = Int32Value(1), y = Int32Value(2), z = Int32Value(3);
   MultiValueSet multi;
   // This list declares no count, so its own iterator would repeat `y` without end. The multi set
   // takes only the 2 values the list reports and then moves on to the 3 of the single set.
   ASSERT_TRUE(multi.GetSubsets().AddTail(Make<ListValueSet>(x, y)).IsOK());
   ASSERT_TRUE(multi.GetSubsets().AddTail(Make<SingleValueSet>(z, 3)).IsOK());
   uint32 n = 0;
   ASSERT_TRUE(multi.GetNumValues(n).IsOK());
   EXPECT_EQ(n, 5u);
   // The limit of 20 leaves room for surplus values, so a result of 5 shows that the set itself
   // ended the walk.
   const std::vector<ControlPointValue> got = Walk(multi, 20);
   ASSERT_EQ(got.size(), 5u);
   const ControlPointValue expected[] = {x, y, z, z, z};
   for (uint32 i = 0; i < 5; i++) EXPECT_TRUE(got[i].IsDeeplyEqualTo(expected[i])) << i;

   // A clone taken in the middle continues from the same place on its own.
   ControlPointValueSetIterator a;
   ASSERT_TRUE(multi.GetIterator(a).IsOK());
   (void)a.GetNextValue();
   (void)a.GetNextValue();
   (void)a.GetNextValue();
   ControlPointValueSetIterator b(a);
   // Three of the five values are used up, so each iterator has two left before null. Running `a`
   // to its end first shows that `b` does not move with it.
   EXPECT_NE(a.GetNextValue(), nullptr);
   EXPECT_NE(a.GetNextValue(), nullptr);
   EXPECT_EQ(a.GetNextValue(), nullptr);
   EXPECT_NE(b.GetNextValue(), nullptr);
   EXPECT_NE(b.GetNextValue(), nullptr);
   EXPECT_EQ(b.GetNextValue(), nullptr);

   testing::internal::CaptureStdout();
   multi.PrintToStream();
   const std::string out = testing::internal::GetCapturedStdout();
   // The pointer and the head line are checked as a prefix only, since the subsets' own print
   // forms follow.
   EXPECT_EQ(out.rfind("MultiValueSet " + HexPointer(&multi) + ":  contains 2 subsets.  Subsets are:\nSubset 0: ", 0),
             0u);
   EXPECT_NE(out.find("Subset 1: SingleValueSet"), std::string::npos);
   EXPECT_NE(out.find("End MultiValueSet " + HexPointer(&multi) + "\n"), std::string::npos);
}

TEST(MultiValueSetTest, TableAndNegateSubsetsReadBack)
{
   Hashtable<Addr, ControlPointValue> table;
   ASSERT_TRUE(table.Put(A, FloatValue(1.5f)).IsOK());
   ASSERT_TRUE(table.Put(B, FloatValue(-2.0f)).IsOK());
   MultiValueSet multi;
   ASSERT_TRUE(multi.GetSubsets().AddTail(Make<TableValueSet<Addr>>(table)).IsOK());
   Ref<NegateValueSet> negate = Make<NegateValueSet>();
   // The inner set holds a positive 4, so a -4 after reading shows that the negation survived the
   // archive.
   negate()->SetInnerSet(Make<ListValueSet>(Int32Value(4)));
   ASSERT_TRUE(multi.GetSubsets().AddTail(negate).IsOK());

   const Bytes flat = Flat(multi);
   // The offset of 4 skips the size field of the first entry. The table set is written under the
   // list code, which is why it comes back below as a ListValueSet.
   EXPECT_EQ(LoadLittleEndian<uint32>(flat.data() + 4), LIST_VALUE_SET_TYPE_CODE);

   Message archive;
   ASSERT_TRUE(multi.SaveToArchive(archive).IsOK());
   ValueSetRef back = GetDefaultValueSetFactory()->GetControlPointValueSet(archive);
   ASSERT_NE(back(), nullptr);
   const MultiValueSet& m = *static_cast<const MultiValueSet*>(back());
   ASSERT_EQ(m.GetSubsets().GetNumItems(), 2u);
   EXPECT_STREQ(m.GetSubsets()[0]()->GetClassName(), "ListValueSet");
   EXPECT_STREQ(m.GetSubsets()[1]()->GetClassName(), "NegateValueSet");
   // Both subsets contribute: two values from the former table, in the order they were put in, and
   // one from the negate set. The limit of 10 is above the 3 expected.
   const std::vector<ControlPointValue> got = Walk(m, 10);
   ASSERT_EQ(got.size(), 3u);
   EXPECT_EQ(got[0].GetValueFloat(), 1.5f);
   EXPECT_EQ(got[1].GetValueFloat(), -2.0f);
   EXPECT_EQ(got[2].GetValueInt32(), -4);
}

TEST(NegateValueSetTest, NegatedValuesAndCounts)
{
   NegateValueSet floats;
   floats.SetInnerSet(Make<ListValueSet>(FloatValue(1.5f), FloatValue(-2.0f)));
   uint32 n = 0;
   ASSERT_TRUE(floats.GetNumValues(n).IsOK());
   EXPECT_EQ(n, 2u);
   // The walk is limited to the reported count, as the inner list declares none and by itself goes
   // on repeating its last value.
   std::vector<ControlPointValue> got = Walk(floats, n);
   ASSERT_EQ(got.size(), 2u);
   EXPECT_EQ(got[0].GetValueFloat(), -1.5f);
   EXPECT_EQ(got[1].GetValueFloat(), 2.0f);

   ControlPointValue point;
   point.SetValuePoint(Point(1.0f, -3.0f));
   // Negation gives a new value without the old context: the 77 is gone from the result. The int32
   // minimum has no positive counterpart in 32 bits and stays as it is, and text passes through
   // unchanged.
   const struct
   {
      const char* what;
      ControlPointValue in;
      ControlPointValue out;
   } cases[] = {
       {"int32 with context", Int32Value(5, 77), Int32Value(-5)},
       {"int32 minimum wraps", Int32Value(INT32_MIN), Int32Value(INT32_MIN)},
       {"text unchanged", ControlPointValue("abc"), ControlPointValue("abc")},
   };
   for (const auto& c : cases)
   {
      NegateValueSet set;
      set.SetInnerSet(Make<SingleValueSet>(c.in, 3));
      ASSERT_TRUE(set.GetNumValues(n).IsOK());
      EXPECT_EQ(n, 3u) << c.what;
      got = Walk(set, n);
      ASSERT_EQ(got.size(), 3u) << c.what;
      // The deep comparison covers more than the number, so a context carried over would fail
      // here.
      for (const ControlPointValue& v : got) EXPECT_TRUE(v.IsDeeplyEqualTo(c.out)) << c.what;
   }
   // Both coordinates change sign, each on its own.
   const ControlPointValue negPoint = GetNegatedValue(point);
   EXPECT_EQ(negPoint.GetValuePoint().x(), -1.0f);
   EXPECT_EQ(negPoint.GetValuePoint().y(), 3.0f);
   // The time stamp is dropped too: 1234 becomes 0.
   EXPECT_EQ(GetNegatedValue(Int32Value(9, 1234)).GetTimeStamp(), 0);
   EXPECT_EQ(floats.CalculateChecksum(), NEGATE_VALUE_SET_TYPE_CODE + floats.GetInnerSet()()->CalculateChecksum());

   // Without an inner set there are no values and no flat bytes. Unflatten() refuses such an empty
   // input with B_BAD_DATA, as the next test shows.
   const NegateValueSet empty;
   ASSERT_TRUE(empty.GetNumValues(n).IsOK());
   EXPECT_EQ(n, 0u);
   EXPECT_EQ(empty.FlattenedSize(), 0u);
   EXPECT_TRUE(Walk(empty, 5).empty());
   EXPECT_EQ(empty.CalculateChecksum(), NEGATE_VALUE_SET_TYPE_CODE);
}

TEST(NegateValueSetTest, ReaderCases)
{
   // Fewer than four bytes cannot hold the inner type code and are bad data. Once a code is there,
   // each failure is a type mismatch, whether the code is unusable or the inner set refuses its
   // bytes. The last row has a list that counts two values and holds none.
   const struct
   {
      const char* what;
      Bytes bytes;
      status_t expected;
      const char* innerClass; // after the call; "ListValueSet" is the set's previous inner set on failure
   } cases[] = {
       {"no bytes", {}, B_BAD_DATA, "SingleValueSet"},
       {"three bytes", Bytes(3, 0), B_BAD_DATA, "SingleValueSet"},
       {"a list code alone", LE<uint32>(LIST_VALUE_SET_TYPE_CODE), B_NO_ERROR, "ListValueSet"},
       {"a table value code", Cat({LE<uint32>(TABLE_VALUE_SET_TYPE_CODE), Bytes(12, 0)}), B_TYPE_MISMATCH,
        "SingleValueSet"},
       {"an unknown code", LE<uint32>(0x63766939), B_TYPE_MISMATCH, "SingleValueSet"},
       {"inner bytes refused", Cat({LE<uint32>(LIST_VALUE_SET_TYPE_CODE), Bytes(8, 0xFF), LE<uint32>(2)}),
        B_TYPE_MISMATCH, "SingleValueSet"},
   };
   for (const auto& c : cases)
   {
      NegateValueSet set;
      // A refused read must leave this inner set in place. Only the accepted row replaces it, so
      // the class name tells whether a swap took place.
      set.SetInnerSet(Make<SingleValueSet>(Int32Value(1)));
      EXPECT_EQ(set.Unflatten(c.bytes.data(), static_cast<uint32>(c.bytes.size())), c.expected) << c.what;
      ASSERT_NE(set.GetInnerSet()(), nullptr) << c.what;
      EXPECT_STREQ(set.GetInnerSet()()->GetClassName(), c.innerClass) << c.what;
   }
   NegateValueSet set;
   // Four bytes are the code and nothing else, so the inner list reads zero bytes. It accepts them
   // and comes out empty, with both fields at -1.
   const Bytes code = LE<uint32>(LIST_VALUE_SET_TYPE_CODE);
   ASSERT_TRUE(set.Unflatten(code.data(), 4).IsOK());
   const ListValueSet* list = dynamic_cast<const ListValueSet*>(set.GetInnerSet()());
   ASSERT_NE(list, nullptr);
   EXPECT_EQ(list->GetValues().GetNumItems(), 0u);
   EXPECT_EQ(list->GetRepeatIndex(), -1);
   EXPECT_EQ(list->GetDeclaredNumValues(), -1);

   // Asked by type code alone, the default factory gives null for a negate set, though it does
   // rebuild one from an archive, as the next test relies on.
   EXPECT_TRUE(GetDefaultValueSetFactory()->GetControlPointValueSet(NEGATE_VALUE_SET_TYPE_CODE).IsNull());
}

// A negate set over a table value set wrote 'cvi2', which nothing reads; nested negates could not be read either.
TEST(NegateValueSetTest, TableAndNestedInnerSetsReadBack)
{
   Hashtable<Addr, ControlPointValue> table;
   ASSERT_TRUE(table.Put(A, FloatValue(2.5f)).IsOK());
   Ref<NegateValueSet> overTable = Make<NegateValueSet>();
   overTable()->SetInnerSet(Make<TableValueSet<Addr>>(table));
   NegateValueSet outer;
   // The two negate sets are stacked so that the archive has to carry a negate set inside another.
   outer.SetInnerSet(overTable);

   // The type code stands at offset 0 here, since a negate set writes no size before it, unlike an
   // entry of a multi set.
   const Bytes flat = Flat(*overTable());
   EXPECT_EQ(LoadLittleEndian<uint32>(flat.data()), LIST_VALUE_SET_TYPE_CODE);

   Message archive;
   ASSERT_TRUE(outer.SaveToArchive(archive).IsOK());
   ValueSetRef back = GetDefaultValueSetFactory()->GetControlPointValueSet(archive);
   ASSERT_NE(back(), nullptr);
   // One value is enough: the table comes back as a list, which would repeat its last value in a
   // longer walk.
   const std::vector<ControlPointValue> got = Walk(*back(), 1);
   ASSERT_EQ(got.size(), 1u);
   EXPECT_EQ(got[0].GetValueFloat(), 2.5f); // negated twice
}

} // namespace multi_and_negate_sets_test
