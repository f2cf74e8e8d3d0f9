// The sample-rate, clock-source and cue-entry displays, and the ER-delay, EQ-gain, wait/fade and time-of-day
// displays: their texts both ways, filters, value sequences and archives.
#include <gtest/gtest.h>

#include <vector>

#include "NormTestSupport.h"
#include "qorvcommon/norm/CoreDisplayNormalizers.h"
#include "qorvcommon/norm/SampleRateDisplayNormalizers.h"
#include "qorvcommon/norm/UnitDisplayNormalizers.h"

using namespace norm_test;

namespace
{

// One keystroke: the entry before it, the typed text, whether the filter handles it, and the entry
// expected afterwards.
struct FilterCase
{
   const char* entry;
   const char* typed;
   bool handled;
   const char* after;
};

// A key that is not handled must return exactly B_ERROR, not just some failure. The entry is
// compared in both cases, so a refusal that still edits the text is caught.
void CheckFilter(const IControlPointValueNormalizer& n, const FilterCase& c)
{
   SCOPED_TRACE((String(c.entry) + " + " + c.typed).Cstr());
   String entry = c.entry;
   const status_t ret = n.FilterInputCharacter(entry, c.typed);
   EXPECT_EQ(ret.IsOK(), c.handled);
   if (!c.handled)
   {
      EXPECT_EQ(ret, B_ERROR);
   }
   EXPECT_EQ(entry, c.after);
}

// Fills the queue with alreadyHeld placeholders before the call and takes them off again, so only
// the new values are returned. This shows whether maxCount limits the whole queue: a maximum of 5
// with 3 already held leaves room for 2.
Queue<ControlPointValue> Enumerate(const IControlPointValueNormalizer& n, uint32 maxCount, uint32 alreadyHeld = 0)
{
   Queue<ControlPointValue> q;
   for (uint32 i = 0; i < alreadyHeld; i++) (void)q.AddTail(I(-1));
   EXPECT_TRUE(n.EnumerateDenormalizedValueSequence(maxCount, q).IsOK());
   // Removing from the head relies on new values being appended at the tail.
   for (uint32 i = 0; i < alreadyHeld; i++) (void)q.RemoveHead();
   return q;
}

// Copies the queue into a vector so that one comparison covers length, order and values.
std::vector<ControlPointValue> Items(const Queue<ControlPointValue>& q)
{
   std::vector<ControlPointValue> ret;
   for (uint32 i = 0; i < q.GetNumItems(); i++) ret.push_back(q[i]);
   return ret;
}

} // namespace

