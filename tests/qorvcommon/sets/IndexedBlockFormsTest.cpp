// Indexed block sets: building from addresses and boxes, size and its overflow, corners, texts and display order,
// the flat form and hostile flat data, boxes, ordering and the factory.
#include <gtest/gtest.h>

#include <vector>

#include "IndexedBlockTestSupport.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;

namespace indexed_block_forms_test
{
using namespace qorvcommon_test;

using Bytes = std::vector<uint8>;

// Flatten() gets no buffer length, so the buffer must first be sized by FlattenedSize().
Bytes Flat(const IndexedBlockAddressSet& b)
{
   Bytes out(b.FlattenedSize());
   b.Flatten(out.data());
   return out;
}

// Words go in low byte first. 0x00030001 becomes 01 00 03 00, which a slot reads as the range with
// first 1 and last 3.
void PutWord(Bytes& b, uint32 w)
{
   for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8>(w >> (8 * i)));
}

TEST(IndexedBlockFlatForm, WritesTheDocumentedBytesAndReadsThemBack)
{
   const IndexedBlockAddressSet b = MakeBlock({{{Tok("Input"), Tok("Input")}}, {{0, 3}}});
   // The slot count comes first, here 2. A slot is then a length in bytes and its ranges, 4 bytes
   // apiece: length 4 and 0x800A twice for Input, then length 4 and the values 0 and 3. That makes
   // 20 bytes.
   const Bytes expected = {0x02, 0, 0, 0, 0x04, 0, 0, 0, 0x0A, 0x80, 0x0A, 0x80, 0x04, 0, 0, 0, 0, 0, 0x03, 0};
   EXPECT_EQ(Flat(b), expected);

   IndexedBlockAddressSet back = MakeBlock({{{9, 9}}});
   ASSERT_TRUE(back.Unflatten(expected.data(), static_cast<uint32>(expected.size())).IsOK());
   EXPECT_EQ(back, b);

   // The empty set and a wildcard slot: a count alone, and a length word alone.
   EXPECT_EQ(Flat(IndexedBlockAddressSet()), Bytes(4, 0));
   const IndexedBlockAddressSet wild = MakeBlock({{}, {{5, 5}}});
   // The count, a zero length for the wildcard slot, then a length and one range for the other: 16
   // bytes.
   ASSERT_EQ(wild.FlattenedSize(), 4u + 4u + 8u);
   const Bytes wf = Flat(wild);
   ASSERT_TRUE(back.Unflatten(wf.data(), static_cast<uint32>(wf.size())).IsOK());
   EXPECT_EQ(back, wild);
}

struct HostileFlatCase
{
   const char* name;
   Bytes bytes;
   bool ok;
   // Slots expected after the call. A refused input leaves the set empty, not with its former
   // slots.
   uint32 slots;
};

