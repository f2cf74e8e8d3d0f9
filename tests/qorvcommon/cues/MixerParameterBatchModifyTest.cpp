/*
 * Runs the batch edit of a mixer subcue over small hand-built entry lists and checks values, wait
 * times, splits and the returned status. A test adds entries, builds a selection of address sets,
 * passes both through Batch and then reads the entries back, by index or expanded to one row per
 * address. Sets that carry the wait prefix steer the edit to the wait times instead of the values.
 * An edit that changes nothing answers B_DATA_NOT_FOUND, so the status is checked as closely as
 * the data.
 */
#include <string>

#include "MixerTestSupport.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"
#include "qorvcommon/controlpoints/ValueNormalizerLookup.h"

using namespace mixer_test;

namespace
{

/** A selection of sets in display order; with a prefix (WaitTime, FadeTime) it leads each set. */
Queue<IndexedBlockAddressSet> Selection(std::initializer_list<const char*> texts, int16 prefix = 0)
{
   Queue<IndexedBlockAddressSet> q;
   for (const char* t : texts)
   {
      IndexedBlockAddressSet s = Set(t).ToUserFriendly();
      if (prefix != 0)
      {
         // The prefix goes in as a new first slot holding one index, which moves the slots of the
         // address up by one. Zero stands for no prefix, and the set then selects values.
         EXPECT_TRUE(s.GetSlots().AddHead(IndexRangeSet(prefix, prefix)).IsOK());
      }
      EXPECT_TRUE(q.AddTail(s).IsOK());
   }
   return q;
}

/** Every address's target. */
MixerParameterTargetTable Targets(const MixerParameterSubcueData& s)
{
   // No lookup is passed, so a set with a wildcard would give no rows here; the callers use plain
   // ranges only.
   MixerParameterTargetTable t;
   bool wildcards = false;
   EXPECT_TRUE(s.SaveToExpandedTable(t, nullptr, wildcards).IsOK());
   return t;
}

/** The value the level's text stands for, as the batch edit parses it. */
ControlPointValue LevelValue(const char* text)
{
   const ControlPointAddress a = Address("Input Level 1");
   // Expected values go through the display normalizer, so the tests can say "-6" as a user would
   // without knowing the number that is stored for it.
   const ConstRef<IControlPointValueNormalizer> n = GetDisplayNormalizerForAddress(a, 0);
   EXPECT_TRUE(n() != nullptr);
   ControlPointValue s;
   s.SetValueString(text);
   return n()->DenormalizeValue(s, NormFlags());
}

status_t Batch(MixerParameterSubcueData& s, uint32 op, const Queue<IndexedBlockAddressSet>& selection, const char* text,
               bool invert = false, const String* filter = nullptr, int32 mode = 0)
{
   return s.BatchModifyEntries(op, invert, selection, text, 0, nullptr, filter, false, mode);
}

} // namespace

TEST(MixerParameterBatchModifyTest, WaitTimes)
{
   struct Case
   {
      uint32 op;
      const char* text;
      uint32 before, after;
   };
   // The text counts in seconds and the stored wait in milliseconds: SET "2.5" gives 2500, and ADD
   // "-0.5" takes 1000 to 500. Factors are plain numbers, so 1500 divided by 0.5 is 3000. Results
   // stay between 0 and MAX_WAIT_FADE_MILLIS: 1000 less two seconds ends at 0, and 10 plus 2000
   // seconds ends at the maximum. Dividing by zero leaves the 1500 alone.
   const Case cases[] = {
       {FILTER_OPERATION_SET, "2.5", 0, 2500},       {FILTER_OPERATION_SET, "-2", 1000, 0},
       {FILTER_OPERATION_SUBTRACT, "2", 1000, 0},    {FILTER_OPERATION_ADD, "-0.5", 1000, 500},
       {FILTER_OPERATION_MULTIPLY, "2", 1500, 3000}, {FILTER_OPERATION_DIVIDE, "0", 1500, 1500},
       {FILTER_OPERATION_DIVIDE, "0.5", 1500, 3000}, {FILTER_OPERATION_ADD, "2000", 10, MAX_WAIT_FADE_MILLIS},
   };
   // Both entries are selected, so the mute is spared because of what its address takes, not
   // because the selection misses it.
   const Queue<IndexedBlockAddressSet> waits = Selection({"Input Level 1-8", "Input Mute 1-8"}, MIXER_PREFIX_WAIT_TIME);
   for (const Case& c : cases)
   {
      MixerParameterSubcueData s;
      Add(s, "Input Level 1-8", Target(Float(1.0f), c.before, 300));
      Add(s, "Input Mute 1-8", Target(Int32(1), c.before)); // takes no wait time: left alone
      const status_t ret = Batch(s, c.op, waits, c.text);
      // The level is the one entry that can change, so it alone decides the status. Only the
      // division by zero has before equal to after and expects B_DATA_NOT_FOUND.
      EXPECT_EQ(ret, (c.after != c.before) ? B_NO_ERROR : B_DATA_NOT_FOUND) << c.op << " " << c.text;
      const MixerParameterValueTarget& level = s.GetEntries()[0]()->GetValueTarget();
      EXPECT_EQ(level.GetWaitTime(), c.after) << c.op << " " << c.text;
      EXPECT_EQ(level.GetFadeTime(), 300u);
      EXPECT_EQ(level.GetValue(), Float(1.0f));
      EXPECT_EQ(s.GetEntries()[1]()->GetValueTarget().GetWaitTime(), c.before);
   }
}