TEST(SettingUnitDisplayTest, SampleRates)
{
   const IControlPointValueNormalizer& setting = *GetSampleRateDisplayNormalizer(false)();
   const IControlPointValueNormalizer& meter = *GetSampleRateDisplayNormalizer(true)();
   // The setting rounds to whole kHz, so 44100 shows as 44 kHz and INT32_MAX as 2147484 kHz. The
   // meter shows two decimals and no unit. For the setting, a negative rate or a float gives an
   // empty text.
   const struct
   {
      const IControlPointValueNormalizer* n;
      ControlPointValue rate;
      const char* text;
   } shown[] = {{&setting, I(0), "0 kHz"},      {&setting, I(-1), ""},         {&setting, I(44100), "44 kHz"},
                {&setting, I(96000), "96 kHz"}, {&setting, F(1.0f), ""},       {&meter, I(88200), "88.20"},
                {&meter, I(44100), "44.10"},    {&meter, I(192000), "192.00"}, {&setting, I(INT32_MAX), "2147484 kHz"}};
   for (const auto& c : shown)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Norm(*c.n, c.rate), S(c.text));
   }

   // The setting snaps to the nearest of 48000, 64000, 96000 and 192000, and a tie goes to the
   // lower rate: 56 is 8 away from both 48 and 64 and gives 48000. The meter keeps the typed rate
   // to the Hz, so 44.0123 gives 44012, and saturates at the int32 limits: 3000000 kHz would be
   // 3000000000 Hz.
   const struct
   {
      const IControlPointValueNormalizer* n;
      const char* text;
      int32 rate;
   } parsed[] = {{&setting, "50", 48000},
                 {&setting, "56", 48000},
                 {&setting, "80", 64000},
                 {&setting, "44.1", 48000},
                 {&setting, "100", 96000},
                 {&setting, "150", 192000},
                 {&setting, "999999999999", 192000},
                 {&setting, "-99999999999", 48000},
                 {&meter, "88.2", 88200},
                 {&meter, "48", 48000},
                 {&meter, "44.10", 44100},
                 {&meter, "44.0123", 44012},
                 {&meter, "44.", 44000},
                 {&meter, "3000000", INT32_MAX},
                 {&meter, "-3000000", INT32_MIN},
                 {&meter, "99999999999999999999.999", INT32_MAX}};
   for (const auto& c : parsed)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Denorm(*c.n, S(c.text)), I(c.rate));
   }
   EXPECT_EQ(Denorm(setting, S("")).GetValueType(), VALUE_TYPE_UNSET);
   // 150000 is 54000 above 96000 but only 42000 below 192000. For INT32_MIN the distance to 48000
   // does not fit in an int32, so it needs wider arithmetic.
   EXPECT_EQ(GetClosestSupportedAESTransmitValue(150000), 192000);
   EXPECT_EQ(GetClosestSupportedAESTransmitValue(INT32_MIN), 48000);

   // The meter takes one decimal point and refuses a second. Digits are not handled by this
   // filter. The setting, with whole kHz only, does not handle a point either.
   for (const FilterCase& c :
        {FilterCase{"44", ".", true, "44."}, FilterCase{"44.", ".", false, "44."}, FilterCase{"44", "1", false, "44"}})
      CheckFilter(meter, c);
   CheckFilter(setting, {"44", ".", false, "44"});

   // The 3 values already held count toward the maximum of 5, so only the first two rates are
   // added.
   EXPECT_EQ(Items(Enumerate(setting, 5, 3)), (std::vector<ControlPointValue>{I(48000), I(64000)}));
   EXPECT_EQ(Enumerate(meter, 100).GetNumItems(), 4u);
   EXPECT_EQ(setting.GetDataTypeKey(), 73);
}

TEST(SettingUnitDisplayTest, ClockSources)
{
   const IControlPointValueNormalizer& n = *GetAESClockSourceDisplayNormalizer()();
   EXPECT_EQ(n.GetDataTypeKey(), 40);
   // Codes 0 to 11 are the input pairs, shown counting from 1, so code 11 is pair 12. Codes 12 and
   // 13 are the internal and external sources.
   const struct
   {
      int32 code;
      const char* text;
   } shown[] = {{0, "AES Input Pair 1"}, {11, "AES Input Pair 12"}, {12, "Internal 96kHz"}, {13, "External (local)"}};
   for (const auto& c : shown)
   {
      EXPECT_EQ(Norm(n, I(c.code)), S(c.text));
      EXPECT_EQ(Denorm(n, S(c.text)), I(c.code)); // each name reads back
   }
   // A code outside 0..13 or a value that is not an int32 gives the empty value, not an empty
   // text.
   for (const ControlPointValue& v : {I(14), I(-1), F(1.0f)}) EXPECT_EQ(Norm(n, v).GetValueType(), VALUE_TYPE_UNSET);

   // A typed number is a pair number from 1 to 12, so "12" gives code 11, and "0" and "13" match
   // nothing. "96" is the exception and picks the internal clock. Words match by their beginning
   // and in either case.
   const struct
   {
      const char* text;
      int32 code; // -1: the empty value
   } parsed[] = {{"ext", 13},      {"e", 13},
                 {"int", 12},      {"i", 12},
                 {"12", 11},       {"13", -1},
                 {"0", -1},        {"96", 12},
                 {"internal", 12}, {"INTERNAL", 12},
                 {"external", 13}, {"xyz", -1},
                 {"  ", -1},       {"AES Input Pair 3", 2}};
   for (const auto& c : parsed)
   {
      SCOPED_TRACE(c.text);
      const ControlPointValue v = Denorm(n, S(c.text));
      // -1 can mark the empty value because valid codes start at 0.
      if (c.code < 0)
      {
         EXPECT_EQ(v.GetValueType(), VALUE_TYPE_UNSET);
      }
      else
      {
         EXPECT_EQ(v, I(c.code));
      }
   }
   const Queue<ControlPointValue> all = Enumerate(n, 100);
   // Twelve pairs plus the internal and external sources, with the external one last.
   ASSERT_EQ(all.GetNumItems(), 14u);
   EXPECT_EQ(all[13], I(13));
   EXPECT_EQ(Enumerate(n, 5, 3).GetNumItems(), 2u);
}