TEST(IndexedBlockFlatForm, HostileInputIsRefusedWithoutHugeAllocationsOrOversizedSets)
{
   Bytes huge;
   PutWord(huge, 0xFFFFFFFF);
   // The 64 extra bytes have room for 16 empty slots, so the announced count still exceeds what
   // the data can hold.
   Bytes hugeWithSomeData = huge;
   for (int i = 0; i < 64; i++) hugeWithSomeData.push_back(0);
   // The count and the nine zero lengths agree with each other, so what is wrong here is the
   // number of slots, one above the limit of eight.
   Bytes nine;
   PutWord(nine, 9);
   for (int i = 0; i < 9; i++) PutWord(nine, 0);
   Bytes oneOfTwo;
   PutWord(oneOfTwo, 2);
   PutWord(oneOfTwo, 4);
   PutWord(oneOfTwo, 0x00030001);
   // The slot claims 8 bytes but 4 follow.
   Bytes longSlot;
   PutWord(longSlot, 1);
   PutWord(longSlot, 8);
   PutWord(longSlot, 0x00030001);
   // Four bytes follow, enough for the claimed 3, so the length is refused for not being whole
   // ranges.
   Bytes oddLength;
   PutWord(oddLength, 1);
   PutWord(oddLength, 3);
   PutWord(oddLength, 0x00030001);
   Bytes inverted;
   PutWord(inverted, 1);
   PutWord(inverted, 4);
   PutWord(inverted, 0x00010003); // first 3, last 1
   Bytes trailing;
   PutWord(trailing, 1);
   PutWord(trailing, 4);
   PutWord(trailing, 0x00030001);
   PutWord(trailing, 0xDEADBEEF);

   // Fewer than four bytes cannot hold the count and are accepted as the empty set. Data left over
   // after the last announced slot is ignored.
   const std::vector<HostileFlatCase> cases = {
       {"no bytes", {}, true, 0},
       {"three bytes", {1, 0, 0}, true, 0},
       {"huge count, no slots", huge, false, 0},
       {"huge count, some bytes", hugeWithSomeData, false, 0},
       {"nine slots", nine, false, 0},
       {"two slots announced, one given", oneOfTwo, false, 0},
       {"slot longer than the data", longSlot, false, 0},
       {"slot length not a multiple of 4", oddLength, false, 0},
       {"inverted range", inverted, false, 0},
       {"trailing bytes", trailing, true, 1},
   };
   for (const HostileFlatCase& c : cases)
   {
      SCOPED_TRACE(c.name);
      // Two filled slots beforehand make anything that survives a refusal visible.
      IndexedBlockAddressSet b = MakeBlock({{{1, 2}}, {{3, 4}}});
      const status_t ret = b.Unflatten(c.bytes.data(), static_cast<uint32>(c.bytes.size()));
      EXPECT_EQ(ret.IsOK(), c.ok);
      if (!c.ok)
      {
         EXPECT_EQ(ret, B_BAD_DATA);
      }
      EXPECT_EQ(b.GetNumSlots(), c.slots);
      ControlPointAddressSetIterator it;
      // The set must stay usable after a refusal: asking for an iterator succeeds and it yields
      // nothing.
      ASSERT_TRUE(b.GetIterator(it).IsOK());
      EXPECT_EQ(Drain(it).size(), (c.slots > 0) ? 3u : 0u); // the one good slot holds 1-3
   }
}

TEST(IndexedBlockFlatForm, TravelsThroughArchivesAndTheFactory)
{
   const IndexedBlockAddressSet b = MakeBlock({{{Tok("Input"), Tok("Input")}}, {{0, 3}, {7, 9}}, {{2, 2}}});
   Message archive;
   ASSERT_TRUE(b.SaveToArchive(archive).IsOK());
   EXPECT_EQ(archive.what, INDEXED_BLOCK_ADDRESS_SET_TYPE_CODE);
   AddressSetRef back = GetDefaultAddressSetFactory()->GetControlPointAddressSet(archive);
   ASSERT_FALSE(back.IsNull());
   // The factory returns a reference to the base type, so the cast checks which class it built.
   // The pointer stays valid because back still holds the object.
   const IndexedBlockAddressSet* ib = dynamic_cast<const IndexedBlockAddressSet*>(back());
   ASSERT_NE(ib, nullptr);
   EXPECT_EQ(*ib, b);
   EXPECT_STREQ(ib->GetClassName(), "IndexedBlockAddressSet");

   // With a type code and no archive, the factory returns an empty set of that class.
   AddressSetRef fresh = GetDefaultAddressSetFactory()->GetControlPointAddressSet(INDEXED_BLOCK_ADDRESS_SET_TYPE_CODE);
   ASSERT_FALSE(fresh.IsNull());
   EXPECT_EQ(fresh()->GetSize(), 0u);
}

