/*
 * Checks how a ReelbankDeckEntry is saved to a Message and restored, compared, described in text,
 * and measured in time and channels. Small helpers build the inputs: envelopes go into a list,
 * channel numbers into a queue, and FullEntry combines both into one richly filled entry. The
 * archive tests send such an entry through SaveToArchive and ReadBack and compare the result, or
 * hand-build messages in older or damaged forms and read those. The remaining tests call the
 * entry's calculations directly, mostly from tables of inputs and expected results. The tests
 * share no state, as each builds its own entries and messages.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ReelbankTestSupport.h"
#include "qorvcommon/cues/ReelbankDeckEntry.h"
#include "qorvcommon/sets/IndexRangeSet.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;
using namespace reelbank_test;

namespace deck_entry_test
{

// Builds an envelope from tuples of table number, time and gain. The checks are EXPECT rather than
// ASSERT because a GoogleTest ASSERT returns without a value, which a helper with a result can't
// do. A rejected point therefore fails the test but still hands back the envelope.
ReelbankGainEnvelopeRef SharedEnvelope(uint8 type, std::initializer_list<std::tuple<uint32, int64, float>> points)
{
   ReelbankGainEnvelopeRef e(new ReelbankGainEnvelope(type));
   for (const auto& [table, time, gain] : points) EXPECT_TRUE(e()->PutPoint(table, time, gain).IsOK());
   return e;
}

// The envelope order is kept, which matters because list equality compares the envelopes by
// position. The result is converted to the const reference type that SetGainEnvelopes is given.
ConstReelbankGainEnvelopeListRef List(std::initializer_list<ReelbankGainEnvelopeRef> envelopes)
{
   ReelbankGainEnvelopeListRef list(new ReelbankGainEnvelopeList);
   for (const ReelbankGainEnvelopeRef& e : envelopes) EXPECT_TRUE(list()->GetEnvelopes().AddTail(e).IsOK());
   return list;
}

// Keeps the given order and any duplicates, so expected channel lists must be written in the exact
// order the entry should hold.
Queue<int16> Channels(std::initializer_list<int16> values)
{
   Queue<int16> q;
   for (int16 v : values) EXPECT_TRUE(q.AddTail(v).IsOK());
   return q;
}

// Reads into a fresh default entry, so a field that is absent from the message shows up as its
// default. Success is demanded even for the damaged messages used below: a bad field must not make
// the whole load fail.
ReelbankDeckEntry ReadBack(const Message& msg)
{
   ReelbankDeckEntry e;
   EXPECT_TRUE(e.SetFromArchive(msg).IsOK());
   return e;
}

/** An entry with every field away from its default. */
ReelbankDeckEntry FullEntry()
{
   ReelbankDeckEntry e;
   // Keys 3 and 255 are an ordinary one and the top of the uint8 range, where the key character in
   // the archive wraps around.
   EXPECT_TRUE(e.SetNumberedString(3, "abc").IsOK());
   EXPECT_TRUE(e.SetNumberedString(255, "last").IsOK());
   e.SetEnabled(false);
   // Deliberately unsorted, so that a round trip that sorted the channels would be noticed.
   EXPECT_TRUE(e.SetPlayChannels(Channels({4, 2, 9})).IsOK());
   e.SetFileName("/media/show/a.wav");
   e.SetPlayAtTime(1);
   e.SetFileOffset(2);
   e.SetPlayLength(3);
   e.SetLoopCount(-4);
   e.SetLoopStart(5);
   e.SetLoopEnd(6);
   e.SetCrossfade(7);
   e.SetLengthHint(8);
   e.SetAction(REELBANK_ACTION_RECORD);
   e.SetFileFormat(REELBANK_FILE_FORMAT_FLAC);
   e.SetBitWidth(REELBANK_BIT_WIDTH_24);
   e.SetSendsMode(REELBANK_SENDS_MODE_BLOCK);
   FadeSpliceFlags flags;
   flags.SetBit(1);
   e.SetFadeSpliceFlags(flags);
   e.SetColor(0x11223344);
   e.SetThmValue(0.5f);
   // One envelope would fit the plain decibel form, while the other has type 0 and points in two
   // tables. Together they force the flattened form that ArchiveRoundTrip counts.
   e.SetGainEnvelopes(List({SharedEnvelope(1, {{0, 0, -6.0f}}), SharedEnvelope(0, {{0, SEC, -3.0f}, {2, 5, -1.0f}})}));
   return e;
}