// An entry packs two 16-bit numbers into an int32, the first in the high half: (3 << 16) | 5 is
// 196613 and shows as "3,5". A low half of 0xFFFF shows as -1, and an int32 with every bit set is
// "Unset".
TEST(SettingUnitDisplayTest, CueEntries)
{
   const IControlPointValueNormalizer& n = *GetCueListEntryIDChordDisplayNormalizer()();
   EXPECT_EQ(n.GetDataTypeKey(), 75);
   EXPECT_EQ(Norm(n, I(-1)), S("Unset"));
   EXPECT_EQ(Norm(n, I((3 << 16) | 5)), S("3,5"));
   EXPECT_EQ(Norm(n, I((3 << 16) | 0xFFFF)), S("3,-1"));
   EXPECT_EQ(Norm(n, L(5)).GetValueType(), VALUE_TYPE_UNSET);

   // Both numbers are needed, and anything unusable gives -1. 40000 is above 32767 and is refused,
   // but 65539 is 65536 + 3 and counts as 3. The sign in "-2,3" is not kept.
   const struct
   {
      const char* text;
      int32 value;
   } parsed[] = {{"3,5", 196613},
                 {"7 , 9", (7 << 16) + 9},
                 {"-2,3", (2 << 16) + 3},
                 {"Unset", -1},
                 {"3", -1},
                 {"40000,1", -1},
                 {"1,40000", -1},
                 {"65539,2", (3 << 16) + 2},
                 {"99999999999999999999999,1", -1},
                 {"32767,32767", (32767 << 16) | 32767}};
   for (const auto& c : parsed)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Denorm(n, S(c.text)), I(c.value));
   }
   // Blank text gives the empty value, which is not the same as the -1 that bad text gives.
   EXPECT_EQ(Denorm(n, S(" ")).GetValueType(), VALUE_TYPE_UNSET);
}

