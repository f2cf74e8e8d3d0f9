/*
 * Checks what can be read out of a mixer subcue: checksum, reports, text commands, suggested
 * title, references by ID, the summary by category, and a Reelbank deck carried as a message in a
 * single entry. Many expected texts are put together from the texts of single entries, so the
 * tests fix order, line breaks and selection more than wording. For the deck,
 * IsEncodedReelbankDeckData judges the shape of the subcue, and ExtractReelbankDeckData then reads
 * the message under limits of size and item count. The address overrides the unit and deck in the
 * archive, and a refused extraction leaves the output deck as it was.
 */
#include <string>

#include "MixerTestSupport.h"
#include "corvid/zlib/ZLibMessageFunctions.h"
#include "qorvcommon/cues/CueArchiveLimits.h"
#include "qorvcommon/cues/ReelbankDeckData.h"
#include "support/AllocationMeter.h"
#include "support/DeflatedBomb.h"

using namespace mixer_test;

namespace
{

// Counts line ends, so text after the last newline would not count as a line.
uint32 CountLines(const String& s)
{
   uint32 n = 0;
   for (uint32 i = 0; i < s.Length(); i++)
      if (s[i] == '\n') n++;
   return n;
}

/** An address with the given tokens from position 3 on, after Reelbank Deck Media. */
ControlPointAddress DeckMediaAddress(int16 unit, int16 deck)
{
   // The numbers are set as raw tokens and not parsed from text, which lets a test ask for a deck
   // of -1.
   ControlPointAddress a = Address("Reelbank Deck Media");
   a.SetToken(3, unit);
   a.SetToken(4, deck);
   return a;
}

// Builds a subcue of exactly one entry with the message as its value, the shape that counts as an
// encoded deck when the address fits. The set is made straight from the address, so unusual tokens
// are kept.
MixerParameterSubcueData EncodedDeck(const ControlPointAddress& where, const MessageRef& deckArchive)
{
   IndexedBlockAddressSet set;
   EXPECT_TRUE(set.SetFromControlPointAddress(where, false).IsOK());
   ControlPointValue v;
   v.SetValueMessage(deckArchive);
   MixerParameterSubcueData s;
   EXPECT_TRUE(s.GetEntries()
                   .AddTail(MixerParameterAddressesEntryRef(new MixerParameterAddressesEntry(set, Target(v))))
                   .IsOK());
   return s;
}

} // namespace

TEST(MixerParameterTextsTest, EmptySubcue)
{
   MixerParameterSubcueData s;
   // With no entries, only the auto-select part contributes to the checksum.
   EXPECT_EQ(s.CalculateChecksum(), s.AutoSelectState::CalculateChecksum());
   EXPECT_STREQ(s.ToString().Cstr(), "");
   EXPECT_STREQ(s.ToReportString().Cstr(), "");
   EXPECT_STREQ(s.ToTextCommands(0).Cstr(), "");
   EXPECT_STREQ(s.GetSuggestedTitle().Cstr(), "");
   EXPECT_TRUE(s.GetReferences().IsEmpty());
   EXPECT_FALSE(s.IsEncodedReelbankDeckData());
}

TEST(MixerParameterTextsTest, ChecksumIgnoresOrder)
{
   MixerParameterSubcueData a, b;
   Add(a, "Input Level 1-3", Target(Float(1.0f)));
   Add(a, "Output Level 2", Target(Float(2.0f), 0, 0, 0, false));
   Add(b, "Output Level 2", Target(Float(2.0f), 0, 0, 0, false));
   Add(b, "Input Level 1-3", Target(Float(1.0f)));
   EXPECT_EQ(a.CalculateChecksum(), b.CalculateChecksum());
   // Entry 0 of b is the disabled output entry. Enabling it changes neither address nor value, so
   // the flag itself must be part of the checksum.
   b.GetEntries()[0]()->GetValueTarget().SetEnabled(true);
   EXPECT_NE(a.CalculateChecksum(), b.CalculateChecksum());
}