TEST(MixerParameterBatchModifyTest, SplitsAnEntryPartlySelected)
{
   const Queue<IndexedBlockAddressSet> sel = Selection({"Input Level 3-4"});
   const ControlPointValue minus6 = LevelValue("-6");
   ASSERT_NE(minus6.GetValueType(), VALUE_TYPE_UNSET);

   MixerParameterSubcueData s;
   Add(s, "Input Level 1-8", Target(Float(0.0f), 0, 500));
   ASSERT_EQ(Batch(s, FILTER_OPERATION_SET, sel, "-6"), B_NO_ERROR);
   // Inputs 3-4 leave the entry as a piece of their own, placed ahead of the rest. The new piece
   // inherits the fade time of 500, and the rest keeps its old value.
   EXPECT_EQ(SetsText(s), "Input Level 3-4 | Input Level 1-2,5-8");
   EXPECT_EQ(s.GetEntries()[0]()->GetValueTarget().GetValue(), minus6);
   EXPECT_EQ(s.GetEntries()[0]()->GetValueTarget().GetFadeTime(), 500u);
   EXPECT_EQ(s.GetEntries()[1]()->GetValueTarget().GetValue(), Float(0.0f));

   MixerParameterSubcueData inverted;
   Add(inverted, "Input Level 1-8", Target(Float(0.0f)));
   // Inverted, the same selection spares inputs 3-4 and changes the others. The result is read by
   // address, so the order and shape of the pieces do not matter.
   ASSERT_EQ(Batch(inverted, FILTER_OPERATION_SET, sel, "-6", true), B_NO_ERROR);
   const MixerParameterTargetTable t = Targets(inverted);
   EXPECT_EQ(t.Get(Address("Input Level 3"))->GetValue(), Float(0.0f));
   EXPECT_EQ(t.Get(Address("Input Level 8"))->GetValue(), minus6);

   MixerParameterSubcueData deleted;
   Add(deleted, "Input Level 1-8", Target(Float(0.0f)));
   // Deleting cuts the selected addresses out of the entry; the entry itself goes on with what is
   // left.
   ASSERT_EQ(Batch(deleted, FILTER_OPERATION_DELETE, sel, ""), B_NO_ERROR);
   EXPECT_EQ(SetsText(deleted), "Input Level 1-2,5-8");

   // Nothing to do: already enabled, already that value.
   EXPECT_EQ(Batch(deleted, FILTER_OPERATION_ENABLE, Selection({"Input Level 1-8"}), ""), B_DATA_NOT_FOUND);
   EXPECT_EQ(Batch(s, FILTER_OPERATION_SET, sel, "-6"), B_DATA_NOT_FOUND);
   ASSERT_EQ(Batch(s, FILTER_OPERATION_DISABLE, Selection({"Input Level 1-8"}), ""), B_NO_ERROR);
   EXPECT_FALSE(s.GetEntries()[0]()->GetValueTarget().IsEnabled());
}

TEST(MixerParameterBatchModifyTest, ValuesStayInTheirRange)
{
   const ConstRef<IControlPointValueNormalizer> n =
       GetNormalizerForValueCategory(GetAddressInfo(Address("Input Level 1")).GetValueCategory());
   ASSERT_TRUE(n() != nullptr);
   // The normalized value 1.0 taken back to a stored value is the top of the range.
   const ControlPointValue hi = n()->DenormalizeValue(Float(1.0f), NormFlags());
   MixerParameterSubcueData s;
   Add(s, "Input Level 1-2", Target(LevelValue("0")));
   // Adding 200 to a level of 0 overshoots the range. The edit still succeeds and stops at the top
   // value.
   ASSERT_EQ(Batch(s, FILTER_OPERATION_ADD, Selection({"Input Level 1-2"}), "200"), B_NO_ERROR);
   EXPECT_EQ(s.GetEntries()[0]()->GetValueTarget().GetValue(), hi);
   // Without a normalizer there is no range to apply, so the value comes back as given.
   EXPECT_EQ(ClampValue(Float(1.0f), ConstRef<IControlPointValueNormalizer>()), Float(1.0f));
}

