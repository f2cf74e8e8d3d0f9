/*
 * Tests the conversion between lists of 16-bit indices and compact text such as "1-3,5". The
 * offset is added when printing and subtracted when parsing, so with offset 1 index 0 reads as 1
 * and the invalid index -1 as 0. An optional normalizer replaces the plain numbers with names.
 * Printing and parsing are tested apart, then against each other, with extra cases at the top of
 * the 16-bit range and for very long results.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/controlpoints/IndexSequenceText.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

Queue<int16> Q(const std::vector<int>& v)
{
   Queue<int16> q;
   for (int x : v) (void)q.AddTail(static_cast<int16>(x));
   return q;
}

std::vector<int> V(const Queue<int16>& q)
{
   std::vector<int> v;
   for (uint32 i = 0; i < q.GetNumItems(); i++) v.push_back(q[i]);
   return v;
}

/** Prints index n as "ch<n>" and reads "ch<n>" back. */
class ChannelNames : public IControlPointValueNormalizer
{
public:
   uint32 TypeCode() const override { return 0; }
   DECLARE_STANDARD_CLONE_METHOD(ChannelNames);
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags) const override
   {
      ControlPointValue v;
      v.SetValueString(String("ch%1").Arg(raw.GetValueInt32(-99)));
      return v;
   }
   ControlPointValue DenormalizeValue(const ControlPointValue& n, NormFlags) const override
   {
      ControlPointValue v;
      const String& s = n.GetValueString();
      // Text without the prefix leaves the value unset; the parsing test for "bogus" expects that
      // to end up as index -1.
      if (s.StartsWith("ch")) v.SetValueInt32(atoi(s.Cstr() + 2));
      return v;
   }
};

} // namespace

TEST(IndexSequenceText, PrintsRunsAndSingles)
{
   struct Case
   {
      std::vector<int> indices;
      int offset;
      const char* want;
   };
   // Two neighbours are enough for a run, and a change of direction starts a new one: 5,6,5,4
   // prints as "6-7,6-5". An index of -1 never joins a run, so -1,0,1 prints as "0,1-2" and not
   // "0-2".
   const Case cases[] = {
       {{0, 1, 2, 4}, 1, "1-3,5"},
       {{4, 3, 2, 0}, 1, "5-3,1"},
       {{0, 1}, 1, "1-2"},
       {{0, 2}, 1, "1,3"},
       {{0}, 1, "1"},
       {{}, 1, ""},
       {{5, 6, 5, 4}, 1, "6-7,6-5"},
       {{0, 1, 2, 5, 6}, 1, "1-3,6-7"},
       {{3, -1, 4}, 1, "4,0,5"},
       {{-1, 0, 1}, 1, "0,1-2"},
       {{0, 1, -1}, 1, "1-2,0"},
       {{0, 1, 2, 4}, 0, "0-2,4"},
       {{32765, 32766}, 1, "32766-32767"},
   };
   for (const Case& c : cases)
      EXPECT_STREQ(GetIndexSequenceAsString(Q(c.indices), static_cast<int16>(c.offset), nullptr).Cstr(), c.want)
          << c.want;
}

TEST(IndexSequenceText, ParsesRunsBracketsAndOddItems)
{
   struct Case
   {
      const char* text;
      int offset;
      std::vector<int> want;
   };
   // Blank and comma both separate, so "1, 2" has an empty item in the middle, which reads as -1.
   // In "3-" the missing end also counts as -1, so the run goes down from 2. The offset is applied
   // before the range check: 32768 fits as 32767, while 40000 becomes -1. Runs can be chained, and
   // "5-3-4" turns round at 3 without repeating it.
   const Case cases[] = {
       {"1-3,5", 1, {0, 1, 2, 4}},
       {"5-3", 1, {4, 3, 2}},
       {"[1:3 5]", 1, {0, 1, 2, 4}},
       {"0", 1, {-1}},
       {"-7", 1, {-1}},
       {"", 1, {}},
       {"1,,2", 1, {0, -1, 1}},
       {"1, 2", 1, {0, -1, 1}},
       {"3-", 1, {2, 1, 0, -1}},
       {"32768", 1, {32767}},
       {"40000", 1, {-1}},
       {"1-3-5", 0, {1, 2, 3, 4, 5}},
       {"5-3-4", 0, {5, 4, 3, 4}},
       {"1-3-3", 0, {1, 2, 3, 3}},
       {"2-2", 0, {2}},
       {"junk", 1, {-1}},
   };
   for (const Case& c : cases)
      EXPECT_EQ(V(ParseIndexSequenceFromString(c.text, static_cast<int16>(c.offset), nullptr)), c.want) << c.text;
}

