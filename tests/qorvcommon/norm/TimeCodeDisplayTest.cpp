// The time-code displays: MTC words, frame counts and nanosecond times, both ways, their archives, and the two
// nanosecond text functions of the display catalogue.
#include <gtest/gtest.h>

#include "NormTestSupport.h"
#include "qorvcommon/norm/CoreDisplayNormalizers.h"
#include "qorvcommon/norm/TimeCodeDisplayNormalizers.h"
#include "qorvcommon/util/TimeCode.h"

using namespace norm_test;

namespace
{

// Packs the fields into one MTC word and holds it as an int32 value, the type the MTC display
// reads and writes. The tests pass 0 or 4 as flags; 4 is the bit that turns the first two
// separators into ';'.
ControlPointValue Word(uint8 format, uint8 h, uint8 m, uint8 s, uint8 f, uint8 flags)
{
   return I(static_cast<int32>(PackMTCValue(format, h, m, s, f, flags)));
}

// The type check tells an empty string, which some cases expect, from a value of another type. It
// is an EXPECT, so a wrong type is reported and the comparison of the text still runs.
String Text(const ControlPointValue& v)
{
   EXPECT_EQ(v.GetValueType(), VALUE_TYPE_STRING);
   return v.GetValueString();
}

constexpr int64 SECOND = 1000000000LL;
// An hour is 3 600 000 000 000 ns, past 32 bits; the product is computed in 64 bits because SECOND
// is an int64.
constexpr int64 HOUR = 3600 * SECOND;

} // namespace

TEST(TimeCodeDisplayTest, MTCShowsEveryForm)
{
   const ControlPointValue plain = Word(7, 1, 2, 3, 4, 0);
   // Rate and separators come from different parts of the word: format 7 with flag 4 shows
   // "01;02;03.04" and still "30fps", while format 6 names itself "29.97DF". The dot before the
   // frames stays in both. Format 0 and a float value give "N/A", but format 20 still shows its
   // time, with "Unknown" as the rate.
   const struct
   {
      bool value, rate;
      ControlPointValue word;
      const char* text;
   } cases[] = {
       {true, true, plain, "01:02:03.04 (30fps)"},
       {true, true, Word(7, 1, 2, 3, 4, 4), "01;02;03.04 (30fps)"},
       {true, true, Word(6, 1, 2, 3, 4, 4), "01;02;03.04 (29.97DF)"},
       {true, false, plain, "01:02:03.04"},
       {false, true, plain, "30fps"},
       {false, false, plain, ""},
       {true, true, Word(0, 1, 2, 3, 4, 0), "N/A"},
       {true, true, F(1.0f), "N/A"},
       {true, true, Word(20, 0, 0, 0, 0, 0), "00:00:00.00 (Unknown)"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Text(Norm(*GetMTCDisplayNormalizer(c.value, c.rate)(), c.word)), c.text);
   }
}

TEST(TimeCodeDisplayTest, MTCParsesTypedText)
{
   // Without frames the last field is the seconds, so "5" is five seconds and "1:5" one minute
   // five. Fields past their range are clamped, 99:99:99.99 giving 23:59:59.29, and an empty field
   // is 0. Without a readable rate the format is 7. "drop frame" after a rate picks the drop-frame
   // format (6 instead of 5 for 29.97fps) and leaves the flag at 0, whereas "drop" after a time
   // without a rate sets flag 4 and keeps format 7.
   const struct
   {
      const char* text;
      ControlPointValue word;
   } cases[] = {
       {"01:02:03.04 (30fps)", Word(7, 1, 2, 3, 4, 0)},
       {"1:2:3:4 29.97fps drop frame", Word(6, 1, 2, 3, 4, 0)},
       {"1:2:3:4 29.97fps", Word(5, 1, 2, 3, 4, 0)},
       {"10:00:00:00 24fps", Word(3, 10, 0, 0, 0, 0)},
       {"25fps", Word(4, 0, 0, 0, 0, 0)},
       {"1:2:3 30fps drop frame", Word(8, 1, 2, 3, 0, 0)},
       {"99:99:99.99", Word(7, 23, 59, 59, 29, 0)},
       {"5", Word(7, 0, 0, 5, 0, 0)},
       {"1:5", Word(7, 0, 1, 5, 0, 0)},
       {"24 fps", Word(7, 0, 0, 24, 0, 0)}, // the rate must touch "fps"
       {"1:2:3 drop", Word(7, 1, 2, 3, 0, 4)},
       {"1:2:3.-1", Word(7, 1, 2, 3, 29, 0)},
       {"1::3", Word(7, 1, 0, 3, 0, 0)},
       {"", Word(7, 0, 0, 0, 0, 0)},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Denorm(*GetMTCDisplayNormalizer(true, true)(), S(c.text)), c.word);
   }
   // A value that is not text leaves nothing to parse and gives an unset value, not a zero time.
   EXPECT_EQ(Denorm(*GetMTCDisplayNormalizer(true, true)(), I(5)).GetValueType(), VALUE_TYPE_UNSET);
}