TEST(MixerParameterBatchModifyTest, Filters)
{
   const Queue<IndexedBlockAddressSet> sel = Selection({"Input Level 1-8"});
   const ConstRef<IControlPointValueNormalizer> n = GetDisplayNormalizerForAddress(Address("Input Level 1"), 0);
   // The text filters are cut from the text shown for -6, so the cases hold whatever digits or
   // unit the display adds.
   const String shown = n()->NormalizeValue(LevelValue("-6"), NormFlags()).GetValueString();
   ASSERT_TRUE(shown.HasChars());
   // The shown text is a prefix of this one but not the reverse, which catches a comparison made
   // the wrong way round.
   const String longer = shown + "xyz";
   // The changed case here and in the next line checks that the text modes ignore case, as far as
   // the shown text has letters.
   const String upper = shown.ToUpperCase();
   const String lastTwo = shown.Substring(shown.Length() - 2).ToLowerCase();
   struct Case
   {
      int32 mode;
      String filter;
      bool passes;
   };
   // The level is -6, so LESS "0" passes and GREATER "0" does not. NUM_FILTER_MODES used as a mode
   // passes nothing, even with the text that EQUAL accepts.
   const Case cases[] = {
       {FILTER_MODE_EQUAL, "-6", true},        {FILTER_MODE_EQUAL, "-5", false},
       {FILTER_MODE_CONTAINS, upper, true},    {FILTER_MODE_LESS, "0", true},
       {FILTER_MODE_GREATER, "0", false},      {FILTER_MODE_STARTS_WITH, longer, false},
       {FILTER_MODE_STARTS_WITH, upper, true}, {FILTER_MODE_ENDS_WITH, lastTwo, true},
       {FILTER_MODE_WILDCARD, "*", true},      {FILTER_MODE_WILDCARD, "x*", false},
       {NUM_FILTER_MODES, "-6", false},
   };
   for (const Case& c : cases)
   {
      // Disabling serves as the probe, and it only reports success on an enabled entry, so each
      // case needs a fresh subcue.
      MixerParameterSubcueData s;
      Add(s, "Input Level 1-8", Target(LevelValue("-6")));
      EXPECT_EQ(Batch(s, FILTER_OPERATION_DISABLE, sel, "", false, &c.filter, c.mode).IsOK(), c.passes)
          << c.mode << " " << c.filter.Cstr();
   }
   // BETWEEN reads two strings through the filter pointer, so it must be given an array of two; -6
   // lies between -10 and -3.
   const String range[2] = {"-10", "-3"};
   MixerParameterSubcueData s;
   Add(s, "Input Level 1-8", Target(LevelValue("-6")));
   EXPECT_EQ(Batch(s, FILTER_OPERATION_DISABLE, sel, "", false, range, FILTER_MODE_BETWEEN), B_NO_ERROR);
}

TEST(MixerParameterBatchModifyTest, TimesFollowTheSplitPieces)
{
   // One selection changes the value of inputs 3-4 and the wait of inputs 1-8 and output 1. The value step splits
   // the input entry; the wait step must then reach its pieces, not the output entry walked before it.
   MixerParameterSubcueData s;
   Add(s, "Input Level 1-8", Target(LevelValue("-20"), 100));
   Add(s, "Output Level 1", Target(LevelValue("-20"), 100));
   Queue<IndexedBlockAddressSet> sel = Selection({"Input Level 3-4"});
   const Queue<IndexedBlockAddressSet> waits = Selection({"Input Level 1-8", "Output Level 1"}, MIXER_PREFIX_WAIT_TIME);
   ASSERT_TRUE(sel.AddTailMulti(waits).IsOK());

   // The one text "1" is read according to the set it meets: one step on the display scale for the
   // level, -20 to -19, and one second for the waits, 100 to 1100.
   ASSERT_EQ(Batch(s, FILTER_OPERATION_ADD, sel, "1"), B_NO_ERROR);
   const MixerParameterTargetTable t = Targets(s);
   // Eight inputs and one output: the split may neither lose an address nor add one.
   ASSERT_EQ(t.GetNumItems(), 9u);
   for (auto it = t.GetIterator(); it.HasCurrent(); it++)
      EXPECT_EQ(it.CurrentValue().GetWaitTime(), 1100u) << it.CurrentKey().ToString(true).Cstr();
   EXPECT_EQ(t.Get(Address("Input Level 3"))->GetValue(), LevelValue("-19"));
   EXPECT_EQ(t.Get(Address("Input Level 5"))->GetValue(), LevelValue("-20"));
   EXPECT_EQ(t.Get(Address("Output Level 1"))->GetValue(), LevelValue("-20"));
}
