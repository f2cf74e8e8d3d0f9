// List address and value sets: contents, flat forms, iterators and their pools, and the wait/fade helper.
#include <gtest/gtest.h>

#include <climits>

#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/ValueTestSupport.h"
#include "qorvcommon/sets/ListAddressSet.h"

using namespace corvid;
using namespace qorvcommon;

namespace list_sets_test
{
using namespace value_test;

// The three differ only in the second constructor argument, so a wrong order or a missing address
// shows in a comparison.
const ControlPointAddress A1(0x8018, 1), A2(0x8018, 2), A3(0x8018, 3);

// Collects copies until the iterator returns null or `max` addresses are held, so an iterator that
// never ends cannot hang a test. The iterator comes by reference and stays advanced for the
// caller.
std::vector<ControlPointAddress> Walk(ControlPointAddressSetIterator& iter, uint32 max = 100)
{
   std::vector<ControlPointAddress> out;
   while (out.size() < max)
   {
      const ControlPointAddress* a = iter.GetNextAddress();
      if (a == nullptr) break;
      out.push_back(*a);
   }
   return out;
}

TEST(ListAddressSetTest, EmptySet)
{
   const ListAddressSet empty;
   EXPECT_EQ(empty.GetSize(), 0u);
   // An empty set has no error path here: both ends fall back to a default-constructed address.
   EXPECT_EQ(empty.GetFirstAddress(), ControlPointAddress());
   EXPECT_EQ(empty.GetLastAddress(), ControlPointAddress());
   EXPECT_EQ(Flat(empty), Bytes(4, 0));
   ControlPointAddressSetIterator iter;
   ASSERT_TRUE(empty.GetIterator(iter).IsOK());
   EXPECT_EQ(iter.GetNextAddress(), nullptr);
   EXPECT_STREQ(empty.GetClassName(), "ListAddressSet");
   // With no addresses to add, the checksum is the bare type code.
   EXPECT_EQ(empty.CalculateChecksum(), LIST_ADDRESS_SET_TYPE_CODE);
}

TEST(ListAddressSetTest, ContentsFlatFormAndChecksum)
{
   const ListAddressSet set(A1, A2, A3);
   EXPECT_EQ(set.GetFirstAddress(), A1);
   EXPECT_EQ(set.GetLastAddress(), A3);
   // A little-endian count comes first, then the addresses in list order with nothing between
   // them.
   EXPECT_EQ(Flat(set), Cat({LE<uint32>(3), Flat(A1), Flat(A2), Flat(A3)}));
   // The checksum is a plain sum, so by this formula the same addresses in another order give the
   // same result.
   EXPECT_EQ(set.CalculateChecksum(),
             LIST_ADDRESS_SET_TYPE_CODE + A1.CalculateChecksum() + A2.CalculateChecksum() + A3.CalculateChecksum());
   ControlPointAddressSetIterator iter;
   ASSERT_TRUE(set.GetIterator(iter).IsOK());
   EXPECT_EQ(Walk(iter), (std::vector<ControlPointAddress>{A1, A2, A3}));

   // A3 stands before A1 to show that the array constructor keeps the given order and does not
   // sort.
   const ControlPointAddress arr[] = {A3, A1};
   EXPECT_EQ(ListAddressSet(arr, 2).GetAddresses(), ListAddressSet(A3, A1).GetAddresses());
}

TEST(ListAddressSetTest, Unflatten)
{
   const Bytes three = Cat({LE<uint32>(3), Flat(A1), Flat(A2), Flat(A3)});
   // Fewer than four bytes cannot hold the count and read as an empty set without error. A flat
   // address takes 16 bytes, so a count of 3 needs 48 and 40 are refused, while bytes after the
   // last address are ignored.
   const struct
   {
      const char* name;
      Bytes bytes;
      status_t expected;
      uint32 size;
   } cases[] = {
       {"no bytes", {}, B_NO_ERROR, 0},
       {"three bytes", {3, 0, 0}, B_NO_ERROR, 0},
       {"count 3 with 40 bytes", Cat({LE<uint32>(3), Bytes(40, 1)}), B_BAD_DATA, 0},
       {"trailing bytes", Cat({three, {9, 9}}), B_NO_ERROR, 3},
   };
   for (const auto& c : cases)
   {
      // Starting with A1 in the set shows that old contents go in every case, including the
      // refused one.
      ListAddressSet set(A1);
      EXPECT_EQ(set.Unflatten(c.bytes.data(), static_cast<uint32>(c.bytes.size())), c.expected) << c.name;
      EXPECT_EQ(set.GetSize(), c.size) << c.name;
   }
}

TEST(ListAddressSetTest, ReferringToTheCallersQueue)
{
   Queue<ControlPointAddress> q;
   ASSERT_TRUE(q.AddTail(A1).IsOK());
   // Built from a queue, the set works on that queue itself, so `q` has to outlive it.
   ListAddressSet referring(q);
   ASSERT_TRUE(q.AddTail(A2).IsOK());
   EXPECT_EQ(referring.GetSize(), 2u) << "no copy was made";
   // Writes pass through as well: an address added by way of the set lands in the caller's queue.
   ASSERT_TRUE(referring.GetAddresses().AddTail(A3).IsOK());
   EXPECT_EQ(q.GetNumItems(), 3u);

   const ListAddressSet copy(referring);
   EXPECT_EQ(copy.GetSize(), 0u) << "a copy takes the own list, which a referring set leaves empty";

   ListAddressSet assigned;
   // Assignment, unlike the copy constructor above, takes the addresses the source refers to. They
   // go into a list of its own, so clearing `q` afterwards leaves all three.
   assigned = referring;
   EXPECT_EQ(assigned.GetAddresses(), q);
   q.Clear();
   EXPECT_EQ(assigned.GetSize(), 3u);
}

TEST(ListAddressSetTest, IteratorCopiesContinueIndependently)
{
   const ListAddressSet set(A1, A2, A3);
   ControlPointAddressSetIterator iter;
   ASSERT_TRUE(set.GetIterator(iter).IsOK());
   EXPECT_EQ(*iter.GetNextAddress(), A1);
   EXPECT_EQ(*iter.GetNextAddress(), A2);
   // The copy is taken after two steps and holds its own position: both iterators still yield A3,
   // and neither uses it up for the other.
   ControlPointAddressSetIterator copy(iter);
   EXPECT_EQ(*copy.GetNextAddress(), A3);
   EXPECT_EQ(*iter.GetNextAddress(), A3);
   EXPECT_EQ(copy.GetNextAddress(), nullptr);

   copy = ControlPointAddressSetIterator();
   EXPECT_TRUE(copy.IsEmpty());
   EXPECT_EQ(copy.GetNextAddress(), nullptr);
}

TEST(ListAddressSetTest, IterationStatesComeBackToTheirPool)
{
   const ListAddressSet set(A1, A2);
   const void* first = nullptr;
   // Each pass ends the iterator's scope, which releases its state before the next pass asks for
   // one. The pool must therefore hand out the same address all 5000 times.
   for (uint32 i = 0; i < 5000; i++)
   {
      ControlPointAddressSetIterator iter;
      ASSERT_TRUE(set.GetIterator(iter).IsOK());
      if (i == 0)
         first = iter.GetImplementation()();
      else
         ASSERT_EQ(iter.GetImplementation()(), first) << "walk " << i << " reuses the released state";
      // A reused state has to start at the first address again; one still standing at the end of
      // the last walk would yield nothing.
      ASSERT_EQ(Walk(iter).size(), 2u);
   }
}

// The iterator table: stored values a, b with the repeat index and declared count.
TEST(ListValueSetTest, IteratorTable)
{
   const ControlPointValue a = Int32Value(1), b = Int32Value(2);
   // After the stored values the iterator goes on from the repeat index. A negative index counts
   // back from the end, so with two values -1 is the second and -2 the first; 7 is past the end
   // and means the last. A declared count of 5 with index 0 gives 1, 2, 1, 2, 1 and then null. A
   // count of -1 reports the two stored values, yet the iterator keeps yielding beyond them.
   const struct
   {
      int32 repeatIndex, numValues;
      uint32 reported;
      std::vector<int32> yields; // 0 marks the end (null)
   } cases[] = {
       {-1, -1, 2, {1, 2, 2, 2, 2, 2, 2, 2}}, {-1, 5, 5, {1, 2, 2, 2, 2, 0}},
       {0, 5, 5, {1, 2, 1, 2, 1, 0}},         {7, 5, 5, {1, 2, 2, 2, 2, 0}},
       {-5, 5, 5, {1, 2, 1, 2, 1, 0}}, // clamped to the first value, from which the tail runs again
       {-2, -1, 2, {1, 2, 1, 2, 1, 2}},       {0, 0, 0, {0}},
   };
   for (const auto& c : cases)
   {
      ListValueSet set(a, b);
      set.SetRepeatIndex(c.repeatIndex);
      set.SetDeclaredNumValues(c.numValues);
      uint32 n = 99;
      ASSERT_TRUE(set.GetNumValues(n).IsOK());
      EXPECT_EQ(n, c.reported) << c.repeatIndex << "," << c.numValues;
      ControlPointValueSetIterator iter;
      ASSERT_TRUE(set.GetIterator(iter).IsOK());
      std::vector<int32> got;
      // The row's length sets the number of calls, because rows with a declared count of -1 never
      // reach null.
      for (size_t i = 0; i < c.yields.size(); i++)
      {
         const ControlPointValue* v = iter.GetNextValue();
         got.push_back(v ? v->GetValueInt32() : 0);
      }
      EXPECT_EQ(got, c.yields) << c.repeatIndex << "," << c.numValues;
   }

   // The declared count is reported even with nothing stored, so a caller must check for null
   // below that count too.
   ListValueSet noValues;
   noValues.SetDeclaredNumValues(5);
   uint32 n = 0;
   ASSERT_TRUE(noValues.GetNumValues(n).IsOK());
   EXPECT_EQ(n, 5u);
   ControlPointValueSetIterator iter;
   ASSERT_TRUE(noValues.GetIterator(iter).IsOK());
   EXPECT_EQ(iter.GetNextValue(), nullptr);
}

TEST(ListValueSetTest, FlatFormHoldsEveryStoredValue)
{
   ListValueSet set(Int32Value(7), Int32Value(7), Int32Value(8));
   set.SetRepeatIndex(1);
   set.SetDeclaredNumValues(0); // reports no values, yet the flat form keeps all three
   const Bytes flat = Flat(set);
   // Repeat index, declared count and stored count come first, four bytes each. The three values
   // then take 11 bytes: five for the first 7, one for the 7 that repeats it, and five for the 8.
   EXPECT_EQ(flat, Cat({LE<int32>(1), LE<int32>(0), LE<uint32>(3), {0x23, 7, 0, 0, 0, 0x80, 0x23, 8, 0, 0, 0}}));

   ListValueSet back;
   ASSERT_TRUE(back.Unflatten(flat.data(), static_cast<uint32>(flat.size())).IsOK());
   EXPECT_EQ(back.GetRepeatIndex(), 1);
   EXPECT_EQ(back.GetDeclaredNumValues(), 0);
   ASSERT_EQ(back.GetValues().GetNumItems(), 3u);
   EXPECT_EQ(back.GetValues()[2].GetValueInt32(), 8);
   EXPECT_EQ(back.CalculateChecksum(), set.CalculateChecksum());
   // Both fields enter the sum beside the values, and the 7 counts twice because it is stored
   // twice.
   EXPECT_EQ(set.CalculateChecksum(), LIST_VALUE_SET_TYPE_CODE + 1u + 0u + Int32Value(7).CalculateChecksum() * 2 +
                                          Int32Value(8).CalculateChecksum());
   uint32 n = 9;
   ASSERT_TRUE(set.GetNumValues(n).IsOK());
   EXPECT_EQ(n, 0u) << "flattening leaves the reported count as it was";
}

TEST(ListValueSetTest, UnflattenOfShortInputs)
{
   // The two leading fields are taken only together: from 0 to 7 bytes both fall back to -1, even
   // when the first is complete at 4. At 8 bytes both are read and the missing stored count means
   // an empty list.
   for (uint32 len = 0; len <= 8; len++)
   {
      ListValueSet set(Int32Value(1));
      set.SetRepeatIndex(3);
      const Bytes b = Cat({LE<int32>(5), LE<int32>(6)});
      ASSERT_TRUE(set.Unflatten(b.data(), len).IsOK()) << len;
      EXPECT_EQ(set.GetValues().GetNumItems(), 0u) << len;
      EXPECT_EQ(set.GetRepeatIndex(), (len == 8) ? 5 : -1) << len;
      EXPECT_EQ(set.GetDeclaredNumValues(), (len == 8) ? 6 : -1) << len;
   }
   ListValueSet set;
   // The stored count promises three values, but there are bytes for one. Unlike the address list,
   // which ends up empty after a refusal, this set keeps what it decoded.
   const Bytes bad = Cat({LE<int32>(2), LE<int32>(3), LE<uint32>(3), {0x23, 7, 0, 0, 0}});
   EXPECT_EQ(set.Unflatten(bad.data(), static_cast<uint32>(bad.size())), B_BAD_DATA);
   EXPECT_EQ(set.GetRepeatIndex(), 2) << "the fields read stay";
   ASSERT_EQ(set.GetValues().GetNumItems(), 3u) << "decoded values, then unset ones up to the count";
   EXPECT_EQ(set.GetValues()[0].GetValueInt32(), 7);
   EXPECT_EQ(set.GetValues()[2].GetValueType(), VALUE_TYPE_UNSET);
}

TEST(ListValueSetTest, ComputeSimpleWaitFadeValues)
{
   // The stamps are 1000000 and 3000000. At 500000 the wait is 1000000 - 500000 and the fade spans
   // the 2000000 between the stamps. At 2000000 the wait is over and 1000000 of the fade remains;
   // at 4000000 both are 0. The value returned is the later one, the target of the fade.
   const ControlPointValue early = Int32Value(1, 1000000), late = Int32Value(2, 3000000);
   const struct
   {
      int64 now, wait, fade;
   } cases[] = {{500000, 500000, 2000000}, {2000000, 0, 1000000}, {4000000, 0, 0}};
   for (const auto& c : cases)
   {
      const ListValueSet set(early, late);
      // Starting at -1 shows that the helper writes both outputs, even when the result is 0.
      int64 wait = -1, fade = -1;
      const ControlPointValue* v = set.ComputeSimpleWaitFadeValues(c.now, wait, fade);
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->GetValueInt32(), 2);
      EXPECT_EQ(wait, c.wait) << c.now;
      EXPECT_EQ(fade, c.fade) << c.now;
   }

