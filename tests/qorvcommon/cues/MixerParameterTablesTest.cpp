#include <string>

#include "FailingAllocation.h"
#include "MixerTestSupport.h"

using namespace mixer_test;

namespace
{

/** A set table keyed 0 .. n-1 holding "Input Parametric Level <channel> <band>" for each pair given: two sets merge
 *  only when they differ in one slot. */
MixerParameterSetTable SetTable(const std::vector<std::pair<int, int>>& pairs)
{
   MixerParameterSetTable table;
   for (size_t i = 0; i < pairs.size(); i++)
   {
      const std::string text =
          "Input Parametric Level " + std::to_string(pairs[i].first) + " " + std::to_string(pairs[i].second);
      EXPECT_TRUE(
          table.Put(static_cast<uint32>(i), Ref<IndexedBlockAddressSet>(new IndexedBlockAddressSet(Set(text.c_str()))))
              .IsOK());
   }
   return table;
}

/** The set under the key (an empty set when there is none). */
IndexedBlockAddressSet At(const MixerParameterSetTable& table, uint32 key)
{
   const Ref<IndexedBlockAddressSet>* s = table.Get(key);
   return ((s) && ((*s)())) ? *(*s)() : IndexedBlockAddressSet();
}

} // namespace

TEST(MixerParameterTablesTest, ExpandAndRegroup)
{
   MixerParameterSubcueData s;
   Add(s, "Input Level 1-3", Target(Float(1.0f)));
   Add(s, "Input Level 2", Target(Float(2.0f)));
   const std::map<std::string, std::string> expected = {{Key("Input Level 1"), ValueText(1.0f)},
                                                        {Key("Input Level 2"), ValueText(2.0f)},
                                                        {Key("Input Level 3"), ValueText(1.0f)}};
   EXPECT_EQ(Expanded(s), expected);

   MixerParameterTargetTable targets;
   bool wildcards = false;
   ASSERT_TRUE(s.SaveToExpandedTable(targets, nullptr, wildcards).IsOK());
   EXPECT_FALSE(wildcards);
   MixerParameterSubcueData rebuilt;
   ASSERT_TRUE(rebuilt.SetFromExpandedTable(targets, true, false).IsOK());
   EXPECT_EQ(SetsText(rebuilt), "Input Level 1,3 | Input Level 2");
   EXPECT_EQ(Expanded(rebuilt), expected);

   // Rows of one value regroup into one entry; a disabled target sorts before every enabled one.
   MixerParameterValueTable values;
   for (const char* a : {"Input Level 3", "Input Level 1", "Input Level 2"})
      ASSERT_TRUE(values.Put(Address(a), Float(1.0f)).IsOK());
   ASSERT_TRUE(rebuilt.SetFromExpandedTable(values, true, false).IsOK());
   EXPECT_EQ(SetsText(rebuilt), "Input Level 1-3");
   EXPECT_TRUE(rebuilt.GetEntries()[0]()->GetValueTarget().IsValueSet());

   MixerParameterTargetTable mixed;
   ASSERT_TRUE(mixed.Put(Address("Input Level 1"), Target(Float(1.0f))).IsOK());
   ASSERT_TRUE(mixed.Put(Address("Input Level 2"), Target(Float(9.0f), 0, 0, 0, false)).IsOK());
   ASSERT_TRUE(rebuilt.SetFromExpandedTable(mixed, true, false).IsOK());
   ASSERT_EQ(rebuilt.GetEntries().GetNumItems(), 2u);
   EXPECT_FALSE(rebuilt.GetEntries()[0]()->GetValueTarget().IsEnabled());
   EXPECT_EQ(SetsText(rebuilt), "Input Level 2 | Input Level 1");

   // Without clearFirst the rebuild appends.
   ASSERT_TRUE(rebuilt.SetFromExpandedTable(mixed, false, false).IsOK());
   EXPECT_EQ(rebuilt.GetEntries().GetNumItems(), 4u);
}

TEST(MixerParameterTablesTest, ExpansionEdges)
{
   MixerParameterSubcueData s;
   Add(s, "Input Level *", Target(Float(1.0f)));                 // nothing without a lookup
   Add(s, "Input Mute 1", Target(Int32(1), 300, 400));           // takes neither time: its value row only
   Add(s, "Input Level 1", Target(Float(2.0f), 0, 0, 0, false)); // disabled entries still expand
   const std::map<std::string, std::string> plain = Expanded(s);
   EXPECT_EQ(plain.size(), 2u);
   EXPECT_EQ(plain.at(Key("Input Level 1")), ValueText(2.0f));

   const std::map<std::string, std::string> timed = Expanded(s, true);
   const uint32 levelFlags = GetFlagsForAddress(Address("Input Level 1"));
   ASSERT_NE(levelFlags & MIXER_TAKES_FADE_TIME, 0u);
   EXPECT_EQ(timed.size(), 2u + ((levelFlags & MIXER_TAKES_WAIT_TIME) ? 1 : 0) + 1);
   EXPECT_EQ(timed.at(Address("Input Level 1").WithPrefix(MIXER_PREFIX_FADE_TIME).ToString(true).Cstr()),
             Int32(0).ToString().Cstr()); // zero times are rows too
   EXPECT_EQ(GetFlagsForAddress(Address("Input Mute 1")) & (MIXER_TAKES_WAIT_TIME | MIXER_TAKES_FADE_TIME), 0u);
}