TEST(SettingUnitDisplayTest, ERDelayAndEQGain)
{
   const IControlPointValueNormalizer& er = *GetPRAXERDelayDisplayNormalizer()();
   // Nanoseconds are shown as milliseconds with five decimals. The value must be an int64; the
   // same number as an int32 gives an empty text.
   EXPECT_EQ(Norm(er, L(1500000)), S("1.50000"));
   EXPECT_EQ(Norm(er, I(1500000)), S(""));
   // The range is 0 to 682.65625 ms, or 682656250 ns. Huge doubles such as 1e300 must be limited
   // before the conversion to int64, which could not hold them.
   const struct
   {
      const char* text;
      int64 ns;
   } erParsed[] = {{"700", 682656250}, {"-1", 0}, {"1.5", 1500000}, {"1e300", 682656250}, {"-1e300", 0}, {"x", 0}};
   for (const auto& c : erParsed)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Denorm(er, S(c.text)), L(c.ns));
   }
   // A relative value is a change and may be negative, so the lower limit becomes the negated
   // upper one instead of 0.
   EXPECT_EQ(er.DenormalizeValue(S("-1e300"), Relative()), L(-682656250));
   EXPECT_EQ(Denorm(er, S("")).GetValueType(), VALUE_TYPE_UNSET);
   for (const FilterCase& c :
        {FilterCase{"12", ".", true, "12."}, FilterCase{"1.2", ".", false, "1.2"}, FilterCase{"12", "3", false, "12"}})
      CheckFilter(er, c);

   const IControlPointValueNormalizer& parametric = *GetEQGainDisplayNormalizer(false)();
   const IControlPointValueNormalizer& trough = *GetEQGainDisplayNormalizer(true)();
   EXPECT_EQ(parametric.TypeCode(), NormalizerTypeCode(11));
   EXPECT_EQ(trough.TypeCode(), NormalizerTypeCode(54));
   EXPECT_EQ(Norm(parametric, F(3.5f)), S("+3.5"));
   EXPECT_EQ(Norm(trough, F(-12.0f)), S("-12.0"));
   EXPECT_EQ(Norm(trough, I(1)), S(""));
   // A gain typed without a sign is taken as a cut, so "6" means -6 and a boost needs "+6". The
   // limits are 18 dB for the parametric display and 15 dB for the trough.
   const struct
   {
      const IControlPointValueNormalizer* n;
      const char* text;
      float32 db;
   } gains[] = {{&parametric, "6", -6.0f}, {&parametric, "+6", 6.0f}, {&parametric, "+20", 18.0f},
                {&trough, "+20", 15.0f},   {&trough, "-20", -15.0f},  {&parametric, "-20", -18.0f}};
   for (const auto& c : gains)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Denorm(*c.n, S(c.text)), F(c.db));
   }
   // For a relative change an unsigned number stays positive, and the limit is 36 dB, the full
   // distance from -18 to +18.
   EXPECT_EQ(parametric.DenormalizeValue(S("20"), Relative()), F(20.0f));
   EXPECT_EQ(parametric.DenormalizeValue(S("40"), Relative()), F(36.0f));
   // The gain list comes back whole, in steps of 5 dB, even with a maximum of 1, unlike the sample
   // rates.
   EXPECT_EQ(Items(Enumerate(trough, 1)),
             (std::vector<ControlPointValue>{F(-15), F(-10), F(-5), F(0), F(5), F(10), F(15)}));
}

TEST(SettingUnitDisplayTest, WaitFade)
{
   const IControlPointValueNormalizer& full = *GetWaitFadeDisplayNormalizer(false)();
   const IControlPointValueNormalizer& abbreviated = *GetWaitFadeDisplayNormalizer(true)();
   // Hundredths of a second are cut off, not rounded, so 9999 ms is 9.99 and 12345 ms is 12.34.
   // The short form drops the decimals from 10000 ms upwards.
   const struct
   {
      int32 ms;
      const char* fullText;
      const char* abbreviatedText;
   } shown[] = {{1500, "1.50", "1.50"},
                {12345, "12.34", "12"},
                {9999, "9.99", "9.99"},
                {10000, "10.00", "10"},
                {0, "0.00", "0.00"}};
   for (const auto& c : shown)
   {
      EXPECT_EQ(Norm(full, I(c.ms)), S(c.fullText));
      EXPECT_EQ(Norm(abbreviated, I(c.ms)), S(c.abbreviatedText));
   }
   // A float counts as 0 ms here, where other displays give an empty text.
   EXPECT_EQ(Norm(full, F(2.0f)), S("0.00"));

   // Text is in seconds and is limited to 0..999.99, or 999990 ms. "nan" needs its own case
   // because it compares false with both limits; it has to give 0.
   const struct
   {
      const char* text;
      int32 ms;
   } parsed[] = {{"2.5", 2500},    {"1000", 999990},  {"-3", 0},     {"", 0},
                 {"12.34", 12340}, {"1e300", 999990}, {"-1e300", 0}, {"nan", 0}};
   for (const auto& c : parsed)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Denorm(full, S(c.text)), I(c.ms));
   }
   // As with the ER delay, a relative change may go down as far as the negated upper limit.
   EXPECT_EQ(full.DenormalizeValue(S("-1e300"), Relative()), I(-999990));
   EXPECT_EQ(Items(Enumerate(full, 3)), (std::vector<ControlPointValue>{I(0), I(10), I(50)}));
   EXPECT_EQ(Enumerate(full, 100).GetNumItems(), 8u);
   CheckFilter(full, {"2", ".", true, "2."});
   CheckFilter(full, {"2.", ".", false, "2."});
}