TEST(IndexSequenceText, RunsEndingAtTheLargestIndexEnd)
{
   // A 16-bit counter would wrap past 32767 and never reach the end of either run.
   const Queue<int16> up = ParseIndexSequenceFromString("32766-32768", 1, nullptr);
   EXPECT_EQ(V(up), (std::vector<int>{32765, 32766, 32767}));
   const Queue<int16> all = ParseIndexSequenceFromString("1-32768", 1, nullptr);
   ASSERT_EQ(all.GetNumItems(), 32768u);
   EXPECT_EQ(all.Head(), 0);
   EXPECT_EQ(all.Tail(), 32767);
   EXPECT_EQ(V(ParseIndexSequenceFromString("32768-32767", 1, nullptr)), (std::vector<int>{32767, 32766}));
}

TEST(IndexSequenceText, HugeRunListsAreBounded)
{
   // Unbounded, the first run would give 32768 entries and each of the 40 repeats two more legs of
   // 32767, about 2.65 million in all. The result must stop at exactly 1048576.
   std::string text = "1-32768";
   for (int i = 0; i < 40; i++) text += "-1-32768";
   const Queue<int16> q = ParseIndexSequenceFromString(text.c_str(), 1, nullptr);
   EXPECT_EQ(q.GetNumItems(), 1024u * 1024u);
}

TEST(IndexSequenceText, PrintThenParseGivesTheListBack)
{
   // The lists include -1, repeated values and turning points, the places where joining items into
   // runs could lose or duplicate an entry.
   const std::vector<std::vector<int>> lists = {
       {}, {0}, {-1}, {0, 1, 2, 3}, {9, 8, 7, -1, 7, 8}, {32766, 32765, -1, 0}, {3, 3, 3}, {0, 2, 4, 5, 4, 3}};
   for (const auto& l : lists)
   {
      const String text = GetIndexSequenceAsString(Q(l), 1, nullptr);
      EXPECT_EQ(V(ParseIndexSequenceFromString(text, 1, nullptr)), l) << text.Cstr();
   }
}

TEST(IndexSequenceText, NormalizerPrintsAndReadsEachIndex)
{
   const ChannelNames names;
   // The normalizer sees the index after the offset is added, so index 0 prints as "ch1". Runs are
   // still found from the numbers, with a name at each end.
   EXPECT_STREQ(GetIndexSequenceAsString(Q({0, 1, 2, 5}), 1, &names).Cstr(), "ch1-ch3,ch6");
   EXPECT_EQ(V(ParseIndexSequenceFromString("ch1-ch3,ch6", 1, &names)), (std::vector<int>{0, 1, 2, 5}));
   EXPECT_EQ(V(ParseIndexSequenceFromString("bogus", 1, &names)), (std::vector<int>{-1}));
}

TEST(IndexSequenceText, ComparesItemByItemThenByLength)
{
   struct Case
   {
      std::vector<int> a, b;
      int want;
   };
   // The first differing item decides, so {2} is greater than {1, 5} despite being shorter. Length
   // counts only when one list is the start of the other.
   const Case cases[] = {
       {{1, 2}, {1, 2, 0}, -1}, {{2}, {1, 5}, 1}, {{}, {}, 0}, {{-1}, {0}, -1}, {{4, 4}, {4, 4}, 0},
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(CompareIndexSequences(Q(c.a), Q(c.b)), c.want);
      EXPECT_EQ(CompareIndexSequences(Q(c.b), Q(c.a)), -c.want);
   }
}

TEST(IndexSequenceText, BracketSyntaxRewrite)
{
   // The colon becomes a dash even without brackets, but a tab is not turned into a comma the way
   // the blank in "[1:4 7]" is.
   const std::pair<const char*, const char*> cases[] = {
       {"[1:4 7]", "1-4,7"}, {"1-4,7", "1-4,7"}, {"[]", ""}, {"a\tb:c", "a\tb-c"}};
   for (const auto& c : cases) EXPECT_STREQ(ConvertAnyMatlabIndexSyntaxToCoreIndexSyntax(c.first).Cstr(), c.second);
}