// A user editing a shown word must get the word shown: the rate's name and the drop-frame separator read back.
TEST(TimeCodeDisplayTest, MTCReadsItsOwnTextBack)
{
   // The reference is used after the getter's statement has ended, so the object must be kept
   // alive elsewhere.
   const MTCDisplayNormalizer& n = static_cast<const MTCDisplayNormalizer&>(*GetMTCDisplayNormalizer(true, true)());
   // Starts at 1 because format 0 shows as "N/A", which holds no time to read back.
   for (uint8 format = 1; format < NUM_SMPTE_FORMATS; format++)
      for (const uint8 flags : {0, 4})
      {
         // Four different numbers, so that two swapped fields would change the word; frame 7 is
         // valid at each of the rates.
         const ControlPointValue word = Word(format, 12, 34, 56, 7, flags);
         const String shown = Text(Norm(n, word));
         SCOPED_TRACE(shown.Cstr());
         EXPECT_EQ(Denorm(n, S(shown.Cstr())), word);
      }
   EXPECT_EQ(Denorm(n, S("01;02;03.04 (29.97DF)")), Word(6, 1, 2, 3, 4, 4));
   // The rate's name sets the format and the separators set the flag, independently: "30DF" gives
   // format 8, and the colons leave the flag at 0.
   EXPECT_EQ(Denorm(n, S("01:02:03.04 (30DF)")), Word(8, 1, 2, 3, 4, 0));
   EXPECT_EQ(Denorm(n, S("01;02;03.04")), Word(7, 1, 2, 3, 4, 4));
   EXPECT_EQ(Denorm(n, S("01:02:03.04 (nonsense)")), Word(7, 1, 2, 3, 4, 0));
   EXPECT_EQ(Denorm(n, S("01:02:03.04 drop")), Word(7, 1, 2, 3, 4, 0)); // after the frames: not the time's
}

TEST(TimeCodeDisplayTest, MTCCountBothWays)
{
   const IControlPointValueNormalizer& n = *GetMTCCountDisplayNormalizer()();
   EXPECT_EQ(n.GetDataTypeKey(), 69);
   // Counts are frames at 30 a second: 109 is 3 * 30 + 19, shown as 3 s and frame 19. Hours run on
   // past 24, so 2700000 is 25 hours. INT32_MIN has no positive counterpart in an int32; its
   // 2147483648 frames are 71582788 s and 8 frames, or 19884:06:28.08 behind the sign.
   const struct
   {
      int32 count;
      const char* text;
   } shown[] = {{109, "00:00:03.19"},
                {-30, "-00:00:01.00"},
                {2700000, "25:00:00.00"},
                {0, "00:00:00.00"},
                {INT32_MIN, "-19884:06:28.08"}};
   for (const auto& c : shown) EXPECT_EQ(Text(Norm(n, I(c.count))), c.text);
   // An int64 is refused even though 5 would fit an int32.
   EXPECT_EQ(Text(Norm(n, L(5))), "N/A");

   // The reverse sum: "1:00:00:00" is 3600 * 30 = 108000, and "2" without frames is two seconds,
   // 60.
   const struct
   {
      const char* text;
      int32 count;
   } parsed[] = {{"-00:00:01.00", -30}, {"1:00:00:00", 108000}, {"00:00:03.19", 109}, {"2", 60}, {" -1", 0}};
   for (const auto& c : parsed)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Denorm(n, S(c.text)), I(c.count));
   }
}