TEST(SettingUnitDisplayTest, TimeOfDay)
{
   const IControlPointValueNormalizer& full = *GetTimeCodeMillisecondsNormalizer(false)();
   const IControlPointValueNormalizer& brief = *GetTimeCodeMillisecondsNormalizer(true)();
   // The full form shows hours, minutes and seconds each time. The brief form leaves out hours,
   // then minutes, while they are zero, but keeps the seconds, so 500 ms is "0.500". 3723004 is
   // 3600000 + 120000 + 3000 + 4, or 1:02:03.004.
   const struct
   {
      int32 ms;
      const char* fullText;
      const char* briefText;
   } shown[] = {{3723004, "1:02:03.004", "1:02:03.004"}, {65000, "0:01:05.000", "1:05.000"},
                {500, "0:00:00.500", "0.500"},           {0, "0:00:00.000", "0.000"},
                {600000, "0:10:00.000", "10:00.000"},    {36000000, "10:00:00.000", "10:00:00.000"},
                {1000, "0:00:01.000", "1.000"}};
   for (const auto& c : shown)
   {
      SCOPED_TRACE(c.fullText);
      EXPECT_EQ(Norm(full, I(c.ms)), S(c.fullText));
      EXPECT_EQ(Norm(brief, I(c.ms)), S(c.briefText));
      // Whatever form is shown reads back as the value shown.
      EXPECT_EQ(Denorm(full, S(c.briefText)), I(c.ms));
      // Both displays must parse both forms, so each one is given the text of the other.
      EXPECT_EQ(Denorm(brief, S(c.fullText)), I(c.ms));
   }

   // With fewer than three fields the last one is the seconds: "1:05" is 65 seconds. A fourth
   // field is milliseconds. Minutes wrap at 60, so 99 becomes 39, and hours wrap at 596, so 597
   // becomes 1; 597 hours in milliseconds would overflow an int32. The huge hour count saturates
   // at the int64 maximum, whose remainder by 596 is 199.
   const struct
   {
      const char* text;
      int32 ms;
   } parsed[] = {{"0:00:01.500", 1500},
                 {"1:99:00", 3600000 + 39 * 60000},
                 {"1:05", 65000},
                 {"5", 5000},
                 {"1:2:3:4", 3723004},
                 {"597:00:00", 3600000},
                 {"-1:00:00", -3600000},
                 {"99999999999999999999:0:0", 199 * 3600000}, // saturated, then modulo 596
                 {"", 0}};
   for (const auto& c : parsed)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Denorm(full, S(c.text)), I(c.ms));
   }

   // The flag is archived only when set, so the round trip uses the brief form to show that it is
   // restored.
   EXPECT_FALSE(Has(Archive(full), "tcm_oz"));
   const ConstControlPointValueNormalizerRef back = RoundTrip(brief);
   ASSERT_TRUE(back());
   EXPECT_TRUE(static_cast<const TimeCodeMillisecondsDisplayNormalizer&>(*back()).GetOmitLeadingZeroes());
   // The flag adds 1 to the checksum, so the two forms can be told apart by it.
   EXPECT_EQ(brief.CalculateChecksum(), full.CalculateChecksum() + 1);
}