TEST(MixerParameterTextsTest, Reports)
{
   MixerParameterSubcueData s;
   // The trailing 1 is one slot more than Input Level has; the lines per address expected further
   // down come out without it.
   Add(s, "Input Level 2-3 1", Target(Float(1.0f)));
   Add(s, "Input Level 1", Target(Float(2.0f)));
   struct Case
   {
      int32 mode;
      uint32 lines;
   };
   // Two entries give two lines, and their addresses, inputs 1, 2 and 3, give three. The unknown
   // mode -1 falls back to one line per entry.
   for (const Case& c : {Case{MIXER_REPORT_MODE_ENTRIES, 2}, Case{MIXER_REPORT_MODE_ADDRESSES, 3}, Case{-1, 2}})
   {
      s.SetReportMode(c.mode);
      const String report = s.ToReportString();
      EXPECT_EQ(CountLines(report), c.lines) << c.mode;
      // Sorted by first address: input 1 leads whatever the list order.
      EXPECT_TRUE(report.StartsWith(s.GetEntries()[1]()->ToString())) << c.mode;
   }
   s.SetReportMode(MIXER_REPORT_MODE_ADDRESSES);
   const String perAddress = s.ToReportString();
   EXPECT_EQ(perAddress, Entry("Input Level 1", Target(Float(2.0f)))()->ToString() + "\n" +
                             Entry("Input Level 2", Target(Float(1.0f)))()->ToString() + "\n" +
                             Entry("Input Level 3", Target(Float(1.0f)))()->ToString() + "\n");
   // Unlike the report, ToString keeps the order of the list.
   EXPECT_EQ(s.ToString(), s.GetEntries()[0]()->ToString() + "\n" + s.GetEntries()[1]()->ToString() + "\n");
   // Sorting and expanding for a report must not reach the stored entries.
   EXPECT_EQ(s.GetEntries().GetNumItems(), 2u);
}

TEST(MixerParameterTextsTest, TextCommands)
{
   MixerParameterSubcueData s;
   Add(s, "Input Level 1-2", Target(Float(-6.0f), 0, 1500));
   Add(s, "Input Level 3", Target(Float(1.0f), 0, 0, MIXER_PARAMETER_OPERATION_ADD));
   Add(s, "Input Level 4", Target(Float(2.0f), 0, 0, 0, false)); // disabled: no command
   Add(s, "Input Level 5", Target(ControlPointValue()));         // no value: no command
   const String commands = s.ToTextCommands(0);
   // Commands are joined by a newline with none at the end, while each report line ends with one.
   EXPECT_EQ(commands, s.GetEntries()[0]()->ToTextCommand(0) + "\n" + s.GetEntries()[1]()->ToTextCommand(0));
   EXPECT_TRUE(s.GetEntries()[0]()->ToTextCommand(0).StartsWith("set "));
   // The fade of 1500 milliseconds is written in seconds with two decimals.
   EXPECT_TRUE(s.GetEntries()[0]()->ToTextCommand(0).EndsWith(" fadeTime=1.50s"));
   EXPECT_GE(s.GetEntries()[0]()->ToTextCommand(0).IndexOf(" = "), 0);
   // The operation picks both the verb and the joining word: "set" goes with " = ", "increase"
   // with " by ".
   EXPECT_TRUE(s.GetEntries()[1]()->ToTextCommand(0).StartsWith("increase "));
   EXPECT_GE(s.GetEntries()[1]()->ToTextCommand(0).IndexOf(" by "), 0);
}