TEST(ReelbankDeckEntryTest, DefaultEntryArchivesToNothing)
{
   const ReelbankDeckEntry fresh;
   Message msg;
   ASSERT_TRUE(fresh.SaveToArchive(msg).IsOK());
   // Values at their default are left out of the message, so an untouched entry leaves no field
   // names at all. Reading the empty message must then give the same checksum as a new entry.
   EXPECT_EQ(msg.GetNumNames(), 0u);
   EXPECT_EQ(ReadBack(msg).CalculateChecksum(), fresh.CalculateChecksum());

   // A single default envelope is the plain 0 dB level: not written either.
   ReelbankDeckEntry zeroDB;
   zeroDB.SetGainEnvelopes(List({SharedEnvelope(1, {})}));
   Message none;
   ASSERT_TRUE(zeroDB.SaveToArchive(none).IsOK());
   EXPECT_EQ(none.GetNumNames(), 0u);
}

TEST(ReelbankDeckEntryTest, ArchiveRoundTrip)
{
   const ReelbankDeckEntry full = FullEntry();
   Message msg;
   ASSERT_TRUE(full.SaveToArchive(msg).IsOK());

   String s;
   // The key travels as one character in front of the text: key 3 becomes 3 + 48 = 51, the
   // character '3', so "abc" is stored as "3abc".
   ASSERT_TRUE(msg.FindString("rbe_saa", 0, s).IsOK());
   EXPECT_EQ(s, "3abc");
   ASSERT_TRUE(msg.FindString("rbe_saa", 1, s).IsOK());
   EXPECT_EQ(s, "/last");                                                              // (255 + 48) % 256 is '/'
   EXPECT_EQ(msg.GetNumValuesInName("rbe_dbe", REELBANK_GAIN_ENVELOPE_TYPE_CODE), 2u); // a mixed list: all flat
   EXPECT_EQ(msg.GetNumValuesInName("rbe_db"), 0u);

   const ReelbankDeckEntry back = ReadBack(msg);
   // The checksum compares the entries as a whole. The separate comparisons after it show which
   // part differs when it fails.
   EXPECT_EQ(back.CalculateChecksum(), full.CalculateChecksum());
   EXPECT_TRUE(back.IsEqualBase(full));
   EXPECT_TRUE(AreGainEnvelopeListsEqual(back.GetGainEnvelopes(), full.GetGainEnvelopes()));
   EXPECT_EQ(back.GetPlayChannels(), full.GetPlayChannels());
   EXPECT_EQ(back.GetSendsMode(), REELBANK_SENDS_MODE_BLOCK);
   EXPECT_EQ(back.GetColor(), 0x11223344u);
   EXPECT_EQ(back.GetNumberedStrings().GetNumItems(), 2u);

   // Saving the restored entry again must give an equal message, which also catches a field that
   // is read but written back differently.
   Message again;
   ASSERT_TRUE(back.SaveToArchive(again).IsOK());
   EXPECT_EQ(again, msg);
}