TEST(IndexedBlockSize, ComputesProductsBeyond32BitsAndRefusesToWalkThem)
{
   // The capture has to exist before GetSize() runs, or the overflow message would be missed.
   LogCapture log;
   const IndexedBlockAddressSet overflow = MakeBlock({{{0, 32767}}, {{0, 32767}}, {{0, 3}}});
   // 32768 * 32768 * 4 is exactly 2^32, one more than 32 bits can hold. GetSize64() gives the true
   // product, while GetSize() stops at the largest uint32 and logs the overflow.
   EXPECT_EQ(overflow.GetSize64(), 4294967296ull);
   EXPECT_EQ(overflow.GetSize(), 0xFFFFFFFFu);
   EXPECT_TRUE(log.Contains("IndexedBlockAddressSet::GetSize():  multiplication overflow error!\n"));
   ControlPointAddressSetIterator it;
   EXPECT_EQ(overflow.GetIterator(it), B_TIMED_OUT);
   EXPECT_TRUE(it.IsEmpty());

   const IndexedBlockAddressSet big = MakeBlock({{{0, 32767}}, {{0, 32767}}, {{0, 2}}});
   // Three times 2^30 still fits in 32 bits, so the size is exact. The iterator is refused all the
   // same, which shows that the refusal does not depend on overflow.
   EXPECT_EQ(big.GetSize(), 3221225472u);
   EXPECT_EQ(big.GetIterator(it), B_TIMED_OUT);
   // A slot of descending ranges only yields one value each round: it hides nothing of the other slots' size.
   const IndexedBlockAddressSet leadingDescending = MakeBlock({{{5, 3}}, {{0, 32765}}, {{0, 32765}}});
   // The descending slot counts as 1, and 0 to 32765 is 32766 values, so the product is 1 * 32766
   // * 32766.
   EXPECT_EQ(leadingDescending.GetSize(), 32766u * 32766u);
   EXPECT_EQ(leadingDescending.GetIterator(it), B_TIMED_OUT);

   // Several ranges in a slot add up; a wildcard, no slots and "None" as documented.
   EXPECT_EQ(MakeBlock({{{1, 2}, {5, 7}}, {{0, 1}}}).GetSize(), 10u);
   // One wildcard slot makes the whole size 0, whatever the others hold, whereas a slot of None
   // counts as one value and leaves the product at 2.
   EXPECT_EQ(MakeBlock({{{1, 2}}, {}}).GetSize(), 0u);
   EXPECT_EQ(IndexedBlockAddressSet().GetSize(), 0u);
   EXPECT_EQ(MakeBlock({{{1, 2}}, {{32766, 32766}}}).GetSize(), 2u);
}

TEST(IndexedBlockBuilding, FromAddressesAndBoxes)
{
   const int16 input = Tok("Input"), level = Tok("Level");
   IndexedBlockAddressSet b;
   ASSERT_TRUE(b.SetFromControlPointAddress(ControlPointAddress(input, level, 0, 4), false).IsOK());
   // Each element of the address becomes a slot of its own, holding one range of one value.
   EXPECT_EQ(b, MakeBlock({{{input, input}}, {{level, level}}, {{0, 0}}, {{4, 4}}}));
   ASSERT_TRUE(b.SetFromControlPointAddress(ControlPointAddress(), false).IsOK());
   EXPECT_EQ(b.GetNumSlots(), 0u);
   // A category unknown to the catalogue falls back to the address length.
   ASSERT_TRUE(b.SetFromControlPointAddress(ControlPointAddress(Tok("Angle"), 3), true).IsOK());
   EXPECT_EQ(b.GetNumSlots(), 2u);

   // The corners are mixed on purpose: the second element falls from 5 to 2 while the third rises
   // from 1 to 3. The slots come out ascending, so the first and last address differ from both
   // corners given.
   const BlockAddressSet box(ControlPointAddress(input, 5, 1), ControlPointAddress(input, 2, 3));
   ASSERT_TRUE(b.SetFromBlockAddressSet(box, false).IsOK());
   EXPECT_EQ(b, MakeBlock({{{input, input}}, {{2, 5}}, {{1, 3}}}));
   EXPECT_EQ(b.GetFirstAddress(), ControlPointAddress(input, 2, 1));
   EXPECT_EQ(b.GetLastAddress(), ControlPointAddress(input, 5, 3));
}

TEST(IndexedBlockQueries, CornersCountsAndSingleness)
{
   const IndexedBlockAddressSet b = MakeBlock({{{-5, 3}}, {{7, 8}, {1, 2}}, {}});
   // The slot that starts at -5 counts as a category although it reaches 3; the wildcard slot is
   // counted among the numeric ones.
   EXPECT_EQ(b.GetNumCategoryIndices(), 1u);
   EXPECT_EQ(b.GetNumNumericIndices(), 2u);
   // Corners follow the stored order, not the size of the values. The second slot holds [7,8] and
   // [1,2], so it gives 7 as its first value and 2 as its last. A wildcard slot gives 0.
   EXPECT_EQ(b.GetFirstAddress(), ControlPointAddress(-5, 7, 0));
   EXPECT_EQ(b.GetLastAddress(), ControlPointAddress(3, 2, 0));

   struct Case
   {
      IndexedBlockAddressSet set;
      bool singleAddress, singleBlock;
   };
   // A single block needs one range per slot, so 4 and 6 as separate ranges fail where 4-6 passes.
   // The set without slots counts as both kinds; a slot of None or a wildcard slot rules out both.
   const std::vector<Case> cases = {
       {IndexedBlockAddressSet(), true, true},         {MakeBlock({{{1, 1}}, {{4, 4}}}), true, true},
       {MakeBlock({{{1, 1}}, {{4, 6}}}), false, true}, {MakeBlock({{{1, 1}}, {{4, 4}, {6, 6}}}), false, false},
       {MakeBlock({{{32766, 32766}}}), false, false},  {MakeBlock({{}}), false, false},
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(c.set.IsSingleAddress(), c.singleAddress) << DescribeBlock(c.set);
      EXPECT_EQ(c.set.IsSingleBlock(), c.singleBlock) << DescribeBlock(c.set);
   }
}

