// Boxes of addresses: odometer order and its inverse, size limits, text, the box algebra, list merging, splitting
// by categories and the flat form.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "qorvcommon/controlpoints/AddressProtocolTranslator.h"
#include "qorvcommon/controlpoints/ValueTestSupport.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"

using namespace corvid;
using namespace qorvcommon;
using namespace value_test;

namespace
{

using Addr = ControlPointAddress;

// Collects addresses until the iterator returns null. A refused iterator gives an empty list, and
// the cap stops a faulty iterator after 100001 addresses, so compare the result's size with
// GetSize.
std::vector<Addr> WalkAll(const IControlPointAddressSet& set)
{
   std::vector<Addr> out;
   ControlPointAddressSetIterator iter;
   if (set.GetIterator(iter).IsError()) return out;
   while (const Addr* a = iter.GetNextAddress())
   {
      out.push_back(*a);
      if (out.size() > 100000) break;
   }
   return out;
}

// The returned reference owns the box. If the allocation fails, it is null.
AddressSetRef BoxRef(const Addr& first, const Addr& last)
{
   BlockAddressSet* b = newnothrow BlockAddressSet(first, last);
   return AddressSetRef(b);
}

// The cast is unchecked: r must be non-null and hold a BlockAddressSet. The result is valid only
// as long as that object lives.
const BlockAddressSet& AsBox(const AddressSetRef& r)
{
   return *static_cast<const BlockAddressSet*>(r());
}

// The last position changes fastest, and each position runs from the first corner to the last, so
// 5 to 3 counts down. That makes 3 times 2 addresses.
TEST(BlockAddressSetTest, OdometerOrderTwoPositionsWithDownwardRun)
{
   const BlockAddressSet box(Addr(5, 1), Addr(3, 2));
   EXPECT_EQ(box.GetSize(), 6u);
   EXPECT_EQ(WalkAll(box), (std::vector<Addr>{Addr(5, 1), Addr(5, 2), Addr(4, 1), Addr(4, 2), Addr(3, 1), Addr(3, 2)}));
   // The corners set only two positions, yet the expected count is 3, so this is not simply the
   // number of positions given.
   EXPECT_EQ(box.GetNumDimensions(), 3u);
}

// Position and address must be inverse to each other for the whole walk. The boxes hold 1, 12, 36
// and 21 addresses; the third has 2 * 2 * 3 * 3, with fixed positions between the varying ones.
TEST(BlockAddressSetTest, EveryAddressMatchesItsIteratorPositionAndBack)
{
   const struct
   {
      Addr first, last;
   } boxes[] = {
       {Addr(0x8018, 4), Addr(0x8018, 4)},                           // one address
       {Addr(0x8018, 2, 9), Addr(0x8018, 5, 7)},                     // one run up, one down
       {Addr(1, 2, 3, 4, 5, 6, 7, 8), Addr(2, 1, 3, 6, 5, 6, 7, 6)}, // four varying positions, gaps between
       {Addr(-3, 0, 0, 0, 0, 0, 0, 2), Addr(3, 0, 0, 0, 0, 0, 0, 0)},
   };
   for (const auto& b : boxes)
   {
      const BlockAddressSet box(b.first, b.last);
      const std::vector<Addr> all = WalkAll(box);
      // Must stop the test on a mismatch, because front() and back() below need a list that is not
      // empty.
      ASSERT_EQ(all.size(), box.GetSize()) << box.ToString().Cstr();
      EXPECT_EQ(all.front(), b.first);
      EXPECT_EQ(all.back(), b.last);
      EXPECT_EQ(std::set<Addr>(all.begin(), all.end()).size(), all.size()) << "an address came twice";
      for (uint32 i = 0; i < all.size(); i++)
      {
         // In the second box (0x8018, 3, 8) is one step up in the middle position and one step
         // down in the last. With runs of three in the last position, its index is 1 * 3 + 1 = 4.
         EXPECT_EQ(box.GetIteratorPositionForAddress(all[i]), i);
         EXPECT_EQ(box.GetAddressAtIteratorPosition(i), all[i]);
      }
      // The first index past the end gives a default address.
      EXPECT_EQ(box.GetAddressAtIteratorPosition(box.GetSize()), Addr());
   }
   const BlockAddressSet box(Addr(0x8018, 2, 9), Addr(0x8018, 5, 7));
   // 6 lies outside 2 to 5, and in the next check 10 lies outside 9 down to 7. The largest uint32
   // stands for "not in the box", so it cannot be a valid index.
   EXPECT_EQ(box.GetIteratorPositionForAddress(Addr(0x8018, 6, 8)), 0xFFFFFFFFu);
   EXPECT_EQ(box.GetIteratorPositionForAddress(Addr(0x8018, 3, 10)), 0xFFFFFFFFu);
}

// A copied iterator takes over the current position and not the start. After that, moving one must
// not move the other, which the crossed order of calls below checks.
TEST(BlockAddressSetTest, ClonedIteratorContinuesIndependently)
{
   const BlockAddressSet box(Addr(0, 0), Addr(1, 1));
   ControlPointAddressSetIterator a;
   ASSERT_TRUE(box.GetIterator(a).IsOK());
   (void)a.GetNextAddress();
   ControlPointAddressSetIterator b(a);
   EXPECT_EQ(*a.GetNextAddress(), Addr(0, 1));
   EXPECT_EQ(*b.GetNextAddress(), Addr(0, 1));
   EXPECT_EQ(*b.GetNextAddress(), Addr(1, 0));
   EXPECT_EQ(*a.GetNextAddress(), Addr(1, 0));
}

// A box beyond 32 bits used to report size 0, which slipped under the iteration limit.
TEST(BlockAddressSetTest, BoxTooLargeToCountIsRefusedEverywhere)
{
   // Eight positions of 65536 values each make 2^128 addresses. The size is held at the largest
   // uint32, which also marks the box as too large.
   const BlockAddressSet huge(Addr(-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768),
                              Addr(32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767));
   const BlockAddressSet justOver(Addr(0, 0, 0), Addr(1, 65535 - 32768, 32767)); // 2^31 addresses: still countable
   EXPECT_EQ(huge.GetSize(), 0xFFFFFFFFu);
   EXPECT_TRUE(huge.IsTooLarge());
   ControlPointAddressSetIterator iter;
   // The refusal must also leave the iterator empty, so that a caller who goes on regardless walks
   // nothing.
   EXPECT_EQ(huge.GetIterator(iter), B_TIMED_OUT);
   EXPECT_TRUE(iter.IsEmpty());
   // Its archive holds only the corners, so it is still written and read back, and still not walked.
   Message archive;
   ASSERT_TRUE(huge.SaveToArchive(archive).IsOK());
   AddressSetRef back = GetDefaultAddressSetFactory()->GetControlPointAddressSet(archive);
   ASSERT_NE(back(), nullptr);
   EXPECT_EQ(AsBox(back), huge);
   EXPECT_EQ(back()->GetIterator(iter), B_TIMED_OUT);

   // 65536 * 65536 is 2^32, just one more than a uint32 can hold, and would wrap to 0.
   const BlockAddressSet twoTo32(Addr(-32768, -32768), Addr(32767, 32767));
   EXPECT_EQ(twoTo32.GetSize(), 0xFFFFFFFFu);
   // One value fewer in the second position gives 4294901760, which is still counted exactly and
   // stays below the marker value.
   const BlockAddressSet below(Addr(-32768, -32768), Addr(32767, 32766));
   EXPECT_EQ(below.GetSize(), 65536u * 65535u);
   EXPECT_EQ(justOver.GetSize(), 2u * 32768u * 32768u);

   // Merging into a union too large to count, from boxes that can be counted.
   BlockAddressSet half(Addr(-32768, -32768), Addr(-1, 32767));
   // Each half holds 2^31 addresses and the union 2^32. The refused merge must leave the first box
   // as it was.
   const BlockAddressSet otherHalf(Addr(0, -32768), Addr(32767, 32767));
   EXPECT_EQ(half.Merge(otherHalf, false), B_TIMED_OUT);
   EXPECT_EQ(half, BlockAddressSet(Addr(-32768, -32768), Addr(-1, 32767)));
   BlockAddressSet big(huge);
   // Even a merge that would change nothing is refused, because the result is too large to count.
   EXPECT_EQ(big.Merge(huge, false), B_TIMED_OUT);

   // Five category positions of 211 values each: the category box cannot be walked, so no split is claimed.
   const int16 lo = -32768, hi = static_cast<int16>(LAST_CATEGORY_TOKEN);
   // 211 to the fifth power is about 418 billion combinations, far beyond 32 bits. On this refusal
   // the output queue must stay empty.
   const BlockAddressSet categories(Addr(lo, lo, lo, lo, lo, 1), Addr(hi, hi, hi, hi, hi, 2));
   Queue<BlockAddressSet> pieces;
   EXPECT_EQ(categories.SplitNegativeIndices(pieces), B_TIMED_OUT);
   EXPECT_TRUE(pieces.IsEmpty());
}

// Indices count from 0 and text counts from 1, so 7 to 9 reads "8-10". A position that is the same
// in both corners is written once, and a default box has no text.
TEST(BlockAddressSetTest, TextOfBoxes)
{
   EXPECT_EQ(BlockAddressSet(Addr(2, 7), Addr(2, 9)).ToString(), "3 8-10");
   EXPECT_EQ(BlockAddressSet().ToString(), "");
   // Not the 32766 that adding one would give.
   EXPECT_EQ(BlockAddressSet(Addr(32765)).ToString(), "0");
   EXPECT_EQ(BlockAddressSet(Addr(0, 0, 4), Addr(0, 0, 4)).ToString(), "1 1 5");
   EXPECT_EQ(GetStringForAddressIndex(41), "42");
   String word;
   // The expected word comes from the translator, so the test does not depend on how that category
   // is spelled.
   ASSERT_TRUE(GetDefaultAddressTranslator()->ConvertTokenToString(static_cast<int16>(0x8018), word).IsOK());
   EXPECT_EQ(BlockAddressSet(Addr(0x8018, 0), Addr(0x8018, 3)).ToString(), word + " 1-4");
}

TEST(BlockAddressSetTest, PrintsBothCorners)
{
   const BlockAddressSet box(Addr(0x8018, 2), Addr(0x8018, 9));
   // Only one capture of standard output can be active at a time, so each text is fetched before
   // the next capture starts.
   testing::internal::CaptureStdout();
   box.GetFirstCorner().PrintToStream(false, nullptr); // the address prints where it lives, so print the members
   const std::string firstText = testing::internal::GetCapturedStdout();
   testing::internal::CaptureStdout();
   box.GetLastCorner().PrintToStream(false, nullptr);
   const std::string lastText = testing::internal::GetCapturedStdout();
   testing::internal::CaptureStdout();
   box.PrintToStream();
   EXPECT_EQ(testing::internal::GetCapturedStdout(),
             "BlockAddressSet:  corner[0] is: " + firstText + "                  corner[1] is: " + lastText);
}

// The flat form is a 32-bit little-endian count followed by the addresses at 16 bytes each. A box
// whose corners are equal writes a single address: 4 + 16 = 20 bytes against 4 + 32 = 36 for two
// corners.
TEST(BlockAddressSetTest, FlatFormsAndReader)
{
   const BlockAddressSet one(Addr(0x8018, 4));
   EXPECT_EQ(Flat(one), Cat({LE<uint32>(1), Flat(Addr(0x8018, 4))}));
   EXPECT_EQ(one.FlattenedSize(), 20u);
   const BlockAddressSet two(Addr(0x8018, 4), Addr(0x8018, 9));
   EXPECT_EQ(Flat(two), Cat({LE<uint32>(2), Flat(Addr(0x8018, 4)), Flat(Addr(0x8018, 9))}));
   EXPECT_EQ(two.FlattenedSize(), 36u);

   // No bytes and an empty list both reset the box to its default without an error. One address
   // fills both corners, and addresses after the second are ignored. A count that promises more
   // than the data holds is an error and leaves the box alone.
   const struct
   {
      const char* what;
      Bytes bytes;
      status_t expected;
      Addr first, last;
   } cases[] = {
       {"no bytes", {}, B_NO_ERROR, Addr(), Addr()},
       {"empty list", LE<uint32>(0), B_NO_ERROR, Addr(), Addr()},
       {"one address", Flat(one), B_NO_ERROR, Addr(0x8018, 4), Addr(0x8018, 4)},
       {"two addresses", Flat(two), B_NO_ERROR, Addr(0x8018, 4), Addr(0x8018, 9)},
       {"three addresses", Cat({LE<uint32>(3), Flat(Addr(1)), Flat(Addr(2)), Flat(Addr(3))}), B_NO_ERROR, Addr(1),
        Addr(2)},
       {"count past the end", Cat({LE<uint32>(3), Flat(Addr(1)), Flat(Addr(2))}), B_BAD_DATA, Addr(7), Addr(8)},
   };
   for (const auto& c : cases)
   {
      // Starts from corners that occur in no successful case, so a box that was reset can be told
      // from one that was left untouched.
      BlockAddressSet box(Addr(7), Addr(8));
      EXPECT_EQ(box.Unflatten(c.bytes.data(), static_cast<uint32>(c.bytes.size())), c.expected) << c.what;
      EXPECT_EQ(box.GetFirstCorner(), c.first) << c.what;
      EXPECT_EQ(box.GetLastCorner(), c.last) << c.what;
   }

   Message archive;
   ASSERT_TRUE(two.SaveToArchive(archive).IsOK());
   AddressSetRef back = GetDefaultAddressSetFactory()->GetControlPointAddressSet(archive);
   ASSERT_NE(back(), nullptr);
   EXPECT_STREQ(back()->GetClassName(), "BlockAddressSet");
   EXPECT_EQ(AsBox(back), two);
   // A type code alone is enough to make an object; it comes back as a default box.
   AddressSetRef bare = GetDefaultAddressSetFactory()->GetControlPointAddressSet(BLOCK_ADDRESS_SET_TYPE_CODE);
   ASSERT_NE(bare(), nullptr);
   EXPECT_EQ(AsBox(bare), BlockAddressSet());
}

TEST(BlockAddressSetTest, ChecksumHashAndEquality)
{
   const BlockAddressSet a(Addr(1, 2), Addr(3, 4));
   // A plain sum, so swapping the corners gives the same checksum. The hash code and the equality
   // test below do tell the two boxes apart.
   EXPECT_EQ(a.CalculateChecksum(),
             BLOCK_ADDRESS_SET_TYPE_CODE + Addr(1, 2).CalculateChecksum() + Addr(3, 4).CalculateChecksum());
   BlockAddressSet b(a);
   const ControlPointValue v = Int32Value(5);
   // Only a pointer is stored, so the value must outlive its use through the box. It is left out
   // of equality and of the hash code.
   b._associatedValue = &v;
   EXPECT_EQ(a, b);
   EXPECT_EQ(a.HashCode(), b.HashCode());
   EXPECT_NE(a.HashCode(), BlockAddressSet(Addr(3, 4), Addr(1, 2)).HashCode());
   EXPECT_NE(a, BlockAddressSet(Addr(3, 4), Addr(1, 2)));
   const BlockAddressSet copy(b);
   // Copy construction drops the associated value, while assignment carries it over. Code that
   // swaps one for the other changes whether the value survives.
   EXPECT_EQ(copy._associatedValue, nullptr);
   BlockAddressSet assigned;
   assigned = b;
   EXPECT_EQ(assigned._associatedValue, &v);
}

TEST(BlockAddressSetTest, UnifyAndIntersect)
{
   BlockAddressSet u(Addr(5, 1), Addr(3, 2));
   // Takes the smallest and largest value of each position: 3, 5 and 7 give 3 to 7, and 0, 1 and 2
   // give 0 to 2. The result runs upward even though the box ran down from 5 to 3.
   u.Unify(BlockAddressSet(Addr(7, 0)));
   EXPECT_EQ(u, BlockAddressSet(Addr(3, 0), Addr(7, 2)));

   // A box that lies wholly inside the other keeps its downward run, but one that is cut comes out
   // upward: 9 to 5 with 2 to 6 leaves 5 to 6. One position without overlap is enough to fail, and
   // the box then stays as it was.
   const struct
   {
      const char* what;
      BlockAddressSet box, other;
      status_t expected;
      BlockAddressSet result;
   } cases[] = {
       {"other inside", {Addr(0, 0), Addr(9, 9)}, {Addr(2, 3), Addr(4, 5)}, B_NO_ERROR, {Addr(2, 3), Addr(4, 5)}},
       {"box inside keeps its direction",
        {Addr(4, 1), Addr(2, 1)},
        {Addr(0, 0), Addr(9, 9)},
        B_NO_ERROR,
        {Addr(4, 1), Addr(2, 1)}},
       {"downward run, overlap at its lower end",
        {Addr(9), Addr(5)},
        {Addr(2), Addr(6)},
        B_NO_ERROR,
        {Addr(5), Addr(6)}},
       {"overlap at the upper end", {Addr(0), Addr(5)}, {Addr(4), Addr(8)}, B_NO_ERROR, {Addr(4), Addr(5)}},
       {"disjoint in one position",
        {Addr(0, 0), Addr(5, 5)},
        {Addr(1, 6), Addr(2, 9)},
        B_DATA_NOT_FOUND,
        {Addr(0, 0), Addr(5, 5)}},
   };
   for (const auto& c : cases)
   {
      BlockAddressSet box(c.box);
      // The query has to agree with what Intersect goes on to do, so both are checked against the
      // same status.
      EXPECT_EQ(box.CanIntersect(c.other), c.expected.IsOK()) << c.what;
      EXPECT_EQ(box.Intersect(c.other), c.expected) << c.what;
      EXPECT_EQ(box, c.result) << c.what;
      EXPECT_EQ(box.GetFirstCorner(), c.result.GetFirstCorner()) << c.what;
   }
}

TEST(BlockAddressSetTest, MergeCases)
{
   // A merge succeeds only if the union is itself a box. The L shape has 4 + 1 addresses but its
   // bounding box has 6, and 0 to 2 with 4 to 6 lacks 3. When ordered is set, the other box must
   // also follow this one, so equal boxes and a neighbour before it are refused.
   const struct
   {
      const char* what;
      BlockAddressSet box, other;
      bool ordered;
      status_t expected;
      BlockAddressSet result;
   } cases[] = {
       {"equal boxes, unordered",
        {Addr(0, 0), Addr(0, 3)},
        {Addr(0, 0), Addr(0, 3)},
        false,
        B_NO_ERROR,
        {Addr(0, 0), Addr(0, 3)}},
       {"equal boxes, ordered",
        {Addr(0, 0), Addr(0, 3)},
        {Addr(0, 0), Addr(0, 3)},
        true,
        B_DATA_NOT_FOUND,
        {Addr(0, 0), Addr(0, 3)}},
       {"neighbour after, ordered",
        {Addr(0, 0), Addr(0, 3)},
        {Addr(1, 0), Addr(1, 3)},
        true,
        B_NO_ERROR,
        {Addr(0, 0), Addr(1, 3)}},
       {"neighbour before, ordered",
        {Addr(1, 0), Addr(1, 3)},
        {Addr(0, 0), Addr(0, 3)},
        true,
        B_DATA_NOT_FOUND,
        {Addr(1, 0), Addr(1, 3)}},
       {"neighbour before, unordered",
        {Addr(1, 0), Addr(1, 3)},
        {Addr(0, 0), Addr(0, 3)},
        false,
        B_NO_ERROR,
        {Addr(0, 0), Addr(1, 3)}},
       {"L shape",
        {Addr(0, 0), Addr(1, 1)},
        {Addr(2, 0), Addr(2, 0)},
        false,
        B_DATA_NOT_FOUND,
        {Addr(0, 0), Addr(1, 1)}},
       {"overlapping runs", {Addr(0), Addr(5)}, {Addr(3), Addr(9)}, false, B_NO_ERROR, {Addr(0), Addr(9)}},
       {"gap between", {Addr(0), Addr(2)}, {Addr(4), Addr(6)}, false, B_DATA_NOT_FOUND, {Addr(0), Addr(2)}},
       {"downward box merges upward", {Addr(3), Addr(0)}, {Addr(4), Addr(6)}, false, B_NO_ERROR, {Addr(0), Addr(6)}},
   };
   for (const auto& c : cases)
   {
      BlockAddressSet box(c.box);
      EXPECT_EQ(box.Merge(c.other, c.ordered), c.expected) << c.what;
      // The corners are compared one by one, so the direction of the result is checked too: 3 down
      // to 0 with 4 to 6 must give 0 to 6 upward. Refused merges must show the old corners.
      EXPECT_EQ(box.GetFirstCorner(), c.result.GetFirstCorner()) << c.what;
      EXPECT_EQ(box.GetLastCorner(), c.result.GetLastCorner()) << c.what;
   }
}

TEST(BlockAddressSetTest, MergeSetListCases)
{
   const int16 c = static_cast<int16>(0x8018), d = static_cast<int16>(0x8019);
   {
      // Without an order to keep, neighbours merge even when the later one comes first in the
      // list.
      Queue<AddressSetRef> in, out;
      ASSERT_TRUE(in.AddTail(BoxRef(Addr(c, 2), Addr(c, 3))).IsOK());
      ASSERT_TRUE(in.AddTail(BoxRef(Addr(c, 0), Addr(c, 1))).IsOK());
      ASSERT_TRUE(BlockAddressSet::MergeSetList(in, out, false, false).IsOK());
      ASSERT_EQ(out.GetNumItems(), 1u);
      EXPECT_EQ(AsBox(out[0]), BlockAddressSet(Addr(c, 0), Addr(c, 3)));
   }
   {
      // These differ in the category and in the index range. A common box would hold 2 * 4 = 8
      // addresses where the pieces have 4, so they must stay apart.
      Queue<AddressSetRef> in, out;
      ASSERT_TRUE(in.AddTail(BoxRef(Addr(c, 0), Addr(c, 1))).IsOK());
      ASSERT_TRUE(in.AddTail(BoxRef(Addr(d, 2), Addr(d, 3))).IsOK());
      ASSERT_TRUE(BlockAddressSet::MergeSetList(in, out, false, false).IsOK());
      EXPECT_EQ(out.GetNumItems(), 2u);
   }
   {
      // Three pieces that only merge once the later passes try every pair of the run.
      Queue<AddressSetRef> in, out;
      // Together the pieces fill a 2 by 3 grid. Neither the first and second nor the second and
      // third form a box, but the first and third make a 2 by 2 block, which then fits with the
      // second.
      ASSERT_TRUE(in.AddTail(BoxRef(Addr(c, 0, 0), Addr(c, 0, 1))).IsOK());
      ASSERT_TRUE(in.AddTail(BoxRef(Addr(c, 0, 2), Addr(c, 1, 2))).IsOK());
      ASSERT_TRUE(in.AddTail(BoxRef(Addr(c, 1, 0), Addr(c, 1, 1))).IsOK());
      ASSERT_TRUE(BlockAddressSet::MergeSetList(in, out, false, false).IsOK());
      uint32 total = 0;
      for (const AddressSetRef& r : out)
      {
         ASSERT_NE(r(), nullptr);
         total += r()->GetSize();
      }
      // The sum shows that no address was lost or covered twice. The number of pieces is only
      // required to drop, so the test does not fix which merges are done.
      EXPECT_EQ(total, 6u);
      EXPECT_LT(out.GetNumItems(), 3u);
   }
   {
      // With values checked, boxes that stand for different values stay apart.
      const ControlPointValue one = Int32Value(1), two = Int32Value(2), alsoOne = Int32Value(1);
      Queue<AddressSetRef> in, out;
      AddressSetRef a = BoxRef(Addr(c, 0), Addr(c, 1)), b = BoxRef(Addr(c, 2), Addr(c, 3)),
                    e = BoxRef(Addr(c, 4), Addr(c, 5));
      static_cast<BlockAddressSet*>(a())->_associatedValue = &one;
      static_cast<BlockAddressSet*>(b())->_associatedValue = &two;
      static_cast<BlockAddressSet*>(e())->_associatedValue = &alsoOne;
      ASSERT_TRUE(in.AddTail(a).IsOK());
      ASSERT_TRUE(in.AddTail(b).IsOK());
      ASSERT_TRUE(in.AddTail(e).IsOK());
      ASSERT_TRUE(BlockAddressSet::MergeSetList(in, out, true, false).IsOK());
      EXPECT_EQ(out.GetNumItems(), 3u);
   }
   {
      // The output queue need not be empty at the start. Null references already in it are removed
      // and the valid box stays, even though there is no input to merge.
      Queue<AddressSetRef> in, out;
      ASSERT_TRUE(out.AddTail(AddressSetRef()).IsOK());
      ASSERT_TRUE(out.AddTail(BoxRef(Addr(1), Addr(1))).IsOK());
      ASSERT_TRUE(out.AddTail(AddressSetRef()).IsOK());
      EXPECT_TRUE(BlockAddressSet::MergeSetList(in, out, false, false).IsOK());
      ASSERT_EQ(out.GetNumItems(), 1u);
      EXPECT_NE(out[0](), nullptr);
   }
}

// Negative numbers in an address are categories, as 0x8018 is when held in an int16. The split
// gives each piece a single category in each such position and leaves the ranges of ordinary
// indices whole.
TEST(BlockAddressSetTest, SplitNegativeIndices)
{
   const int16 in = static_cast<int16>(0x8018);
   {
      Queue<BlockAddressSet> pieces;
      // The category is the same in both corners and only the index varies, so the one piece
      // equals the box itself.
      const BlockAddressSet sameCategories(Addr(in, 0), Addr(in, 5));
      ASSERT_TRUE(sameCategories.SplitNegativeIndices(pieces).IsOK());
      ASSERT_EQ(pieces.GetNumItems(), 1u);
      EXPECT_EQ(pieces[0], sameCategories);
   }
   {
      Queue<BlockAddressSet> pieces;
      // -32767 to -32765 covers three categories, hence three pieces in ascending order, each with
      // the full range 5 to 7 in the last position.
      const BlockAddressSet box(Addr(in, -32767, 5), Addr(in, -32765, 7));
      ASSERT_TRUE(box.SplitNegativeIndices(pieces).IsOK());
      ASSERT_EQ(pieces.GetNumItems(), 3u);
      for (int i = 0; i < 3; i++)
         EXPECT_EQ(pieces[static_cast<uint32>(i)], BlockAddressSet(Addr(in, -32767 + i, 5), Addr(in, -32767 + i, 7)));
   }
   {
      Queue<BlockAddressSet> pieces;
      // The second position runs from a category up to the index 3. A run that mixes the two kinds
      // is refused instead of being split.
      EXPECT_EQ(BlockAddressSet(Addr(in, -32767, 5), Addr(in, 3, 7)).SplitNegativeIndices(pieces), B_UNIMPLEMENTED);
   }
}

} // namespace