TEST(ReelbankDeckEntryTest, EnvelopeArchiveForms)
{
   // Two simple type-1 envelopes: plain decibels, read back as two envelopes.
   ReelbankDeckEntry twoZeros;
   // A lone default envelope would be left out, but here it has to be written as 0 dB, otherwise
   // the list would come back with one envelope instead of two.
   twoZeros.SetGainEnvelopes(List({SharedEnvelope(1, {}), SharedEnvelope(1, {{0, 0, -3.0f}})}));
   Message msg;
   ASSERT_TRUE(twoZeros.SaveToArchive(msg).IsOK());
   EXPECT_EQ(msg.GetNumValuesInName("rbe_db", B_FLOAT_TYPE), 2u);
   EXPECT_EQ(msg.GetNumValuesInName("rbe_dbe"), 0u);
   EXPECT_TRUE(AreGainEnvelopeListsEqual(ReadBack(msg).GetGainEnvelopes(), twoZeros.GetGainEnvelopes()));

   // The older plain forms: linear factors in "rbe_gn", decibels in "rbe_db".
   struct Case
   {
      const char* field;
      float value;
      bool hasPoint;
      // The gain expected at the start of the envelope, in decibels. A value of 0 dB needs no
      // point, which is why hasPoint is false for factor 1.0 and for 0.0 dB.
      float gain;
   };
   // The linear factor is a power ratio: 10 * log10(0.5) = -3.0103 dB. Factor 0 has no finite
   // logarithm and becomes -90 dB.
   const Case cases[] = {
       {"rbe_gn", 0.5f, true, -3.0103f}, {"rbe_gn", 0.0f, true, -90.0f}, {"rbe_gn", 1.0f, false, 0.0f},
       {"rbe_db", 0.0f, false, 0.0f},    {"rbe_db", -4.0f, true, -4.0f},
   };
   for (const Case& c : cases)
   {
      Message old;
      ASSERT_TRUE(old.AddFloat(c.field, c.value).IsOK());
      const ReelbankDeckEntry e = ReadBack(old);
      // These have to be ASSERTs: the lines below dereference the list and take its first
      // envelope.
      ASSERT_TRUE(e.GetGainEnvelopes()());
      ASSERT_EQ(e.GetGainEnvelopes()->GetEnvelopes().GetNumItems(), 1u);
      const ReelbankGainEnvelope& env = *e.GetGainEnvelopes()->GetEnvelopes()[0]();
      EXPECT_EQ(env.GetNumPoints(), c.hasPoint ? 1u : 0u) << c.field << " " << c.value;
      EXPECT_NEAR(env.GetInitialGain(), c.gain, 1e-4) << c.field << " " << c.value;
   }

   // An envelope that does not unflatten is logged and left out; the others stay.
   Message bad;
   ASSERT_TRUE(bad.AddFlat("rbe_dbe", *SharedEnvelope(0, {{0, SEC, -3.0f}})()).IsOK());
   const uint8 junk[] = {0x05, 0x00};
   ASSERT_TRUE(bad.AddData("rbe_dbe", REELBANK_GAIN_ENVELOPE_TYPE_CODE, junk, sizeof(junk)).IsOK());
   // The capture has to exist before ReadBack runs, since the error is logged while the message is
   // being read.
   LogCapture log;
   const ReelbankDeckEntry e = ReadBack(bad);
   EXPECT_TRUE(log.Contains("ReelbankDeckEntry: Error unflattening ReelbankGainEnvelope! [Bad Data]"));
   ASSERT_TRUE(e.GetGainEnvelopes()());
   EXPECT_EQ(e.GetGainEnvelopes()->GetEnvelopes().GetNumItems(), 1u);
}

