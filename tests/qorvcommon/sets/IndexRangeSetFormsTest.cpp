// Unpacking, rebuilding, iteration, and the archive and flat forms of index range sets, including hostile input.
#include <gtest/gtest.h>

#include <vector>

#include "qorvcommon/sets/IndexRangeSetIterator.h"
#include "qorvcommon/sets/IndexRangeSetTestSupport.h"

using namespace corvid;
using namespace qorvcommon;
using qorvcommon_test::MakeSet;

namespace
{

using qorvcommon_test::NONE;

// Draining goes on until GetNextIndex() stops returning OK, so the vector keeps the iterator's own
// order. Values are widened to int to compare with plain number lists.
std::vector<int> Walk(const IndexRangeSet& s)
{
   std::vector<int> out;
   IndexRangeSetIterator it(s);
   int16 v;
   while (it.GetNextIndex(v).IsOK())
   {
      out.push_back(v);
      // The widest range walked here has 65536 values, so a correct walk stays below this limit
      // and a runaway one fails its comparison instead of hanging.
      if (out.size() > 70000) break; // a walk that does not end
   }
   return out;
}

std::vector<int> ToVector(const Queue<int16>& q)
{
   std::vector<int> out;
   for (int16 v : q) out.push_back(v);
   return out;
}

TEST(IndexRangeSetIteration, SkipsNoneAndDescendingRanges)
{
   EXPECT_EQ(Walk(MakeSet({{2, 3}, {NONE, NONE}, {7, 7}})), (std::vector<int>{2, 3, 7}));
   EXPECT_EQ(Walk(MakeSet({{5, 3}, {1, 1}})), (std::vector<int>{1}));
   // The wildcard set has no ranges, so walking it yields nothing rather than every index.
   EXPECT_TRUE(Walk(MakeSet({})).empty());
   // A range ending at 32767 ends, and 32766 inside a wider range is an ordinary value.
   EXPECT_EQ(Walk(MakeSet({{32765, 32767}})), (std::vector<int>{32765, 32766, 32767}));
   // An int16 counter stepped past 32767 wraps to -32768 and would start over; the exact count
   // shows that the walk stops there.
   const std::vector<int> full = Walk(MakeSet({{-32768, 32767}}));
   ASSERT_EQ(full.size(), 65536u);
   EXPECT_EQ(full.front(), -32768);
   EXPECT_EQ(full.back(), 32767);
}

TEST(IndexRangeSetUnpack, QueueAndTable)
{
   Queue<int16> q;
   // The 9 goes in first yet comes out last: unpacking keeps what the queue held and leaves the
   // whole queue sorted.
   ASSERT_TRUE(q.AddTail(static_cast<int16>(9)).IsOK());
   ASSERT_TRUE(MakeSet({{5, 6}, {0, 1}}).UnpackValues(q).IsOK());
   EXPECT_EQ(ToVector(q), (std::vector<int>{0, 1, 5, 6, 9}));

   Hashtable<int16, void*> t;
   // Just the addresses matter: they mark which call stored a key.
   int a, b;
   ASSERT_TRUE(MakeSet({{3, 4}}).UnpackValues(t, &a).IsOK());
   // Key 4 is in both sets. This call overwrites its value with &b, and the new keys follow in
   // range order.
   ASSERT_TRUE(MakeSet({{32766, 32767}, {4, 5}}).UnpackValues(t, &b).IsOK());
   std::vector<int> keys;
   for (auto it = t.GetIterator(); it.HasCurrent(); it++) keys.push_back(it.CurrentKey());
   EXPECT_EQ(keys, (std::vector<int>{3, 4, 32766, 32767, 5})); // a present key keeps its place
   EXPECT_EQ(*t.Get(3), &a);
   EXPECT_EQ(*t.Get(4), &b);

   IndexRangeSet rebuilt;
   ASSERT_TRUE(rebuilt.SetFromUnpacked(t).IsOK());
   // Key 5 stood last in the table, so it can join 3 and 4 in one range because the keys are
   // sorted before runs are formed.
   EXPECT_EQ(rebuilt, MakeSet({{3, 5}, {32766, 32767}}));
   EXPECT_EQ(*t.GetFirstKey(), 3); // the caller's table is sorted
}

TEST(IndexRangeSetUnpack, RebuildFromQueueSlice)
{
   struct Case
   {
      std::vector<int> values;
      // start skips that many items and maxCount caps how many are read: from -5, -4, 0, 1, a
      // start of 2 and a count of 2 read 0 and 1. A start at the end of the queue gives the
      // wildcard set, not an error.
      uint32 start, maxCount;
      IndexRangeSet expected;
   } cases[] = {
       {{-5, -4, 0, 1}, 2, 2, MakeSet({{0, 1}})},
       {{-5, -4, 0, 1}, 0, 3, MakeSet({{-5, -4}, {0, 0}})},
       {{-5, -4, 0, 1}, 4, 9, MakeSet({})},
       {{3, 1, 2, 2, 7}, 0, Queue<int16>::ALL, MakeSet({{1, 3}, {7, 7}})},
       {{32767, 32766, -32768}, 0, 3, MakeSet({{-32768, -32768}, {32766, 32767}})},
   };
   for (const Case& c : cases)
   {
      Queue<int16> q;
      for (int v : c.values) ASSERT_TRUE(q.AddTail(static_cast<int16>(v)).IsOK());
      IndexRangeSet s = MakeSet({{100, 100}});
      ASSERT_TRUE(s.SetFromUnpacked(q, c.start, c.maxCount).IsOK());
      EXPECT_EQ(s, c.expected);
   }
}

TEST(IndexRangeSetArchive, WritesWordsOrWildcardFlag)
{
   Message msg;
   ASSERT_TRUE(MakeSet({}).SaveToArchive("w", msg).IsOK());
   ASSERT_TRUE(MakeSet({{0, 3}, {5, 5}}).SaveToArchive("two", msg).IsOK());
   ASSERT_TRUE(MakeSet({{NONE, NONE}}).SaveToArchive("none", msg).IsOK());

   bool flag = false;
   // A wildcard has no ranges and so no words to store; a true bool under the name stands for it.
   EXPECT_TRUE(msg.FindBool("w", flag).IsOK());
   EXPECT_TRUE(flag);
   EXPECT_EQ(msg.GetNumValuesInName("two", B_INT32_TYPE), 2u);
   int32 word = 0;
   ASSERT_TRUE(msg.FindInt32("two", 0, word).IsOK());
   // A range takes one int32, with its last value in the upper half and its first in the lower, so
   // [0,3] gives 0x0003 then 0x0000.
   EXPECT_EQ(static_cast<uint32>(word), 0x00030000u);
   ASSERT_TRUE(msg.FindInt32("none", 0, word).IsOK());
   EXPECT_EQ(static_cast<uint32>(word), 0x7FFE7FFEu);

   struct Case
   {
      const char* name;
      IndexRangeSet expected;
   } cases[] = {{"w", MakeSet({})},
                {"two", MakeSet({{0, 3}, {5, 5}})},
                {"none", MakeSet({{NONE, NONE}})},
                {"missing", MakeSet({})}};
   for (const Case& c : cases)
   {
      IndexRangeSet back = MakeSet({{1, 1}});
      EXPECT_TRUE(back.SetFromArchive(c.name, msg).IsOK()) << c.name;
      EXPECT_EQ(back, c.expected) << c.name;
   }
}

TEST(IndexRangeSetArchive, OtherTypesReadAsWildcard)
{
   Message msg;
   ASSERT_TRUE(msg.AddString("s", "1-4").IsOK());
   ASSERT_TRUE(msg.AddFloat("f", 2.0f).IsOK());
   for (const char* name : {"s", "f"})
   {
      IndexRangeSet back = MakeSet({{1, 1}});
      EXPECT_TRUE(back.SetFromArchive(name, msg).IsOK());
      EXPECT_TRUE(back.IsWildcard()) << name;
   }
}

TEST(IndexRangeSetArchive, RefusesInvertedWords)
{
   // [0, -32768] would count as a wrapped 4.29e9 values and make unpacking reserve that much.
   for (uint32 word : {0x80000000u, 0x00010005u})
   {
      Message msg;
      // A good word, [1,2], comes first, so the bad one is met midway and must not leave [1,2]
      // behind in the set. The bad words are [0,-32768] and [5,1].
      ASSERT_TRUE(msg.AddInt32("r", 0x00020001).IsOK());
      ASSERT_TRUE(msg.AddInt32("r", static_cast<int32>(word)).IsOK());
      IndexRangeSet s = MakeSet({{7, 8}});
      EXPECT_EQ(s.SetFromArchive("r", msg), B_BAD_DATA);
      EXPECT_EQ(s, MakeSet({{7, 8}})); // nothing stored is lost
   }
}

TEST(IndexRangeSetFlat, RoundTripAndLayout)
{
   const IndexRangeSet s = MakeSet({{0, 3}, {-32768, 32767}, {NONE, NONE}});
   ASSERT_EQ(s.FlattenedSize(), 12u);
   std::vector<uint8> buf(s.FlattenedSize());
   s.Flatten(buf.data());
   // Two bytes for first, then two for last, low byte first: -32768 is 00 80 and 32767 is FF 7F.
   EXPECT_EQ(std::vector<uint8>(buf.begin(), buf.begin() + 8), (std::vector<uint8>{0, 0, 3, 0, 0, 0x80, 0xFF, 0x7F}));
   IndexRangeSet back;
   ASSERT_TRUE(back.Unflatten(buf.data(), static_cast<uint32>(buf.size())).IsOK());
   EXPECT_EQ(back, s);

   IndexRangeSet empty = MakeSet({{1, 1}});
   EXPECT_TRUE(empty.Unflatten(buf.data(), 0).IsOK());
   EXPECT_TRUE(empty.IsWildcard());
}

TEST(IndexRangeSetFlat, HostileLengthsAndInvertedRanges)
{
   // Read as ranges, these bytes are [0,3], [0,-32768] and [5,5]. Offset and length cut windows
   // out of them: 4 and 8 put the inverted range first, while 0 and 6 stop inside the second
   // range.
   const uint8 bytes[] = {0, 0, 3, 0, 0, 0, 0, 0x80, 5, 0, 5, 0};
   struct Case
   {
      const char* name;
      uint32 offset, length;
   } cases[] = {
       {"six bytes", 0, 6},
       {"odd length", 0, 3},
       {"inverted second range", 0, 8},
       {"inverted first range", 4, 8},
   };
   for (const Case& c : cases)
   {
      IndexRangeSet s = MakeSet({{7, 8}});
      EXPECT_EQ(s.Unflatten(bytes + c.offset, c.length), B_BAD_DATA) << c.name;
      EXPECT_EQ(s, MakeSet({{7, 8}})) << c.name;
      EXPECT_EQ(s.GetNumValues(), 2u);
   }
}

} // namespace