TEST(IndexedBlockText, PrintsAndParsesSlots)
{
   const IndexedBlockAddressSet b = MakeBlock({{{Tok("Input"), Tok("Input")}}, {{0, 3}}});
   EXPECT_EQ(b.ToString(true, true), "Input 1-4");
   const Queue<String> q = b.ToStringQueue(true, true);
   ASSERT_EQ(q.GetNumItems(), 2u);
   EXPECT_EQ(q[1], "1-4");

   IndexedBlockAddressSet back;
   // A run of spaces separates two words just as one space does and adds no slots.
   ASSERT_TRUE(back.FromString("Input   1-4", true).IsOK());
   EXPECT_EQ(back, b);
   ASSERT_TRUE(back.FromStringQueue(q, true).IsOK());
   EXPECT_EQ(back, b);

   // A wildcard without the star leaves no trace at the front and two spaces further on.
   EXPECT_EQ(MakeBlock({{}, {{4, 4}}}).ToString(false, true), "5");
   EXPECT_EQ(MakeBlock({{{4, 4}}, {}, {{4, 4}}}).ToString(false, true), "5  5");
   EXPECT_EQ(MakeBlock({{{4, 4}}, {}}).ToString(true, true), "5 *");
   EXPECT_EQ(IndexedBlockAddressSet().ToString(true, true), "");

   // Eight slots at most: a ninth word is never parsed, and a ninth slot is never printed.
   ASSERT_TRUE(back.FromString("1 2 3 4 5 6 7 8 9", true).IsOK());
   EXPECT_EQ(back.GetNumSlots(), 8u);
   // The ninth slot is added to a copy through GetSlots(), which bypasses the limit that parsing
   // keeps. It would print as 41, so its absence from the text is easy to see.
   IndexedBlockAddressSet nine = back;
   (void)nine.GetSlots().AddTail(MakeSet({{40, 40}}));
   EXPECT_EQ(nine.ToString(true, true), "1 2 3 4 5 6 7 8");
   EXPECT_EQ(nine.ToStringQueue(true, true).GetNumItems(), 8u);
}

TEST(IndexedBlockText, DisplayOrderPairsCategoriesWithTheirIndices)
{
   const int16 input = Tok("Input"), level = Tok("Level"), fade = Tok("FadeTime"), matrix = Tok("MatrixRow"),
               output = Tok("Output");
   struct Case
   {
      IndexedBlockAddressSet canonical;
      const char* friendly;
   };
   // Canonical order puts the categories first and the numbers after them; display order puts a
   // number behind its category. With two categories and one number, the number goes to the first,
   // giving "Input 1-4 Level". A leading FadeTime is passed over, so Input still gets the number.
   // Without categories the order stays as it is.
   const std::vector<Case> cases = {
       {MakeBlock({{{input, input}}, {{level, level}}, {{0, 3}}}), "Input 1-4 Level"},
       {MakeBlock({{{matrix, matrix}}, {{output, output}}, {{0, 0}}, {{1, 1}}}), "MatrixRow 1 Output 2"},
       {MakeBlock({{{fade, fade}}, {{input, input}}, {{level, level}}, {{0, 3}}}), "FadeTime Input 1-4 Level"},
       {MakeBlock({{{0, 1}}, {{5, 5}}}), "1-2 6"},
       {IndexedBlockAddressSet(), ""},
   };
   for (const Case& c : cases)
   {
      const IndexedBlockAddressSet f = c.canonical.ToUserFriendly();
      EXPECT_EQ(f.ToString(true, true), c.friendly);
      // Going back must restore the canonical set exactly, including where a category has no
      // number.
      EXPECT_EQ(f.FromUserFriendly(), c.canonical);
   }

   // The suffixes follow their slots into the same order.
   const IndexedBlockAddressSet b = MakeBlock({{{matrix, matrix}}, {{output, output}}, {{0, 0}}, {{1, 1}}});
   // The texts are given in canonical slot order, two categories and then two indices, and come
   // back as category, index, category, index.
   Queue<String> texts;
   for (const char* t : {"m", "o", "i0", "i1"}) (void)texts.AddTail(t);
   const Queue<String> ordered = b.SuffixesToUserFriendly(texts);
   ASSERT_EQ(ordered.GetNumItems(), 4u);
   EXPECT_EQ(ordered[0], "m");
   EXPECT_EQ(ordered[1], "i0");
   EXPECT_EQ(ordered[2], "o");
   EXPECT_EQ(ordered[3], "i1");

   // The queue holds pointers, so the sets must outlive its use. The offset is the number of
   // leading categories to pass over when pairing: 0 for an empty queue or for Input in front, 1
   // for FadeTime in front.
   Queue<const IndexRangeSet*> cats;
   EXPECT_EQ(GetPrefixOffset(cats), 0);
   const IndexRangeSet prefix = MakeSet({{fade, fade}}), plain = MakeSet({{input, input}});
   (void)cats.AddTail(&plain);
   EXPECT_EQ(GetPrefixOffset(cats), 0);
   cats[0] = &prefix;
   EXPECT_EQ(GetPrefixOffset(cats), 1);
}