TEST(ReelbankDeckEntryTest, OlderAndLooseFieldForms)
{
   Message msg;
   // Here the channels are stored as one int8 value per channel, and they are read in the order
   // they were added.
   ASSERT_TRUE(msg.AddInt8("rbe_chn", 1).IsOK());
   ASSERT_TRUE(msg.AddInt8("rbe_chn", 2).IsOK());
   ASSERT_TRUE(msg.AddBool("rbe_usp", true).IsOK());
   // Only the two lowest bits are taken over: 7 is binary 111 and comes back as 3, binary 11.
   ASSERT_TRUE(msg.AddInt32("rbe_flg", 7).IsOK());
   ASSERT_TRUE(msg.AddInt32("rbe_so", 5).IsOK());    // mistyped: the default stays
   ASSERT_TRUE(msg.AddString("rbe_saa", "").IsOK()); // no key character: skipped
   ASSERT_TRUE(msg.AddString("rbe_saa", "3x").IsOK());
   ASSERT_TRUE(msg.AddString("rbe_saa", "3y").IsOK()); // a later value for a key replaces the earlier one
   const ReelbankDeckEntry e = ReadBack(msg);
   EXPECT_EQ(e.GetPlayChannels(), Channels({1, 2}));
   EXPECT_EQ(e.GetSendsMode(), REELBANK_SENDS_MODE_ASSIGNED);
   EXPECT_EQ(e.GetFadeSpliceFlags().GetWord(0), 3u);
   EXPECT_EQ(e.GetPlayAtTime(), 0);
   ASSERT_EQ(e.GetNumberedStrings().GetNumItems(), 1u);
   EXPECT_EQ(*e.GetNumberedStrings().Get(3), "y");

   // Channels as a flattened index-range set; overlapping ranges give each channel once.
   const struct
   {
      IndexRangeSet ranges;
      Queue<int16> channels;
   } rangeCases[] = {
       {IndexRangeSet(0, 3), Channels({0, 1, 2, 3})},
       {[]
        {
           // The ranges 5 to 6 and 2 to 5 share channel 5, so the result has five channels, not
           // six.
           IndexRangeSet s(5, 6);
           (void)s.AddRange(IndexRange(2, 5));
           return s;
        }(),
        Channels({2, 3, 4, 5, 6})},
   };
   for (const auto& c : rangeCases)
   {
      Message r;
      // Flatten writes into memory the caller provides, so the buffer must have its full size
      // first.
      std::vector<uint8> raw(c.ranges.FlattenedSize());
      c.ranges.Flatten(raw.data());
      ASSERT_TRUE(r.AddData("rbe_chn", B_RAW_TYPE, raw.data(), static_cast<uint32>(raw.size())).IsOK());
      EXPECT_EQ(ReadBack(r).GetPlayChannels(), c.channels);
   }
   Message unreadable;
   // Three bytes can't be read as a range set. The load still succeeds and the entry simply has no
   // play channels.
   const uint8 odd[] = {1, 2, 3};
   ASSERT_TRUE(unreadable.AddData("rbe_chn", B_RAW_TYPE, odd, sizeof(odd)).IsOK());
   EXPECT_TRUE(ReadBack(unreadable).GetPlayChannels().IsEmpty());
}

TEST(ReelbankDeckEntryTest, UnarchivableStringKeyIsRefused)
{
   ReelbankDeckEntry e;
   // The refusal happens when the string is set, not when the entry is saved, and it leaves the
   // entry unchanged.
   EXPECT_EQ(e.SetNumberedString(REELBANK_UNARCHIVABLE_STRING_KEY, "lost"), B_BAD_ARGUMENT);
   EXPECT_TRUE(e.GetNumberedStrings().IsEmpty());
   // The counter is wider than the key on purpose: a uint8 would wrap from 255 to 0 and the loop
   // would never end.
   for (uint32 key = 0; key < 256; key++)
   {
      if (key == REELBANK_UNARCHIVABLE_STRING_KEY) continue;
      ASSERT_TRUE(e.SetNumberedString(static_cast<uint8>(key), "v").IsOK());
   }
   // Every key that was taken survives the archive.
   Message msg;
   ASSERT_TRUE(e.SaveToArchive(msg).IsOK());
   // 256 possible keys less the refused one. A smaller count would mean that two keys collided or
   // one was lost in the archive.
   EXPECT_EQ(ReadBack(msg).GetNumberedStrings().GetNumItems(), 255u);
}