TEST(TimeCodeDisplayTest, NanosecondTimesShowInEveryFormat)
{
   // Format 7 counts 30 frames a second and format 3 counts 24, which puts half a second at frame
   // 12. Format 1 shows nanoseconds as a number of at least five digits, so 5 ns is "00005", and
   // format 2 counts 96000 to a second, so half a second is 48000. Format 0 shows zero whatever
   // the time. INT64_MAX has no text, while INT64_MIN shows in full: its last 0.854775808 s are
   // 25.64 frames.
   const struct
   {
      uint32 format;
      int64 ns;
      const char* text;
   } cases[] = {
       {7, HOUR, "01:00:00:00.00"},
       {7, -SECOND, "-00:00:01:00.00"},
       {7, INT64_MAX, ""},
       {7, INT64_MIN, "-2562047:47:16:25.64"},
       {8, SECOND, "00;00;01;00.00"},
       {6, 0, "00;00;00;00.00"},
       {1, 1500000000LL, "00:00:01.500000000"},
       {1, 5, "00:00:00.00005"},
       {2, SECOND + (SECOND / 2), "00:00:01.48000"},
       {0, HOUR, "00:00:00.00000"},
       {3, SECOND / 2, "00:00:00:12.00"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Text(Norm(*GetNanosecondSMPTEDisplayNormalizer(c.format)(), L(c.ns))), c.text);
      // The free function and the normalizer must agree on the text.
      EXPECT_EQ(NanosecondSMPTEToString(c.ns, static_cast<int>(c.format)), c.text);
   }
   // An int32 gives empty text here, where the count display gives "N/A".
   EXPECT_EQ(Text(Norm(*GetNanosecondSMPTEDisplayNormalizer(7)(), I(5))), "");
}

TEST(TimeCodeDisplayTest, NanosecondTimesParse)
{
   // A dot makes the field before it the frames in format 7: "3.5" is 3 frames and 5 hundredths,
   // 3.05 / 30 s, cut to 101666666 ns. A rate in parentheses overrides the normalizer's format and
   // the last one counts, so 12 frames after (25fps)(24fps) are half a second. In format 1 the
   // digits after the dot are whole nanoseconds: "12.5" is 12 s and 5 ns, and a second dot ends
   // the reading.
   const struct
   {
      uint32 format;
      const char* text;
      int64 ns;
   } cases[] = {
       {7, "5", 5 * SECOND},
       {7, "1:00", 60 * SECOND},
       {7, "01:02:03:04.50", HOUR + (123 * SECOND) + 150000000},
       {7, "3.5", 101666666},
       {7, "-5", -5 * SECOND},
       {7, "(25fps) 00:00:01:00", SECOND},
       {7, "(25fps)(24fps) 00:00:00:12", SECOND / 2},
       {1, "12.5", (12 * SECOND) + 5},
       {1, "1:2:3.4.5", HOUR + (2 * 60 * SECOND) + (3 * SECOND) + 4},
       {2, "1.48000", SECOND + (SECOND / 2)},
       {0, "1:2:3", 0},
       {7, "", 0},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Denorm(*GetNanosecondSMPTEDisplayNormalizer(c.format)(), S(c.text)), L(c.ns));
      EXPECT_EQ(StringToNanosecondSMPTE(c.text, static_cast<int>(c.format)), c.ns);
   }
   EXPECT_EQ(Denorm(*GetNanosecondSMPTEDisplayNormalizer(7)(), I(5)), L(0)); // no text reads as empty text
}