TEST(MixerParameterTextsTest, References)
{
   ControlPointValue text;
   text.SetValueString("5");
   struct Case
   {
      ControlPointValue value;
      uint8 op;
      bool enabled;
      bool referenced;
   };
   // A reference needs an enabled entry that sets an integer. Adding 5 does not name object 5, the
   // float and the text "5" are not taken for an ID, and -1 refers to nothing.
   const Case cases[] = {
       {Int32(5), MIXER_PARAMETER_OPERATION_SET, true, true},
       {Int32(5), MIXER_PARAMETER_OPERATION_ADD, true, false},
       {Float(5.0f), MIXER_PARAMETER_OPERATION_SET, true, false},
       {text, MIXER_PARAMETER_OPERATION_SET, true, false},
       {Int32(5), MIXER_PARAMETER_OPERATION_SET, false, false},
       {Int32(-1), MIXER_PARAMETER_OPERATION_SET, true, false},
   };
   for (const Case& c : cases)
   {
      MixerParameterSubcueData s;
      Add(s, "MatrixRow Trajectory ID 2", Target(c.value, 0, 0, c.op, c.enabled));
      Add(s, "Input Level 1", Target(Int32(7))); // no ID token: nothing
      const SubcueReferences refs = s.GetReferences();
      EXPECT_EQ(refs.GetNumItems(), c.referenced ? 1u : 0u) << c.value.ToString().Cstr();
      // Cases without a reference end here, since there is no list of IDs to look at.
      if (!c.referenced) continue;
      const Queue<int32>* ids = refs.Get("trajectory");
      ASSERT_TRUE(ids != nullptr);
      ASSERT_EQ(ids->GetNumItems(), 1u);
      EXPECT_EQ((*ids)[0], 5);
   }
}

TEST(MixerParameterTextsTest, CategoriesSummary)
{
   MixerParameterSubcueData s;
   Add(s, "Input Level 2-3", Target(Float(1.0f)));
   Add(s, "Input Level 7", Target(Float(1.0f)));
   Add(s, "Output Level 1", Target(Float(1.0f)));
   Hashtable<ControlPointAddress, BlockAddressSet> summary;
   Queue<BlockAddressSet> scratch;
   s.GetCategoriesSummary(summary, scratch);
   ASSERT_EQ(summary.GetNumItems(), 2u);
   // The key is the address without its channel. Inputs 2-3 and 7 come from two entries but gather
   // under one key, so the set runs from 2 to 7.
   const BlockAddressSet* inputs = summary.Get(Address("Input Level"));
   ASSERT_TRUE(inputs != nullptr);
   EXPECT_EQ(inputs->GetFirstAddress(), Address("Input Level 2"));
   EXPECT_EQ(inputs->GetLastAddress(), Address("Input Level 7"));
}

TEST(MixerParameterTextsTest, EncodedDeck)
{
   ReelbankDeckData deck;
   // The archive says unit 6, a number that the addresses below do not use, so the results show
   // which of the two sources won.
   deck.GetUnits() = IndexRangeSet(6, 6);
   MessageRef archive = GetArchiveMessageFromPool(deck);
   ASSERT_TRUE(archive() != nullptr);

   // Unit and deck come from the address, whatever the archive says; a negative deck gives no decks.
   for (const bool deflated : {false, true})
   {
      const MessageRef carried = deflated ? DeflateMessage(archive, 9, true) : archive;
      ASSERT_TRUE(carried() != nullptr);
      const MixerParameterSubcueData s = EncodedDeck(DeckMediaAddress(2, -1), carried);
      ASSERT_TRUE(s.IsEncodedReelbankDeckData());
      ReelbankDeckData out;
      ASSERT_TRUE(s.ExtractReelbankDeckData(out).IsOK());
      EXPECT_EQ(out.GetUnits(), IndexRangeSet(2, 2));
      EXPECT_EQ(out.GetDecks(), IndexRangeSet());

      const MixerParameterSubcueData other = EncodedDeck(DeckMediaAddress(1, 3), carried);
      // The same output object is used again: its decks were empty after the first extraction, so
      // the new ones must replace what it held.
      ASSERT_TRUE(other.ExtractReelbankDeckData(out).IsOK());
      EXPECT_EQ(out.GetUnits(), IndexRangeSet(1, 1));
      EXPECT_EQ(out.GetDecks(), IndexRangeSet(3, 3));
   }

   // Three subcues that do not count as a deck: one with a second entry, one whose value is text
   // instead of a message, and one whose address is not a deck.
   MixerParameterSubcueData two = EncodedDeck(DeckMediaAddress(2, 0), archive);
   Add(two, "Input Level 1", Target(Float(1.0f)));
   ControlPointValue text;
   text.SetValueString("deck");
   MixerParameterSubcueData notAMessage;
   Add(notAMessage, "Reelbank Deck Media 1 1", Target(text));
   MixerParameterSubcueData elsewhere = EncodedDeck(Address("Input Level 1"), archive);
   ReelbankDeckData untouched;
   // Unit 4 is a marker: it must still be there after each refusal.
   untouched.GetUnits() = IndexRangeSet(4, 4);
   for (const MixerParameterSubcueData* s : {&two, &notAMessage, &elsewhere})
   {
      EXPECT_FALSE(s->IsEncodedReelbankDeckData());
      EXPECT_EQ(s->ExtractReelbankDeckData(untouched), B_TYPE_MISMATCH);
      EXPECT_EQ(untouched.GetUnits(), IndexRangeSet(4, 4));
   }
}