TEST(ReelbankDeckEntryTest, ChecksumAndBaseEquality)
{
   const ReelbankDeckEntry full = FullEntry();
   const uint32 sum = full.CalculateChecksum();
   EXPECT_EQ(ReelbankDeckEntry(full).CalculateChecksum(), sum);

   // Each field moves the checksum.
   const std::function<void(ReelbankDeckEntry&)> changes[] = {
       [](ReelbankDeckEntry& e) { e.SetEnabled(true); },
       [](ReelbankDeckEntry& e) { e.SetFileName("b"); },
       [](ReelbankDeckEntry& e) { e.SetPlayAtTime(11); },
       [](ReelbankDeckEntry& e) { e.SetLengthHint(12); },
       [](ReelbankDeckEntry& e) { e.SetBitWidth(0); },
       [](ReelbankDeckEntry& e) { e.SetSendsMode(1); },
       [](ReelbankDeckEntry& e) { e.SetColor(1); },
       [](ReelbankDeckEntry& e) { e.SetThmValue(2.0f); },
       [](ReelbankDeckEntry& e) { e.RemoveNumberedString(3); },
       [](ReelbankDeckEntry& e) { (void)e.GetPlayChannels().AddTail(static_cast<int16>(1)); },
       [](ReelbankDeckEntry& e) { e.SetGainEnvelopes(ConstReelbankGainEnvelopeListRef()); },
   };
   for (const auto& change : changes)
   {
      // Each change is applied to a new copy, so one change can't hide the effect of another. A
      // change added to the table must set a value that differs from the one in FullEntry, or the
      // checksum rightly stays the same.
      ReelbankDeckEntry e = full;
      change(e);
      EXPECT_NE(e.CalculateChecksum(), sum);
   }

   // Base equality: the played material only.
   ReelbankDeckEntry a, b;
   b.SetPlayAtTime(5 * SEC);
   EXPECT_TRUE(b.SetPlayChannels(Channels({3})).IsOK());
   b.SetGainEnvelopes(List({SharedEnvelope(1, {{0, 0, -6.0f}})}));
   b.SetBitWidth(REELBANK_BIT_WIDTH_16); // not part of a playback entry's material
   EXPECT_TRUE(a.IsEqualBase(b));
   // Only the action changes, and it is the same on both sides, yet the pair no longer matches:
   // what IsEqualBase compares depends on the action.
   a.SetAction(REELBANK_ACTION_RECORD);
   b.SetAction(REELBANK_ACTION_RECORD);
   EXPECT_FALSE(a.IsEqualBase(b));
   b.SetLoopEnd(9);
   EXPECT_FALSE(b.IsEqualBase(ReelbankDeckEntry()));
}

TEST(ReelbankDeckEntryTest, EnvelopeListEquality)
{
   // Used in several lists below, so the first envelopes always match and the second one or the
   // list length decides the result.
   const ReelbankGainEnvelopeRef shared = SharedEnvelope(1, {{0, 0, -6.0f}});
   const ConstReelbankGainEnvelopeListRef a = List({shared, SharedEnvelope(0, {{0, 2, 1.0f}})});
   EXPECT_TRUE(AreGainEnvelopeListsEqual(a, a));
   EXPECT_TRUE(AreGainEnvelopeListsEqual(ConstReelbankGainEnvelopeListRef(), ConstReelbankGainEnvelopeListRef()));
   EXPECT_FALSE(AreGainEnvelopeListsEqual(a, ConstReelbankGainEnvelopeListRef()));
   // The second envelopes are separate objects with the same content, so equality can't rest on
   // object identity alone.
   EXPECT_TRUE(AreGainEnvelopeListsEqual(a, List({shared, SharedEnvelope(0, {{0, 2, 1.0f}})})));
   EXPECT_FALSE(AreGainEnvelopeListsEqual(a, List({shared, SharedEnvelope(1, {{0, 2, 1.0f}})}))); // type
   EXPECT_FALSE(AreGainEnvelopeListsEqual(a, List({shared, SharedEnvelope(0, {{0, 3, 1.0f}})}))); // time
   EXPECT_FALSE(AreGainEnvelopeListsEqual(a, List({shared})));
}

