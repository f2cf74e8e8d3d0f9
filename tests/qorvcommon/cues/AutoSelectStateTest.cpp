/*
 * Exercises the table that maps control point addresses to index sets, in the forms it is
 * converted to: text, archive, checksum, recall message and address sets. The tests fill a state
 * by Put or by parsing text, convert it, then compare the result or a second state read back from
 * it. Indices are one-based in the texts here. Table order shows in the saved text, while the
 * archive and the checksum do not depend on it, so several tests put Output before Input on
 * purpose.
 */
#include <gtest/gtest.h>

#include "corvid/zlib/ZLibMessageFunctions.h"
#include "qorvcommon/controlpoints/FlatControlPointLists.h"
#include "qorvcommon/cues/AutoSelectState.h"
#include "qorvcommon/cues/CueArchiveLimits.h"
#include "qorvcommon/sets/IndexedBlockAddressSet.h"

using namespace corvid;
using namespace qorvcommon;

namespace auto_select_test
{

// EXPECT is used because a fatal ASSERT needs a function that returns void. A text that fails to
// parse is therefore reported, and the test goes on with whatever the address then holds.
ControlPointAddress Address(const char* text)
{
   ControlPointAddress a;
   EXPECT_TRUE(a.FromString(text).IsOK()) << text;
   return a;
}

// The second argument of FromString marks the text as one-based, so "1" is stored as index 0. "*"
// gives the wildcard set.
Ref<IndexRangeSet> Indices(const char* oneBasedText)
{
   Ref<IndexRangeSet> s(new IndexRangeSet);
   EXPECT_TRUE(s()->FromString(oneBasedText, true).IsOK());
   return s;
}

/** The table as "key=indices" items in table order, the indices one-based. */
std::string Describe(const AutoSelectState& state)
{
   // Unlike SaveAutoSelectsToString, this shows wildcard entries too, as "Input=*", so a test can
   // see entries that the saved text leaves out.
   std::string out;
   for (auto it = state.GetAutoSelects().GetIterator(); it.HasCurrent(); it++)
   {
      if (!out.empty()) out += " | ";
      out += it.CurrentKey().ToString().Cstr();
      out += "=";
      out += it.CurrentValue()()->ToString(true, true).Cstr();
   }
   return out;
}

TEST(AutoSelectStateTest, TextBothWays)
{
   AutoSelectState state;
   // Three entries go in but only two come out in the text below, in the order they were put.
   ASSERT_TRUE(state.GetAutoSelects().Put(Address("Input"), Indices("1-4,7")).IsOK());
   ASSERT_TRUE(state.GetAutoSelects().Put(Address("Output"), Indices("2")).IsOK());
   ASSERT_TRUE(state.GetAutoSelects().Put(Address("Input Mute"), Indices("*")).IsOK()); // wildcards are not shown
   EXPECT_EQ(state.SaveAutoSelectsToString(), "Input 1-4,7; Output 2");

   struct Case
   {
      const char* text;
      // Expected table in the form Describe gives; empty when the text yields no entry.
      const char* table;
   };
   const Case cases[] = {
       {"Input 1-4,7; Output 2", "Input=1-4,7 | Output=2"},
       {"Input 1-4 7", "Input=1-4,7"},
       {"Input 1-4;;Input 7", "Input=7"}, // the later piece replaces the earlier one
       {"Input Mute 1-4; Output 2", "Input Mute=1-4 | Output=2"},
       {"Input *", "Input=*"},
       {"Input 3 Output 5", "Input=3,5"},          // category slots after the indices are ignored
       {"Input 2,Output 1-4", "Input Output=1-4"}, // a slot with a category token is part of the key, by that token
       {"1-4", ""},
       {"Input", ""},
       {"", ""},
       {";", ""},
   };
   for (const Case& c : cases)
   {
      AutoSelectState parsed;
      // The rows with an empty table show that this entry goes even when the text has no usable
      // key or no indices.
      ASSERT_TRUE(parsed.GetAutoSelects().Put(Address("Aux"), Indices("1")).IsOK()); // replaced wholesale
      parsed.SetAutoSelectsFromString(c.text);
      EXPECT_EQ(Describe(parsed), c.table) << c.text;
   }
}

// Parses, saves, parses again and saves again, since the first save may differ from what was
// typed: in "Aux 3 Input 5-32766" the word Input comes after indices and is dropped, leaving one
// Aux entry with 3 and 5-32766.
TEST(AutoSelectStateTest, TextOfIndicesUpToTheZerosTokenReadsBackAsItself)
{
   // One-based 32766 is the token that the text writes as "0": a range up to it was written "5-0", which reads back
   // as the zero and 1 to 5.
   for (const char* typed : {"Aux 3 Input 5-32766", "Input 1-32766", "Input 0 Input 5-32765"})
   {
      AutoSelectState parsed;
      parsed.SetAutoSelectsFromString(typed);
      const String text = parsed.SaveAutoSelectsToString();
      AutoSelectState again;
      again.SetAutoSelectsFromString(text);
      EXPECT_EQ(again.SaveAutoSelectsToString(), text) << typed;
      // Comparing the tables as well catches a text that is stable but means other indices than
      // the ones first parsed.
      EXPECT_EQ(Describe(again), Describe(parsed)) << typed;
   }
}

TEST(AutoSelectStateTest, ArchiveKeepsAddressOrder)
{
   AutoSelectState state;
   // Output goes in first, against address order, so that the sorted keys in the archive cannot
   // come from table order.
   ASSERT_TRUE(state.GetAutoSelects().Put(Address("Output"), Indices("2")).IsOK());
   ASSERT_TRUE(state.GetAutoSelects().Put(Address("Input"), Indices("*")).IsOK());
   EXPECT_EQ(state.SaveAutoSelectsToString(), "Output 2");

   Message msg;
   ASSERT_TRUE(state.SaveToArchive(msg).IsOK());
   // Addresses and "v" strings are matched by position: string 0 belongs to key 0, string 1 to key
   // 1. Sorting one without the other would give addresses the wrong indices.
   Queue<ControlPointAddress> keys;
   ASSERT_TRUE(GetControlPointAddressesFromMessage(keys, msg).IsOK());
   ASSERT_EQ(keys.GetNumItems(), 2u);
   EXPECT_EQ(keys[0], Address("Input")); // ascending, whatever the table's order
   EXPECT_EQ(keys[1], Address("Output"));
   String v;
   ASSERT_TRUE(msg.FindString("v", 0, v).IsOK());
   EXPECT_EQ(v, ""); // the wildcard
   ASSERT_TRUE(msg.FindString("v", 1, v).IsOK());
   EXPECT_EQ(v, "2");

   AutoSelectState back;
   ASSERT_TRUE(back.SetFromArchive(msg).IsOK());
   EXPECT_EQ(Describe(back), "Input=* | Output=2");
   // The two tables hold the same entries in opposite order, Input first here and Output first in
   // the original, yet their checksums agree.
   EXPECT_EQ(back.CalculateChecksum(), state.CalculateChecksum());

   // An address without its "v" string is dropped.
   ASSERT_TRUE(msg.RemoveData("v", 1).IsOK());
   // The same object is read into again, so its earlier Output entry must go as well.
   ASSERT_TRUE(back.SetFromArchive(msg).IsOK());
   EXPECT_EQ(Describe(back), "Input=*");

   // Nothing to archive, nothing written; nothing read, an empty table.
   Message empty;
   ASSERT_TRUE(AutoSelectState().SaveToArchive(empty).IsOK());
   EXPECT_EQ(empty.GetNumNames(), 0u);
   ASSERT_TRUE(back.SetFromArchive(empty).IsOK());
   EXPECT_TRUE(back.GetAutoSelects().IsEmpty());
}

// Pins one exact value, then checks that neither the order of the entries nor the order in which
// indices are typed ("2,5" or "5,2") matters. As an unsigned 32-bit number, -32758 is 4294967296 -
// 32758, or 0xFFFF800A.
TEST(AutoSelectStateTest, Checksum)
{
   AutoSelectState state;
   ASSERT_TRUE(state.GetAutoSelects().Put(Address("Input"), Indices("1")).IsOK());
   EXPECT_EQ(state.CalculateChecksum(), 0xFFFF800Au); // token sum -32758, range word 0

   AutoSelectState reordered;
   ASSERT_TRUE(reordered.GetAutoSelects().Put(Address("Output"), Indices("2,5")).IsOK());
   ASSERT_TRUE(reordered.GetAutoSelects().Put(Address("Input"), Indices("1")).IsOK());
   AutoSelectState other;
   ASSERT_TRUE(other.GetAutoSelects().Put(Address("Input"), Indices("1")).IsOK());
   ASSERT_TRUE(other.GetAutoSelects().Put(Address("Output"), Indices("5,2")).IsOK());
   EXPECT_EQ(reordered.CalculateChecksum(), other.CalculateChecksum());
   // Guards against a checksum that agrees above only because it ignores the Output entry.
   EXPECT_NE(reordered.CalculateChecksum(), state.CalculateChecksum());
}

TEST(AutoSelectStateTest, RecallMessage)
{
   // An empty table still gives a message, not a null reference, but its code stays 0 and it has
   // no fields, compressed or not.
   for (bool compress : {false, true})
   {
      const MessageRef none = AutoSelectState().GenerateRecallAutoSelectsMessage(compress);
      ASSERT_TRUE(none());
      EXPECT_EQ(none()->what, 0u);
      EXPECT_EQ(none()->GetNumNames(), 0u);
   }

   AutoSelectState state;
   ASSERT_TRUE(state.GetAutoSelects().Put(Address("Input"), Indices("1-4")).IsOK());
   const MessageRef plain = state.GenerateRecallAutoSelectsMessage(false);
   ASSERT_TRUE(plain());
   EXPECT_EQ(plain()->what, RECALL_AUTO_SELECTS_MESSAGE_CODE);
   EXPECT_EQ(plain()->GetNumNames(), 2u);

   const MessageRef packed = state.GenerateRecallAutoSelectsMessage(true);
   ASSERT_TRUE(packed());
   // The code stays readable on the deflated message, while the two fields are packed into one.
   // Inflating has to give back a message equal to the plain one.
   EXPECT_EQ(packed()->what, RECALL_AUTO_SELECTS_MESSAGE_CODE);
   EXPECT_EQ(packed()->GetNumNames(), 1u);
   const MessageRef inflated = InflateMessage(packed, MAX_INFLATED_CUE_ARCHIVE_SIZE);
   ASSERT_TRUE(inflated());
   EXPECT_EQ(*inflated(), *plain());
}

// The function accepts a table of references to index sets or of the sets themselves; both must
// give the same result.
TEST(AutoSelectStateTest, SelectAddressSets)
{
   Hashtable<ControlPointAddress, Ref<IndexRangeSet>> refs;
   ASSERT_TRUE(refs.Put(Address("Input"), Indices("1-4")).IsOK());
   ASSERT_TRUE(refs.Put(Address("Output"), Indices("2")).IsOK());
   Hashtable<ControlPointAddress, IndexRangeSet> values;
   ASSERT_TRUE(values.Put(Address("Input"), *Indices("1-4")()).IsOK());
   ASSERT_TRUE(values.Put(Address("Output"), *Indices("2")()).IsOK());

   for (const Ref<MultiAddressSet>& set :
        {GetAddressSetFromSingleMappings(refs), GetAddressSetFromSingleMappings(values)})
   {
      ASSERT_TRUE(set());
      ASSERT_EQ(set()->GetSubsets().GetNumItems(), 2u);
      // The subsets are held through a more general type, so the cast yields null if the first one
      // is of another kind.
      const IndexedBlockAddressSet* first = dynamic_cast<const IndexedBlockAddressSet*>(set()->GetSubsets()[0]());
      ASSERT_NE(first, nullptr);
      // The key "Input" has become the address "Input Select", with its indices kept.
      EXPECT_EQ(first->ToString(true, true), "Input Select 1-4");
      // Four inputs and one output: 4 + 1 = 5.
      EXPECT_EQ(set()->GetSize(), 5u);
   }
}

} // namespace auto_select_test
