/*
 * Checks the edits that work on a whole mixer subcue: merging entries, removing them by state or
 * pattern, moving message values out into subcues of their own, renumbering channels and setting
 * times. Tests add entries in a chosen order, run an operation and compare the remaining sets,
 * often as text through SetsText. Entry order is part of the result, because a later entry
 * overrides an earlier one at the same address. Index maps and swaps count channels from zero,
 * while the address texts count from one.
 */
#include <functional>
#include <string>

#include "MixerTestSupport.h"

using namespace mixer_test;

namespace
{

/** Keeps only the entry at one index. */
class OnlyIndex : public IBatchModifyMaster
{
public:
   explicit OnlyIndex(uint32 index) : _index(index) {}
   // Goes by the position in the entry list alone; the entry's addresses play no part.
   bool ShouldModifyEntry(uint32 entryIndex, const MixerParameterAddressesEntry&) const override
   {
      return entryIndex == _index;
   }

private:
   uint32 _index;
};

} // namespace

TEST(MixerParameterOperationsTest, Simplify)
{
   MixerParameterSubcueData s;
   Add(s, "Input Level *", Target(Float(1.0f)));  // W1
   Add(s, "Input Level 2", Target(Float(5.0f)));  // A, in two pieces
   Add(s, "Output Level *", Target(Float(2.0f))); // W2
   Add(s, "Input Level 1", Target(Float(5.0f)));
   Add(s, "Output Level 2", Target(Float(5.0f))); // another category: stays apart
   ASSERT_TRUE(s.Simplify().IsOK());
   // The two pieces with value 5 join into 1-2. The joined entry still follows Input Level *, and
   // Output Level 2 still follows Output Level *, so the exact addresses go on overriding the
   // wildcards. The two wildcards may trade places because they share no address.
   EXPECT_EQ(SetsText(s), "Output Level * | Input Level * | Input Level 1-2 | Output Level 2");

   // Values ignored: the group takes the value of its first entry in address order.
   MixerParameterEntryList list;
   ASSERT_TRUE(list.AddTail(Entry("Input Level 2", Target(Float(5.0f)))).IsOK());
   ASSERT_TRUE(list.AddTail(Entry("Input Level 1", Target(Float(3.0f)))).IsOK());
   // The merge works on the list handed in. Input 2 comes first in that list, but input 1 comes
   // first by address, so the merged entry takes 3.0 and not 5.0.
   ASSERT_TRUE(s.SimplifyAux(list, true).IsOK());
   ASSERT_EQ(list.GetNumItems(), 1u);
   EXPECT_EQ(list[0]()->GetAddressSet(), Set("Input Level 1-2"));
   EXPECT_EQ(list[0]()->GetValueTarget().GetValue(), Float(3.0f));

   // The suggested title is that of the one merged entry; two categories give none.
   MixerParameterSubcueData pair;
   Add(pair, "Input Level 1", Target(Float(1.0f)));
   Add(pair, "Input Level 2", Target(Float(1.0f)));
   // Compared with the title of a hand-built entry, so the wording is not fixed here. The next
   // check rules out that both are merely empty.
   EXPECT_EQ(pair.GetSuggestedTitle(), Entry("Input Level 1-2", Target(Float(1.0f)))()->GetSuggestedTitle());
   EXPECT_TRUE(pair.GetSuggestedTitle().HasChars());
   EXPECT_EQ(pair.GetEntries().GetNumItems(), 2u); // the subcue itself is left alone
   Add(pair, "Output Level 1", Target(Float(1.0f)));
   EXPECT_STREQ(pair.GetSuggestedTitle().Cstr(), "");
}