TEST(ReelbankDeckEntryTest, Texts)
{
   ReelbankDeckEntry e;
   // Indexed by action code, so a new action needs a string here at its own position; otherwise
   // the loop below reads past the end. The record text includes the format and bit width, here
   // the defaults of a new entry.
   const char* const descriptions[] = {
       "Playback",        "Record RF64 float", "Sine Wave",     "Pink Noise",    "White Noise",
       "Frequency Sweep", "Square Wave",       "Triangle Wave", "Sawtooth Wave", "???",
       "SMPTE Time Code", "Rehearsal Point",   "Click Track",   "Silence",       "Speech/Music Classifier"};
   for (uint8 a = 0; a < NUM_REELBANK_ACTIONS; a++)
   {
      e.SetAction(a);
      EXPECT_EQ(e.GetActionDescription(), descriptions[a]);
   }
   e.SetAction(200);
   EXPECT_EQ(e.GetActionDescription(), "???");
   e.SetAction(REELBANK_ACTION_RECORD);
   e.SetFileFormat(REELBANK_FILE_FORMAT_WAV);
   e.SetBitWidth(REELBANK_BIT_WIDTH_16);
   EXPECT_EQ(e.GetActionDescription(), "Record WAV 16bit");

   const char* const formats[] = {"WAV", "AIFF", "RF64", "CAF", "FLAC", "Ogg", "???"};
   for (uint8 f = 0; f < 7; f++) EXPECT_EQ(ReelbankDeckEntry::GetFileFormatString(f), formats[f]);
   const char* const widths[] = {"float", "32bit", "24bit", "16bit", "8bit", "???"};
   for (uint8 w = 0; w < 6; w++) EXPECT_EQ(ReelbankDeckEntry::GetBitWidthString(w), widths[w]);

   // The format name is found anywhere in the text, in upper or lower case. "Wave (AIFF)" also
   // contains "wav", but AIFF takes precedence. The 9 passed below is the fallback, returned for
   // "mp3".
   const std::pair<const char*, uint8> formatWords[] = {{"Wave (AIFF)", 1}, {"x.WAV", 0}, {"rf64", 2}, {"Caf", 3},
                                                        {"FLAC!", 4},       {"ogg", 5},   {"mp3", 9}};
   for (const auto& [text, code] : formatWords) EXPECT_EQ(ReelbankDeckEntry::GetFileFormatFromString(text, 9), code);
   // Widths are recognised by digits inside the text, so "128" gives code 4, the 8bit one, because
   // it contains an 8 and none of the longer widths.
   const std::pair<const char*, uint8> widthWords[] = {{"Float", 0}, {"32bit", 1}, {"24", 2},
                                                       {"16", 3},    {"128", 4},   {"none", 9}};
   for (const auto& [text, code] : widthWords) EXPECT_EQ(ReelbankDeckEntry::GetBitWidthFromString(text, 9), code);

   const std::tuple<uint8, const char*, const char*> titles[] = {
       {REELBANK_ACTION_PLAYBACK, "/media/show/*", "show"},        {REELBANK_ACTION_PLAYBACK, "/media/a.wav", "a.wav"},
       {REELBANK_ACTION_RECORD, "take.wav", "take.wav"},           {REELBANK_ACTION_PLAYBACK, "/*", "*"},
       {REELBANK_ACTION_PINK_NOISE, "/media/a.wav", "Pink Noise"},
   };
   for (const auto& [action, name, title] : titles)
   {
      ReelbankDeckEntry t;
      t.SetAction(action);
      t.SetFileName(name);
      EXPECT_EQ(t.GetSuggestedTitle(), title) << name;
   }

   ReelbankDeckEntry k;
   k.SetFileName("/media/a.wav");
   k.SetLoopCount(4);
   k.SetFileOffset(2);
   EXPECT_EQ(k.GetFileLengthHintIndexKey(3), "3-/media/a.wav");
   // The second argument replaces the loop count in the key, and -1 keeps the entry's own: 4 here,
   // 7 in the next line. A double dash is the separator followed by a value of -1.
   EXPECT_EQ(k.GetTrackContentsIndexKey(3, -1), "3-0-2--1-4-0--1-10000000-/media/a.wav");
   EXPECT_EQ(k.GetTrackContentsIndexKey(3, 7), "3-0-2--1-7-0--1-10000000-/media/a.wav");
}