   int64 wait = -1, fade = -1;
   // Without values the result is null, but `wait` is still written.
   EXPECT_EQ(ListValueSet().ComputeSimpleWaitFadeValues(0, wait, fade), nullptr);
   EXPECT_EQ(wait, 0);
   // A first value stamped INT64_MAX is returned itself, without a fade, and the second value is
   // passed over.
   const ListValueSet forever(Int32Value(5, INT64_MAX), late);
   const ControlPointValue* v = forever.ComputeSimpleWaitFadeValues(0, wait, fade);
   ASSERT_NE(v, nullptr);
   EXPECT_EQ(v->GetValueInt32(), 5);
   EXPECT_EQ(fade, 0);
   // A lone value is due at once: its stamp of 3000000 lies ahead of time 0, yet the wait is 0.
   const ListValueSet one(late);
   v = one.ComputeSimpleWaitFadeValues(0, wait, fade);
   ASSERT_NE(v, nullptr);
   EXPECT_EQ(v->GetValueInt32(), 2);
   EXPECT_EQ(wait, 0);
}

TEST(ListValueSetTest, TextAndPrint)
{
   EXPECT_STREQ(ListValueSet().ToString().Cstr(), "ListValueSet(-1,-1): []");
   ListValueSet set(Int32Value(4), Int32Value(5));
   set.SetDeclaredNumValues(3);
   // The text form lists stored values only, so two appear although three are declared.
   EXPECT_STREQ(set.ToString().Cstr(), "ListValueSet(-1,3): [sub0={value(i)=4} sub1={value(i)=5}]");

   testing::internal::CaptureStdout();
   set.PrintToStream();
   const std::string printed = testing::internal::GetCapturedStdout();
   // Printing follows the reported count and the iterator instead, so the last value repeats as
   // the third. The comparison starts at the first ": " because the text before it holds the
   // object's address.
   EXPECT_EQ(printed.substr(printed.find(": ")),
             ": Contains 3 values:\nValue 0/3: CPV value(i)=4\nValue 1/3: CPV value(i)=5\nValue 2/3: CPV "
             "value(i)=5\n");
   // Searching backwards from position 0 can match only there, which makes this a prefix check.
   EXPECT_EQ(printed.rfind("ListValueSet 0x", 0), 0u);
}