TEST(MixerParameterOperationsTest, Removals)
{
   // The four entries cover the combinations: input 1 is set, input 2 unset, input 3 unset and
   // disabled, output 1 set and disabled. Operations change the subcue, so each case gets a new
   // one.
   const auto make = []
   {
      MixerParameterSubcueDataRef s(new MixerParameterSubcueData);
      Add(*s(), "Input Level 1", Target(Float(1.0f)));
      Add(*s(), "Input Level 2", Target(ControlPointValue()));
      Add(*s(), "Input Level 3", Target(ControlPointValue(), 0, 0, 0, false));
      Add(*s(), "Output Level 1", Target(Float(1.0f), 0, 0, 0, false));
      return s;
   };
   struct Case
   {
      const char* name;
      std::function<status_t(MixerParameterSubcueData&)> op;
      status_t result;
      // The sets that must remain, in their old order.
      const char* left;
   };
   // Removal by value ignores the enabled flag, and removal of disabled entries ignores the value.
   // A pattern matches the addresses that begin with it: "Input Level" takes all three inputs, a
   // pattern longer than the address takes none, and an empty one takes everything. A removal that
   // finds nothing answers B_DATA_NOT_FOUND and leaves the list as it was.
   const Case cases[] = {
       {"unset", [](MixerParameterSubcueData& s) { return s.RemoveEntriesAux(true); }, B_NO_ERROR,
        "Input Level 1 | Output Level 1"},
       {"set", [](MixerParameterSubcueData& s) { return s.RemoveEntriesAux(false); }, B_NO_ERROR,
        "Input Level 2 | Input Level 3"},
       {"disabled", [](MixerParameterSubcueData& s) { return s.RemoveDisabledEntries(); }, B_NO_ERROR,
        "Input Level 1 | Input Level 2"},
       {"pattern", [](MixerParameterSubcueData& s) { return s.RemoveMatchingEntries(Set("Input Level")); }, B_NO_ERROR,
        "Output Level 1"},
       {"longer pattern", [](MixerParameterSubcueData& s) { return s.RemoveMatchingEntries(Set("Input Level 1 1")); },
        B_DATA_NOT_FOUND, "Input Level 1 | Input Level 2 | Input Level 3 | Output Level 1"},
       {"empty pattern", [](MixerParameterSubcueData& s) { return s.RemoveMatchingEntries(IndexedBlockAddressSet()); },
        B_NO_ERROR, ""},
   };
   for (const Case& c : cases)
   {
      MixerParameterSubcueDataRef s = make();
      EXPECT_EQ(c.op(*s()), c.result) << c.name;
      EXPECT_EQ(SetsText(*s()), c.left) << c.name;
   }
   MixerParameterSubcueData empty;
   // Even the pattern that matches everything reports B_DATA_NOT_FOUND when there is no entry to
   // remove.
   EXPECT_EQ(empty.RemoveMatchingEntries(IndexedBlockAddressSet()), B_DATA_NOT_FOUND);
}

TEST(MixerParameterOperationsTest, SeparateMessageValues)
{
   ControlPointValue message, other;
   message.SetValueMessage(MessageRef(new Message(7)));
   other.SetValueMessage(MessageRef(new Message(8)));
   MixerParameterSubcueData s;
   Add(s, "Input Level 3-4", Target(message));
   Add(s, "Input Level 1", Target(Float(1.0f)));
   Add(s, "Input Level 5", Target(other));

   Queue<MixerParameterSubcueDataRef> subcues;
   Queue<String> suffixes;
   const uint32 what = 7;
   // Only messages with the what code 7 are moved out. The entry for inputs 3-4 becomes one subcue
   // per address, and suffixes runs parallel to subcues with the channel number in parentheses.
   ASSERT_TRUE(s.SeparateMessageValuesAux(subcues, suffixes, &what).IsOK());
   ASSERT_EQ(subcues.GetNumItems(), 2u);
   ASSERT_EQ(suffixes.GetNumItems(), 2u);
   EXPECT_STREQ(suffixes[0].Cstr(), " (3)");
   EXPECT_STREQ(suffixes[1].Cstr(), " (4)");
   EXPECT_EQ(SetsText(*subcues[1]()), "Input Level 4");
   // The plain value and the message with code 8 do not fit the filter and stay behind, in order.
   EXPECT_EQ(SetsText(s), "Input Level 1 | Input Level 5");
}

TEST(MixerParameterOperationsTest, SwapIndexAssignments)
{
   MixerParameterSubcueData s;
   Add(s, "Input Level 1-2", Target(Float(1.0f)));
   Add(s, "Input Level 5", Target(Float(2.0f)));
   Add(s, "Output Level 1", Target(Float(3.0f)));
   Ref<IndexRangeSet> selected(new IndexRangeSet(0, 0));
   // The table shares this set with the test, so changes made by the swaps show through selected
   // without another lookup.
   ASSERT_TRUE(s.GetAutoSelects().Put(Address("Input"), selected).IsOK());
   const int16 input = Address("Input Level 1").GetToken(0);

   // Zero-based inputs 1 and 4 trade places, in the entries and in the auto-select set.
   ASSERT_TRUE(s.SwapIndexAssignments(0, 8, input, 1, 4, 0).IsOK());
   // Index 1 is input 2 and index 4 is input 5: the entry 1-2 becomes 1,5 and the entry 5 becomes
   // 2. The auto-select set holds only index 0, which takes no part in this swap.
   EXPECT_EQ(SetsText(s), "Input Level 1,5 | Input Level 2 | Output Level 1");
   EXPECT_EQ(*selected(), IndexRangeSet(0, 0));
   ASSERT_TRUE(s.SwapIndexAssignments(0, 8, input, 0, 6, 0).IsOK());
   EXPECT_EQ(*selected(), IndexRangeSet(6, 6));
   // Both in the set: the set stays.
   ASSERT_TRUE(selected()->AddRange(IndexRange(0, 0)).IsOK());
   // A copy is needed, since selected is the live set that the swap works on.
   const IndexRangeSet both = *selected();
   (void)s.SwapIndexAssignments(0, 8, input, 0, 6, 0);
   EXPECT_EQ(*selected(), both);
   // Neither index occurs in the entries or in the set, so there is nothing to swap.
   EXPECT_EQ(s.SwapIndexAssignments(0, 8, input, 20, 21, 0), B_DATA_NOT_FOUND);
}