TEST(ReelbankDeckEntryTest, PlayChannels)
{
   ReelbankDeckEntry e;
   // The argument is the result for an entry without channels. Once there are channels, negative
   // ones count too, as the -2 below shows.
   EXPECT_EQ(e.GetMinimumPlayChannel(-1), -1);
   EXPECT_TRUE(e.SetPlayChannels(Channels({5, -2, 3})).IsOK());
   EXPECT_EQ(e.GetMinimumPlayChannel(-1), -2);
   EXPECT_TRUE(e.SetPlayChannels(Channels({0, 1, 2, 4})).IsOK());
   // Stored channels count from 0 and the text counts from 1, with neighbours joined into runs: 0,
   // 1, 2 become "1-3" and 4 becomes "5".
   EXPECT_EQ(e.GetPlayChannelsAsString(), "1-3,5");

   ReelbankDeckEntry f;
   EXPECT_TRUE(f.SetPlayChannels(Channels({0, 1, 3})).IsOK());
   EXPECT_LT(e.ComparePlayChannels(f), 0); // item by item: 2 before 3
   EXPECT_GT(f.ComparePlayChannels(e), 0);
   EXPECT_EQ(e.ComparePlayChannels(e), 0);

   // Typed channels count from 1; each typed number is held to 0 .. the maximum before the 1 is taken off.
   e.SetPlayChannelsFromString("2-4,70,-3", REELBANK_SENDS_MODE_BLOCK, 63);
   EXPECT_EQ(e.GetPlayChannels(), Channels({1, 2, 3, 62, -1}));
   EXPECT_EQ(e.GetSendsMode(), REELBANK_SENDS_MODE_BLOCK);
}

TEST(ReelbankDeckEntryTest, LoopedTrackDuration)
{
   struct Case
   {
      int64 pre, crossfade, loops, loopLength, post, duration;
   };
   // First case: 1 s before, 3 passes of 2 s and 1 s after make 8 s, less two crossfades of 10 ms,
   // which is 7980 ms. Second case: 1000 ms + 30 ms - 10 ms for the single splice is 1020 ms.
   const Case cases[] = {
       {SEC, 10 * MS, 3, 2 * SEC, SEC, 7980 * MS},     // three passes, each later one shortened by the crossfade
       {SEC, 10 * MS, 0, 2 * SEC, 30 * MS, 1020 * MS}, // loop left out, the splice crossfade the smallest
       {SEC, 10 * MS, 0, 0, 30 * MS, 1030 * MS},          {SEC, 10 * MS, 0, 2 * SEC, -2 * SEC, 0}, // never negative
       {SEC, 10 * MS, -1, 0, 30 * MS, 1030 * MS},         // endless, but no loop
       {SEC, 10 * MS, -1, 1, 30 * MS, INT64_MAX},         // endless
       {SEC, 10 * MS, 1, -5, 30 * MS, SEC + 30 * MS - 5}, // one pass: any length, also negative
       {0, 0, INT64_MAX / 2, 10, 0, INT64_MAX},           // past int64: saturated
       {INT64_MAX - 5, 0, 1, 10, 10, INT64_MAX},
   };
   for (const Case& c : cases)
      EXPECT_EQ(ReelbankDeckEntry::CalculateLoopedTrackDuration(c.pre, c.crossfade, c.loops, c.loopLength, c.post),
                c.duration)
          << c.pre << " " << c.loops << " " << c.loopLength;

   ReelbankDeckEntry e;
   e.SetLoopStart(2 * SEC);
   e.SetLoopEnd(8 * SEC);
   e.SetLoopCount(2);
   // 2 s before the loop, two passes of 6 s and 2 s after make 16 s, less one default crossfade of
   // 10 ms.
   EXPECT_EQ(e.GetLoopingPlayLengthNanoseconds(10 * SEC), 15990 * MS);
   // A length of -1 or INT64_MAX is handed back as it is, with no loop arithmetic applied that
   // could overflow or turn it into a plausible length.
   EXPECT_EQ(e.GetLoopingPlayLengthNanoseconds(-1), -1);
   EXPECT_EQ(e.GetLoopingPlayLengthNanoseconds(INT64_MAX), INT64_MAX);
   e.SetLoopCount(1);
   EXPECT_EQ(e.GetLoopingPlayLengthNanoseconds(10 * SEC), 10 * SEC);

   // Endless up to the end of the played part: no end, unless the loop starts after the part.
   e.SetLoopCount(-1);
   e.SetLoopEnd(-1);
   EXPECT_EQ(e.GetLoopingPlayLengthNanoseconds(10 * SEC), INT64_MAX);
   // The loop starts exactly where the part ends, so there is nothing to repeat and the length
   // stays finite.
   EXPECT_EQ(e.GetLoopingPlayLengthNanoseconds(2 * SEC), 2 * SEC);
}