TEST(MixerParameterTextsTest, ACarriedDeckBeyondTheInflateLimitIsRefusedUnread)
{
   // About 128 KiB that inflate to a readable deck just past the limit: refused before inflating, the deck
   // left as it was; at the limit the same deck is read.
   ReelbankDeckData deck;
   deck.GetUnits() = IndexRangeSet(6, 6);
   Message archive;
   ASSERT_TRUE(deck.SaveToArchive(archive).IsOK());
   const MessageRef bomb = test_support::MakeDeflatedBomb(archive, MAX_INFLATED_CUE_ARCHIVE_SIZE + 1);
   ASSERT_TRUE(bomb() != nullptr);
   // Makes sure that the carried message really is small, so that its own size cannot be the
   // reason for the refusal.
   EXPECT_LT(bomb()->FlattenedSize(), 256u * 1024);

   const MixerParameterSubcueData s = EncodedDeck(DeckMediaAddress(2, 1), bomb);
   // The shape check passes without regard to the inflated size, so the limit has to be enforced
   // during extraction.
   ASSERT_TRUE(s.IsEncodedReelbankDeckData());
   ReelbankDeckData out;
   out.GetUnits() = IndexRangeSet(4, 4);
   {
      // The meter covers this block only, which leaves out the memory used to build the message. A
      // peak below 1 MiB shows that the contents were not inflated first.
      test_support::AllocationMeter meter;
      EXPECT_EQ(s.ExtractReelbankDeckData(out), B_INFLATED_SIZE_OVER_LIMIT);
      EXPECT_LT(meter.GetPeakBytes(), 1 << 20);
   }
   EXPECT_EQ(out.GetUnits(), IndexRangeSet(4, 4));

   // The limit is inclusive: one less than before is accepted, and the unit again comes from the
   // address, 2 instead of 6.
   const MessageRef atLimit = test_support::MakeDeflatedBomb(archive, MAX_INFLATED_CUE_ARCHIVE_SIZE);
   ASSERT_TRUE(atLimit() != nullptr);
   ASSERT_EQ(EncodedDeck(DeckMediaAddress(2, 1), atLimit).ExtractReelbankDeckData(out), B_NO_ERROR);
   EXPECT_EQ(out.GetUnits(), IndexRangeSet(2, 2));
}

TEST(MixerParameterTextsTest, ACarriedDeckOfMoreItemsThanItsSizeAllowsIsRefused)
{
   // A deck with 200 000 empty raw items beside it (800 KB where its size allows 100 000 read units), deflated:
   // refused without reading the items, the deck left as it was.
   ReelbankDeckData deck;
   deck.GetUnits() = IndexRangeSet(6, 6);
   MessageRef archive = GetArchiveMessageFromPool(deck);
   // One empty buffer is added again and again, so the items hold no data. Each still takes 4
   // bytes of the archive, and 200 000 times 4 makes the 800 KB.
   const ByteBufferRef none = GetByteBufferFromPool(0);
   for (int i = 0; i < 200000; i++) ASSERT_TRUE(archive()->AddFlat("x", Ref<FlatCountable>(none)).IsOK());
   const MixerParameterSubcueData s = EncodedDeck(DeckMediaAddress(2, 1), DeflateMessage(archive, 6, true));
   ReelbankDeckData out;
   out.GetUnits() = IndexRangeSet(4, 4);
   // The status differs from that of the inflate limit: this archive is small enough to inflate
   // and is refused for its number of items.
   EXPECT_EQ(s.ExtractReelbankDeckData(out), B_MESSAGE_READ_OVER_BUDGET);
   EXPECT_EQ(out.GetUnits(), IndexRangeSet(4, 4));
}
