/*
 * Checks the text forms of gain envelopes, envelope lists, deck entries and decks against literal
 * strings. Envelopes and lists are also parsed, and the result is compared by value or by type and
 * point count, so their printing and reading have to agree. Entries and decks are only printed
 * here, with defaults first and then with fields set to show each special form. The tests share no
 * state, and each builds its own objects.
 */
#include <gtest/gtest.h>

#include <string>

#include "ReelbankTestSupport.h"
#include "qorvcommon/cues/ReelbankDeckData.h"

using namespace corvid;
using namespace qorvcommon;
using namespace reelbank_test;

namespace
{

// Starts from type 0, so a result of type 1 shows that the text itself set the type. A failed
// parse is reported with EXPECT because ASSERT cannot be used in a function that returns a value.
ReelbankGainEnvelope Parsed(const char* text, int32 timeFormat = 0)
{
   ReelbankGainEnvelope e(0);
   EXPECT_TRUE(e.FromString(text, timeFormat).IsOK());
   return e;
}

} // namespace

TEST(CueTextsTest, EnvelopeTexts)
{
   EXPECT_EQ(ReelbankGainEnvelope().ToString(0), "+0.0dB");
   EXPECT_EQ(ReelbankGainEnvelope(0).ToString(0), "(+0.0dB)");
   EXPECT_EQ(Envelope(0, {{0, 0, -6.0f}}).ToString(0), "(-6.0dB)");
   // The gain itself decides on "-inf", not its rounded text: -90.0 prints as "-inf", while -89.96
   // rounds to "-90.0dB" and stays a number.
   EXPECT_EQ(Envelope(1, {{0, 0, -90.0f}}).ToString(0), "-inf");
   EXPECT_EQ(Envelope(1, {{0, 0, -89.96f}}).ToString(0), "-90.0dB");

   struct Case
   {
      const char* text;
      ReelbankGainEnvelope envelope;
   };
   const Case cases[] = {
       {"(-6.0dB)", Envelope(0, {{0, 0, -6.0f}})},
       {"[+0.0dB]", ReelbankGainEnvelope(1)},
       {"6dB", Envelope(1, {{0, 0, -6.0f}})}, // an unsigned gain is a cut
       {"+6dB", Envelope(1, {{0, 0, 6.0f}})},
       {"+20dB", Envelope(1, {{0, 0, 10.0f}})}, // clamped
       {"-inf", Envelope(1, {{0, 0, -90.0f}})},
       {"-120dB", Envelope(1, {{0, 0, -90.0f}})},
       {"0x10dB", Envelope(1, {})}, // only decimal numbers: "0"
       {"", ReelbankGainEnvelope(1)},
   };
   for (const Case& c : cases) EXPECT_EQ(Parsed(c.text), c.envelope) << c.text;
}

TEST(CueTextsTest, EnvelopePointTexts)
{
   // Format 1 shows nanoseconds exactly.
   const ReelbankGainEnvelope env =
       Envelope(1, {{0, SEC, -3.0f}, {1, SEC / 2, -20.0f}, {2, SEC, 0.0f}, {2, 2 * SEC, -95.0f}});
   // The first number of a point selects the prefix of its time: none for 0, "L+" for 1, "O+" for
   // 2. Whole seconds print five decimals, the half second nine.
   const String text = env.ToString(1);
   EXPECT_EQ(text, "[-3.0dB@00:00:01.00000, -20.0dB@L+00:00:00.500000000, +0.0dB@O+00:00:01.00000, "
                   "-inf@O+00:00:02.00000]");
   // The trip through text is not exact below the range: -95 dB prints as "-inf", which reads back
   // as -90 dB.
   EXPECT_EQ(Parsed(text.Cstr(), 1),
             Envelope(1, {{0, SEC, -3.0f}, {1, SEC / 2, -20.0f}, {2, SEC, 0.0f}, {2, 2 * SEC, -90.0f}}));

   // Lower-case l and o are read like the capitals that are printed, and a single point needs no
   // square brackets to become type 1.
   EXPECT_EQ(Parsed("(-6dB@l+00:00:01.00000)", 1), Envelope(0, {{1, SEC, -6.0f}}));
   EXPECT_EQ(Parsed("-6dB@o+00:00:01.00000", 1), Envelope(1, {{2, SEC, -6.0f}}));
   EXPECT_EQ(Parsed("-6dB@-00:00:01.00000", 1), Envelope(1, {{0, SEC, -6.0f}})); // the sign is skipped

   // A blank before a comma leaves an empty item: an extra 0 dB point at 0. The written texts never have one.
   EXPECT_EQ(Parsed("[-3dB@00:00:01.00000 , -6dB@00:00:02.00000]", 1),
             Envelope(1, {{0, 0, 0.0f}, {0, SEC, -3.0f}, {0, 2 * SEC, -6.0f}}));
}