TEST(IndexedBlockBoxes, ExpandsIntoBoxesInNestedOrder)
{
   Queue<BlockAddressSet> boxes;
   // A box takes one range from each slot, so two ranges in the first slot and one in the second
   // make 2 * 1 boxes.
   ASSERT_TRUE(MakeBlock({{{1, 2}, {5, 6}}, {{0, 1}}}).GenerateBlockAddressSets(boxes).IsOK());
   ASSERT_EQ(boxes.GetNumItems(), 2u);
   EXPECT_EQ(boxes[0].GetFirstCorner(), ControlPointAddress(1, 0));
   EXPECT_EQ(boxes[0].GetLastCorner(), ControlPointAddress(2, 1));
   EXPECT_EQ(boxes[1].GetFirstCorner(), ControlPointAddress(5, 0));
   EXPECT_EQ(boxes[1].GetLastCorner(), ControlPointAddress(6, 1));

   boxes.Clear();
   ASSERT_TRUE(MakeBlock({{{1, 1}, {3, 3}}, {{7, 7}, {9, 9}}}).GenerateBlockAddressSets(boxes).IsOK());
   ASSERT_EQ(boxes.GetNumItems(), 4u);
   // The last slot changes fastest: the boxes start at (1,7), (1,9), (3,7) and (3,9).
   EXPECT_EQ(boxes[1].GetFirstCorner(), ControlPointAddress(1, 9));
   EXPECT_EQ(boxes[2].GetFirstCorner(), ControlPointAddress(3, 7));

   boxes.Clear();
   // A wildcard slot, like a set without slots, produces no boxes and still reports success.
   ASSERT_TRUE(MakeBlock({{{1, 2}}, {}}).GenerateBlockAddressSets(boxes).IsOK());
   ASSERT_TRUE(IndexedBlockAddressSet().GenerateBlockAddressSets(boxes).IsOK());
   EXPECT_EQ(boxes.GetNumItems(), 0u);
}

TEST(IndexedBlockOrder, ComparesSlotBySlotByTheirSmallestValue)
{
   const IndexedBlockAddressSet seven = MakeBlock({{{7, 7}}}), sevenThree = MakeBlock({{{7, 7}}, {{3, 3}}});
   // The sets agree on 7, so the extra slot decides: with true the longer set goes first, and with
   // false the shorter one does.
   EXPECT_FALSE(seven.CompareAux(sevenThree, true));
   EXPECT_TRUE(seven.CompareAux(sevenThree, false));
   EXPECT_TRUE(sevenThree.CompareAux(seven, true));
   // The smallest values are compared, 1 against 2; that the first range reaches 9 plays no part.
   EXPECT_TRUE(MakeBlock({{{1, 9}}}).CompareAux(MakeBlock({{{2, 2}}}), true));
   // A set never goes before itself in either direction, as a sort needs from its comparison.
   EXPECT_FALSE(seven.CompareAux(seven, true));
   EXPECT_FALSE(seven.CompareAux(seven, false));
}

} // namespace indexed_block_forms_test