TEST(MixerParameterOperationsTest, ChangeIndicesCompletesThePermutation)
{
   MixerParameterSubcueData s;
   Add(s, "Input Level 2", Target(Float(2.0f)));
   Add(s, "Input Level 3", Target(Float(3.0f)));
   Add(s, "Input Level 4", Target(Float(4.0f)));
   Hashtable<int16, int16> remap; // zero-based {1 -> 2, 2 -> 3}: 3 takes the place that 1 frees
   ASSERT_TRUE(remap.Put(1, 2).IsOK());
   ASSERT_TRUE(remap.Put(2, 3).IsOK());
   ASSERT_TRUE(s.ChangeAddressIndicesOfType(Address("Input"), remap, nullptr).IsOK());
   // Input 2 moves to 3, input 3 to 4, and input 4 back to 2. Without that last step the values
   // 3.0 and 4.0 would both claim input 4.
   EXPECT_EQ(Expanded(s), (std::map<std::string, std::string>{{Key("Input Level 2"), ValueText(4.0f)},
                                                              {Key("Input Level 3"), ValueText(2.0f)},
                                                              {Key("Input Level 4"), ValueText(3.0f)}}));

   // A master keeps entries out; a mapping onto itself changes nothing.
   const OnlyIndex first(0);
   Hashtable<int16, int16> swap;
   ASSERT_TRUE(swap.Put(1, 2).IsOK());
   // The map is completed to a swap of indices 1 and 2. Entry 0 stands on input 3 after the first
   // change and so returns to input 2.
   ASSERT_TRUE(s.ChangeAddressIndicesOfType(Address("Input"), swap, &first).IsOK());
   EXPECT_EQ(s.GetEntries()[0]()->GetAddressSet(), Set("Input Level 2"));
   EXPECT_EQ(s.GetEntries()[1]()->GetAddressSet(), Set("Input Level 4"));
   Hashtable<int16, int16> same;
   // Index 3 is in use, on input 4, so the status below comes from the lack of change and not from
   // a missing address.
   ASSERT_TRUE(same.Put(3, 3).IsOK());
   EXPECT_EQ(s.ChangeAddressIndicesOfType(Address("Input"), same, nullptr), B_DATA_NOT_FOUND);
}

TEST(MixerParameterOperationsTest, SetAllTimes)
{
   MixerParameterSubcueData s;
   // The operation is deliberately not the default: if an oversized wait spilled into it in the
   // archive, the reread entry would show it.
   Add(s, "Input Level 1", Target(Float(1.0f), 0, 0, MIXER_PARAMETER_OPERATION_SUBTRACT));
   Add(s, "Input Mute 1", Target(Int32(1)));
   // The flag chooses the time: true sets the fade, false the wait. The mute takes no fade time
   // and stays at 0.
   s.SetAllTimesAux(2500, true);
   EXPECT_EQ(s.GetEntries()[0]()->GetValueTarget().GetFadeTime(), 2500u);
   EXPECT_EQ(s.GetEntries()[1]()->GetValueTarget().GetFadeTime(), 0u);

   // A fade time is set as given; a wait is kept within 999.99 s, so that the archived word keeps its operation.
   ASSERT_NE(GetFlagsForAddress(Address("Input Level 1")) & MIXER_TAKES_WAIT_TIME, 0u);
   s.SetAllTimesAux(0xFFFFFFFFu, true);
   s.SetAllTimesAux(0xFFFFFFFFu, false);
   const MixerParameterValueTarget& t = s.GetEntries()[0]()->GetValueTarget();
   EXPECT_EQ(t.GetFadeTime(), 0xFFFFFFFFu);
   EXPECT_EQ(t.GetWaitTime(), MAX_WAIT_FADE_MILLIS);
   const MixerParameterSubcueDataRef back = Reread(s, false);
   EXPECT_EQ(back()->CalculateChecksum(), s.CalculateChecksum());
   EXPECT_EQ(back()->GetEntries()[0]()->GetValueTarget().GetOperation(), MIXER_PARAMETER_OPERATION_SUBTRACT);
   EXPECT_EQ(back()->GetEntries()[0]()->GetValueTarget().GetFadeTime(), 0xFFFFFFFFu);
}