TEST(CueTextsTest, EnvelopeListTexts)
{
   ReelbankGainEnvelopeList empty;
   EXPECT_EQ(empty.ToString(1), "0.0dB");
   EXPECT_EQ(empty.CalculateChecksum(), 0u);

   ReelbankGainEnvelopeList two;
   ASSERT_TRUE(two.GetEnvelopes().AddTail(Envelope(1, {{0, 0, -6.0f}}).Clone()).IsOK());
   ASSERT_TRUE(two.GetEnvelopes().AddTail(Envelope(1, {{0, SEC, -3.0f}, {1, SEC / 2, -1.0f}}).Clone()).IsOK());
   const String text = two.ToString(1);
   EXPECT_EQ(text, "-6.0dB, [-3.0dB@00:00:01.00000, -1.0dB@L+00:00:00.500000000]");
   // The checksum is a plain sum, so the order of the envelopes does not affect it.
   EXPECT_EQ(two.CalculateChecksum(),
             two.GetEnvelopes()[0]()->CalculateChecksum() + two.GetEnvelopes()[1]()->CalculateChecksum());

   ReelbankGainEnvelopeList back;
   // The comma inside the square brackets must separate points, while the one outside separates
   // envelopes; otherwise three envelopes would come back instead of two.
   ASSERT_TRUE(back.FromString(text, 1, 1).IsOK());
   ASSERT_EQ(back.GetEnvelopes().GetNumItems(), 2u);
   for (uint32 i = 0; i < 2; i++) EXPECT_EQ(*back.GetEnvelopes()[i](), *two.GetEnvelopes()[i]());

   const Ref<ReelbankGainEnvelopeList> clone = two.Clone();
   ASSERT_TRUE(clone());
   EXPECT_EQ(clone()->ToString(1), text);
   EXPECT_NE(clone()->GetEnvelopes()[0](), two.GetEnvelopes()[0]()); // copies, not shared

   struct Case
   {
      const char* text;
      // Decides what an empty text means: no envelopes at all for 1, one empty envelope for 0.
      uint8 defaultType;
      uint32 count;
      uint8 firstType;
      uint32 firstPoints;
   };
   // The last text has no comma: the blank inside the parentheses still separates two points, and
   // the square bracket after them begins a second envelope.
   const Case cases[] = {
       {"", 1, 0, 0, 0},
       {"", 0, 1, 0, 0},      // one empty envelope of the default type
       {"0.0dB", 1, 1, 1, 0}, // what an empty list prints: one default envelope
       {"0.0dB", 0, 1, 0, 0},
       {"[-1dB]", 0, 1, 1, 1}, // not the default envelope: left as parsed
       {"(-1dB)", 0, 1, 0, 1},
       {"-1dB, -2dB,", 1, 3, 1, 1}, // a comma at the end: one more, empty, envelope
       // A depth below 0 from the start: nothing splits, and the ')' makes it whole-track.
       {") -1dB, -2dB@00:00:01.00000", 1, 1, 0, 2},
       {"(-1dB -2dB@00:00:01.00000) [-3dB]", 1, 2, 0, 2},
   };
   for (const Case& c : cases)
   {
      ReelbankGainEnvelopeList list;
      ASSERT_TRUE(list.FromString(c.text, 1, c.defaultType).IsOK()) << c.text;
      ASSERT_EQ(list.GetEnvelopes().GetNumItems(), c.count) << c.text;
      // Without envelopes there is no first one to look at.
      if (c.count == 0) continue;
      EXPECT_EQ(list.GetEnvelopes()[0]()->GetEnvelopeType(), c.firstType) << c.text;
      EXPECT_EQ(list.GetEnvelopes()[0]()->GetNumPoints(), c.firstPoints) << c.text;
   }
}