// Typed hours past what an int64 of nanoseconds holds saturate, in every format and either sign.
TEST(TimeCodeDisplayTest, NanosecondParseSaturates)
{
   // One below INT64_MAX, because INT64_MAX itself shows as empty text; a saturated time must
   // still be visible, as the last check of this test confirms.
   constexpr int64 largest = INT64_MAX - 1;
   for (uint32 format = 1; format < NUM_SMPTE_FORMATS; format++)
   {
      SCOPED_TRACE(format);
      EXPECT_EQ(StringToNanosecondSMPTE("99999999:00:00", static_cast<int>(format)), largest);
      EXPECT_EQ(StringToNanosecondSMPTE("-99999999:00:00", static_cast<int>(format)), -largest);
      // Three million hours are 1.08e19 ns, not far past the 9.22e18 an int64 holds.
      EXPECT_EQ(StringToNanosecondSMPTE("3000000:00:00", static_cast<int>(format)), largest);
      EXPECT_GT(StringToNanosecondSMPTE("60:00:00", static_cast<int>(format)), 0);
   }
   // In format 2 this is 216000 s * 96000 = 20736000000 counts, past 32 bits, and must still come
   // out exact.
   EXPECT_EQ(StringToNanosecondSMPTE("60:00:00", 2), 60 * HOUR);
   // A single field saturates earlier, at the largest int32, and that many seconds still fit in
   // the nanoseconds.
   EXPECT_EQ(StringToNanosecondSMPTE("0:0:99999999999999999999", 7), 2147483647LL * SECOND);
   EXPECT_NE(NanosecondSMPTEToString(StringToNanosecondSMPTE("99999999:00:00", 7), 7), "");
}

// Formats outside 0 .. 8 are format 0 in every entry point, never an abort.
TEST(TimeCodeDisplayTest, FormatsOutOfRangeAreFormatZero)
{
   for (const int format : {9, -1, 1000, INT32_MIN})
   {
      SCOPED_TRACE(format);
      EXPECT_EQ(NanosecondSMPTEToString(HOUR, format), "00:00:00.00000");
      EXPECT_EQ(StringToNanosecondSMPTE("1:00:00", format), 0);
      // Compares addresses: a bad format gets the very object of format 0, not an equal one.
      EXPECT_EQ(GetNanosecondSMPTEDisplayNormalizer(static_cast<uint32>(format))(),
                GetNanosecondSMPTEDisplayNormalizer(0)());
   }
   EXPECT_EQ(NanosecondSMPTEDisplayNormalizer(99).GetFormat(), 0u);
   for (uint32 format = 0; format < NUM_SMPTE_FORMATS; format++)
   {
      const auto& n =
          static_cast<const NanosecondSMPTEDisplayNormalizer&>(*GetNanosecondSMPTEDisplayNormalizer(format)());
      EXPECT_EQ(n.GetFormat(), format);
      EXPECT_EQ(n.GetDataTypeKey(), 30);
   }
}

TEST(TimeCodeDisplayTest, NanosecondFilter)
{
   const IControlPointValueNormalizer& n = *GetNanosecondSMPTEDisplayNormalizer(7)();
   // An accepted character is appended to the entry and a refused one leaves it unchanged. A
   // second dot is refused, as are letters and empty input.
   const struct
   {
      const char* entry;
      const char* typed;
      bool handled;
      const char* after;
   } cases[] = {{"01:02", ".", true, "01:02."}, {"01:02.", ".", false, "01:02."},
                {"01", "x", false, "01"},       {"", ".", true, "."},
                {"1", ";", true, "1;"},         {"1", " ", true, "1 "},
                {"1", "7", true, "17"},         {"1", "", false, "1"}};
   for (const auto& c : cases)
   {
      SCOPED_TRACE((String(c.entry) + "+" + c.typed).Cstr());
      String entry = c.entry;
      const status_t ret = n.FilterInputCharacter(entry, c.typed);
      EXPECT_EQ(ret.IsOK(), c.handled);
      if (!c.handled)
      {
         EXPECT_EQ(ret, B_ERROR);
      }
      EXPECT_EQ(entry, c.after);
   }
}