TEST(MixerParameterTablesTest, ProperIndexCount)
{
   MixerParameterSubcueData s;
   const ControlPointAddress band = Address("Input Parametric Level 1 1");
   const uint32 n = GetNumTokensForAddress(band);
   ASSERT_GE(n, 3u);

   IndexedBlockAddressSet one = Set("Input Parametric Level 2");
   ASSERT_TRUE(s.EnsureProperIndexCount(one).IsOK());
   EXPECT_EQ(one.GetNumSlots(), n);
   EXPECT_EQ(one.GetSlots()[n - 1], IndexRangeSet(0, 0));

   IndexedBlockAddressSet extra = Set("Input Level 2");
   ASSERT_TRUE(extra.GetSlots().AddTail(IndexRangeSet(4, 5)).IsOK());
   ASSERT_TRUE(s.EnsureProperIndexCount(extra).IsOK());
   EXPECT_EQ(extra, Set("Input Level 2"));
}

TEST(MixerParameterTablesTest, RegroupDropsTokensPastTheControlPoint)
{
   // [Input, Level, channel]: a fourth token names nothing. Regrouping gives each set the slot count of its control
   // point, so rows that differ only there become one; the rows of proper addresses stay as they were.
   ASSERT_EQ(GetNumTokensForAddress(Address("Input Level 2")), 3u);
   MixerParameterTargetTable rows;
   for (const char* a : {"Input Level 2", "Input Level 2 5", "Input Level 3 5", "Input Parametric Level 1 2"})
      ASSERT_TRUE(rows.Put(Address(a), Target(Float(1.0f))).IsOK());
   MixerParameterSubcueData rebuilt;
   ASSERT_TRUE(rebuilt.SetFromExpandedTable(rows, true, false).IsOK());
   EXPECT_EQ(SetsText(rebuilt), "Input Level 2-3 | Input Parametric Level 1 2");
   const std::map<std::string, std::string> expected = {{Key("Input Level 2"), ValueText(1.0f)},
                                                        {Key("Input Level 3"), ValueText(1.0f)},
                                                        {Key("Input Parametric Level 1 2"), ValueText(1.0f)}};
   EXPECT_EQ(Expanded(rebuilt), expected);
}

TEST(MixerParameterTablesTest, MergeSetsPairPassBelowTheCap)
{
   // (1,1) and (2,2) never join; (1,3) is no neighbour of (1,1) and joins it in the pair pass.
   MixerParameterSubcueData s;
   MixerParameterSetTable table = SetTable({{1, 1}, {2, 2}, {1, 3}});
   s.MergeSets(table, false);
   ASSERT_EQ(table.GetNumItems(), 2u);
   EXPECT_EQ(At(table, 0), Set("Input Parametric Level 1 1,3"));
   EXPECT_EQ(At(table, 1), Set("Input Parametric Level 2 2"));
}

TEST(MixerParameterTablesTest, MergeSetsOfManyBoxesStaysBounded)
{
   // Above the cap no n x n matrix is asked for; neighbours still join: (k,k) with (k,k+1000), and nothing more.
   const uint32 n = 2 * MAX_MERGE_SETS_FOR_PAIR_PASS;
   std::vector<std::pair<int, int>> pairs;
   for (int k = 1; k <= static_cast<int>(n / 2); k++)
   {
      pairs.push_back({k, k});
      pairs.push_back({k, k + 1000});
   }
   MixerParameterSetTable table = SetTable(pairs);
   MixerParameterSubcueData s;
   uint64_t largest = 0;
   {
      cues_test::LargestAllocation probe;
      s.MergeSets(table, false);
      largest = probe.Get();
   }
   EXPECT_LT(largest, uint64_t(n) * n);
   ASSERT_EQ(table.GetNumItems(), n / 2);
   EXPECT_EQ(At(table, 0), Set("Input Parametric Level 1 1,1001"));

   // A matrix that cannot be had leaves the sets as they are.
   MixerParameterSetTable few = SetTable({{1, 1}, {2, 2}, {1, 3}});
   {
      cues_test::FailingAllocation failing(1);
      s.MergeSets(few, false);
      ASSERT_TRUE(failing.HasFailed());
   }
   EXPECT_EQ(few.GetNumItems(), 3u);
}