TEST(ReelbankDeckEntryTest, Overlaps)
{
   struct Case
   {
      int64 startA, lengthA, startB, lengthB;
      bool overlap;
   };
   // Spans are half-open: one ending at 5 s doesn't touch one starting there, but a start 1 ns
   // earlier does. In the last case start plus length exceeds int64 and must not wrap round to an
   // early end.
   const Case cases[] = {
       {0, 5 * SEC, 5 * SEC, SEC, false},
       {0, 5 * SEC, 5 * SEC - 1, SEC, true},
       {0, 0, 0, SEC, true}, // start together, one of length 0
       {0, INT64_MAX, 100 * SEC, SEC, true},
       {100 * SEC, SEC, 0, INT64_MAX, true},
       {0, SEC, 5 * SEC, INT64_MAX, false},
       {INT64_MAX - 1, 10, 0, 5, false},
   };
   for (const Case& c : cases)
   {
      ReelbankDeckEntry a, b;
      a.SetPlayAtTime(c.startA);
      b.SetPlayAtTime(c.startB);
      EXPECT_EQ(a.OverlapsWithAux(c.lengthA, b, c.lengthB), c.overlap) << c.startA << " " << c.startB;
      // The same pair with the roles swapped, since overlap has to be symmetric.
      EXPECT_EQ(b.OverlapsWithAux(c.lengthB, a, c.lengthA), c.overlap) << c.startA << " " << c.startB;
   }

   ReelbankDeckEntry a, b;
   EXPECT_TRUE(a.SetPlayChannels(Channels({-1, 3})).IsOK());
   EXPECT_TRUE(b.SetPlayChannels(Channels({-1, 4})).IsOK());
   EXPECT_FALSE(a.OverlapsWith(SEC, b, SEC)); // negative channels never match
   EXPECT_TRUE(b.GetPlayChannels().AddTail(static_cast<int16>(3)).IsOK());
   // OverlapsWith asks for more than the time test above: a shared channel, here 3, and the
   // conditions that the next steps switch off one at a time on the same b.
   EXPECT_TRUE(a.OverlapsWith(SEC, b, SEC));
   // Channels and times are identical here, yet an entry isn't reported as overlapping itself.
   EXPECT_FALSE(a.OverlapsWith(SEC, a, SEC));
   b.SetAction(REELBANK_ACTION_RECORD);
   EXPECT_FALSE(a.OverlapsWith(SEC, b, SEC));
   b.SetAction(REELBANK_ACTION_COMMAND);
   EXPECT_FALSE(a.OverlapsWith(SEC, b, SEC));
   b.SetAction(REELBANK_ACTION_CLICK_TRACK);
   EXPECT_TRUE(a.OverlapsWith(SEC, b, SEC));
   b.SetEnabled(false);
   EXPECT_FALSE(a.OverlapsWith(SEC, b, SEC));
   // Enabled again so that the later start alone, 2 s against an end at 1 s, explains the last
   // result.
   b.SetEnabled(true);
   b.SetPlayAtTime(2 * SEC);
   EXPECT_FALSE(a.OverlapsWith(SEC, b, SEC));
}

TEST(ReelbankDeckEntryTest, ActionKinds)
{
   // Runs past the 15 codes described in Texts, so unknown codes are covered too: they answer no
   // to all three questions and get no channels.
   for (uint32 a = 0; a < 20; a++)
   {
      const bool sound = (a == 0) || ((a >= 2) && (a <= 8)) || (a == 10) || (a == 12);
      EXPECT_EQ(DoesReelbankActionGenerateSound(a), sound) << a;
      EXPECT_EQ(DoesReelbankActionRecordFromLink(a), (a == 1) || (a == 14)) << a;
      EXPECT_EQ(DoesReelbankActionUseDummyChannels(a), (a == 9) || (a == 11)) << a;
      EXPECT_EQ(GetDefaultChannelCountForReelbankAction(a), sound ? 1 : 0) << a;
   }
}

} // namespace deck_entry_test