TEST(TimeCodeDisplayTest, Archives)
{
   // MTC: both flags always written; an archive without them shows value and rate.
   const ConstControlPointValueNormalizerRef mtc = RoundTrip(*GetMTCDisplayNormalizer(false, true)());
   ASSERT_TRUE(mtc());
   const auto& m = static_cast<const MTCDisplayNormalizer&>(*mtc());
   EXPECT_FALSE(m.GetShowValue());
   EXPECT_TRUE(m.GetShowRate());
   EXPECT_EQ(m.GetDataTypeKey(), 40);
   // Starts with both flags false, so that finding them true afterwards shows that reading the
   // archive set them.
   MTCDisplayNormalizer bare(false, false);
   Message noFlags(MTC_DISPLAY_TYPE_CODE);
   ASSERT_TRUE(bare.SetFromArchive(noFlags).IsOK());
   EXPECT_TRUE(bare.GetShowValue() && bare.GetShowRate());
   // The key 40 belongs to the getter's instance; an object built directly has -1, and this
   // archive brings no other.
   EXPECT_EQ(bare.GetDataTypeKey(), -1);

   // Nanosecond display: "ssm_f" only for a format other than 7.
   EXPECT_FALSE(Has(Archive(*GetNanosecondSMPTEDisplayNormalizer(7)()), "ssm_f"));
   for (uint32 format = 0; format < NUM_SMPTE_FORMATS; format++)
   {
      const ConstControlPointValueNormalizerRef back = RoundTrip(*GetNanosecondSMPTEDisplayNormalizer(format)());
      ASSERT_TRUE(back());
      EXPECT_EQ(static_cast<const NanosecondSMPTEDisplayNormalizer&>(*back()).GetFormat(), format);
   }

   // A format from an archive that the time-code functions do not know is refused, not aborted on.
   for (const int32 bad : {9, -1, 31, INT32_MAX})
   {
      SCOPED_TRACE(bad);
      Message archive(NANOSECOND_SMPTE_DISPLAY_TYPE_CODE);
      ASSERT_TRUE(archive.AddInt32("ssm_f", bad).IsOK());
      // Starts at 3, neither the default 7 nor 0, so that a refused archive which still changed
      // the format would show.
      NanosecondSMPTEDisplayNormalizer n(3);
      EXPECT_EQ(n.SetFromArchive(archive), B_BAD_DATA);
      EXPECT_EQ(n.GetFormat(), 3u);
      EXPECT_EQ(GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(archive)(), nullptr);
   }
   NanosecondSMPTEDisplayNormalizer n(3);
   EXPECT_EQ(n.SetFromArchive(Message(MTC_DISPLAY_TYPE_CODE)), B_TYPE_MISMATCH);
   ASSERT_TRUE(n.SetFromArchive(Message(NANOSECOND_SMPTE_DISPLAY_TYPE_CODE)).IsOK());
   // The missing field resets the format to 7 instead of keeping the 3.
   EXPECT_EQ(n.GetFormat(), 7u);

   // The count display keeps only the base fields.
   const Message count = Archive(*GetMTCCountDisplayNormalizer()());
   EXPECT_EQ(count.what, MTC_COUNT_DISPLAY_TYPE_CODE);
   EXPECT_EQ(count.GetNumNames(), 1u);
}

TEST(TimeCodeDisplayTest, Checksums)
{
   // The checksum is the type code plus the data type key plus the settings; showing the value
   // adds 1. A change to this sum makes equal displays compare differently from stored
   // expectations.
   EXPECT_EQ(GetMTCDisplayNormalizer(true, false)()->CalculateChecksum(), MTC_DISPLAY_TYPE_CODE + 40 + 1);
   EXPECT_EQ(GetMTCCountDisplayNormalizer()()->CalculateChecksum(), MTC_COUNT_DISPLAY_TYPE_CODE + 69);
   EXPECT_EQ(GetNanosecondSMPTEDisplayNormalizer(4)()->CalculateChecksum(),
             NANOSECOND_SMPTE_DISPLAY_TYPE_CODE + 30 + 4);
}