TEST(CueTextsTest, EntryText)
{
   const String plain = ReelbankDeckEntry().ToString();
   EXPECT_TRUE(plain.StartsWith("Enabled=1 Type=Playback Sends=p FileName=[] Level=() PlayAt=")) << plain.Cstr();
   // The blanks around a part pin the whole value: " Loops=1 " would not match a count of 10.
   for (const char* part : {" PlayLength=(FileLength) ", " Loops=1 ", " LoopEnd=(EndOfFile) ", " LengthHint=(None) ",
                            " FadeSpliceFlags=00 ", " Color=R0,G0,B0,A0 thm=1"})
      EXPECT_GE(plain.IndexOf(part), 0) << part;
   EXPECT_TRUE(plain.EndsWith("thm=1"));

   ReelbankDeckEntry e;
   e.SetAction(REELBANK_ACTION_RECORD);
   e.SetSendsMode(REELBANK_SENDS_MODE_BLOCK);
   // Channels are stored from 0 and shown from 1, with neighbours joined: 4 and 5 print as "5-6".
   ASSERT_TRUE(e.GetPlayChannels().AddTail(static_cast<int16>(4)).IsOK());
   ASSERT_TRUE(e.GetPlayChannels().AddTail(static_cast<int16>(5)).IsOK());
   // An unmatched ']' gets a '[' put in front of the name, so "a]b" prints as "[a]b" within the
   // field's own brackets.
   e.SetFileName("a]b");
   ReelbankGainEnvelopeListRef list(new ReelbankGainEnvelopeList);
   ASSERT_TRUE(list()->GetEnvelopes().AddTail(Envelope(1, {{0, 0, -6.0f}}).Clone()).IsOK());
   ASSERT_TRUE(list()->GetEnvelopes().AddTail(Envelope(0, {}).Clone()).IsOK());
   e.SetGainEnvelopes(list);
   e.SetLoopCount(-1);
   FadeSpliceFlags flags;
   flags.SetBit(0);
   flags.SetBit(1);
   e.SetFadeSpliceFlags(flags);
   // The bytes are red, green, blue, alpha from the highest down: FF, 10, 20, 01 print as 255, 16,
   // 32, 1.
   e.SetColor(0xFF102001);
   e.SetThmValue(0.25f);
   const String text = e.ToString();
   EXPECT_TRUE(text.StartsWith("Enabled=1 Type=Record RF64 float Sends=b5-6 FileName=[[a]b] Level=(-6.0dB, (+0.0dB)) "))
       << text.Cstr();
   for (const char* part : {" Loops=(Infinite) ", " FadeSpliceFlags=03 ", " Color=R255,G16,B32,A1 thm=0.25"})
      EXPECT_GE(text.IndexOf(part), 0) << part;
   // A mode without a letter of its own prints as '?', and the channels still follow.
   e.SetSendsMode(7);
   EXPECT_GE(e.ToString().IndexOf("Sends=?5-6 "), 0);
}

TEST(CueTextsTest, DeckText)
{
   const String plain = ReelbankDeckData().ToString();
   EXPECT_TRUE(plain.StartsWith("DeckEnabled=1 OnRecall=PlayFromTop OnComplete=Stop OnTCComplete=Continue "))
       << plain.Cstr();
   EXPECT_GE(plain.IndexOf(" Trim=0.00 FadeTime=0uS Units=[*] Decks=[*]\n"), 0) << plain.Cstr();
   // The command field is left out altogether while no command is set.
   EXPECT_LT(plain.IndexOf("OnCCmd"), 0);

   ReelbankDeckData deck;
   // The opposite case to the file name: an unmatched '[' is closed at the end, giving "recall
   // [cue 4]".
   deck.SetOnCompleteCommand("recall [cue 4");
   deck.SetTrim(-1.5f);
   deck.SetFadeTime(250);
   // Units also count from 0 inside and from 1 in the text, so 0 to 1 shows as "1-2". The entry's
   // key 9 below is printed unchanged.
   deck.GetUnits() = IndexRangeSet(0, 1);
   Ref<ReelbankDeckEntry> entry(new ReelbankDeckEntry);
   ASSERT_TRUE(deck.PutEntry(9, entry).IsOK());
   const String text = deck.ToString();
   EXPECT_GE(text.IndexOf(" Trim=-1.50 FadeTime=250uS Units=[1-2] OnCCmd=[recall [cue 4]] Decks=[*]\n9. Enabled=1 "), 0)
       << text.Cstr();
   EXPECT_TRUE(text.EndsWith(entry()->ToString() + "\n"));
}