TEST(ListValueSetTest, AssignmentCopiesValuesAndFields)
{
   ListValueSet src(Int32Value(1), Int32Value(2));
   // Neither 0 nor 9 is the default of -1, so a field left out of the assignment would show.
   src.SetRepeatIndex(0);
   src.SetDeclaredNumValues(9);
   ListValueSet dst(Int32Value(3));
   dst = src;
   EXPECT_EQ(dst.GetValues(), src.GetValues());
   EXPECT_EQ(dst.GetRepeatIndex(), 0);
   EXPECT_EQ(dst.GetDeclaredNumValues(), 9);
   const ListValueSet copy(src);
   EXPECT_EQ(copy.CalculateChecksum(), src.CalculateChecksum());
}

// A set that cannot count its values prints none of them, although its iterator would yield some.
class UncountableValueSet : public ListValueSet
{
public:
   // The argument is left unwritten, so a caller must not use the count after this error.
   status_t GetNumValues(uint32&) const override { return B_ERROR; }
};

TEST(ListValueSetTest, PrintOfAnUncountableSet)
{
   UncountableValueSet set;
   // Constructors that take values are not inherited, so the value goes in through the list.
   ASSERT_TRUE(set.GetValues().AddTail(Int32Value(1)).IsOK());
   testing::internal::CaptureStdout();
   set.PrintToStream();
   const std::string printed = testing::internal::GetCapturedStdout();
   EXPECT_EQ(printed, "ListValueSet " + HexPointer(&set) + ": Contains an unknown number of values\n");
}

} // namespace list_sets_test
