// The decibels display with its minus infinity and range clamp, and the pan and crossfade display with its input
// filter.
#include <gtest/gtest.h>

#include "NormTestSupport.h"
#include "qorvcommon/norm/CoreDisplayNormalizers.h"
#include "qorvcommon/norm/DecibelsDisplayNormalizer.h"
#include "qorvcommon/norm/PanDisplayNormalizer.h"

using namespace norm_test;

namespace
{

// Callers get a plain reference that owns nothing, so this helper relies on the getter keeping its
// instance alive. The cast is unchecked, which is why the getter must go on returning exactly this
// class.
const DecibelsDisplayNormalizer& Decibels()
{
   return static_cast<const DecibelsDisplayNormalizer&>(*GetDecibelsDisplayNormalizer(1, "dB")());
}

} // namespace

TEST(DecibelsPanDisplayTest, DecibelsShow)
{
   // Flag value 2 turns on the infinity text: -95 and the boundary -90 itself print as minus
   // infinity with it, while -95 without it prints as a plain number. 3.25 lies exactly halfway
   // between two one-decimal texts and is expected as +3.2, the even digit.
   const struct
   {
      float32 db;
      uint32 flags;
      const char* text;
   } cases[] = {
       {-95.0f, 2, "-\xE2\x88\x9E"}, {-95.0f, 0, "-95.0dB"}, {-90.0f, 2, "-\xE2\x88\x9E"},
       {-89.9f, 2, "-89.9dB"},       {3.25f, 0, "+3.2dB"},   {0.0f, 3, "+0.0dB"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Decibels().NormalizeValue(F(c.db), Flags(c.flags)), S(c.text));
   }
   // The length counts bytes, not characters: one for the minus and three for the UTF-8 form of
   // the infinity sign.
   EXPECT_EQ(DecibelsDisplayNormalizer::GetInfinityString().Length(), 4u);
   EXPECT_EQ(memcmp(DecibelsDisplayNormalizer::GetInfinityString().Cstr(), "\x2D\xE2\x88\x9E", 4), 0);
   // A value of the wrong type gives an empty string here, unlike the pan display below, which
   // returns an unset value.
   EXPECT_EQ(Norm(Decibels(), S("3")), S(""));
   // A null suffix is allowed and prints nothing; with no decimals the plus or minus sign still
   // appears.
   EXPECT_EQ(Norm(*GetDecibelsDisplayNormalizer(0, nullptr)(), F(-6.4f)), S("-6"));
   EXPECT_EQ(Norm(*GetDecibelsDisplayNormalizer(2, " dBFS")(), F(1.0f)), S("+1.00 dBFS"));
}

TEST(DecibelsPanDisplayTest, DecibelsParseWithSignRuleAndClamp)
{
   // With flags 0 an unsigned number is an attenuation, so "12" is -12, while "+12" is cut to the
   // maximum 10. Flag value 1 keeps the typed sign and widens the range to its full span either
   // way: 10 - (-90) = 100, so "-150" becomes -100. The infinity text gives -90 under both flags.
   // Unreadable text and "nan" give 0, and numbers too large for a float end at the maximum.
   const struct
   {
      const char* text;
      uint32 flags;
      float32 db;
   } cases[] = {
       {"-\xE2\x88\x9E", 0, -90.0f},
       {"-\xE2\x88\x9E", 1, -90.0f},
       {"-200", 0, -90.0f},
       {"12", 0, -12.0f},
       {"+12", 0, 10.0f},
       {"+3.5", 0, 3.5f},
       {"-6", 0, -6.0f},
       {"0", 0, 0.0f},
       {"x", 0, 0.0f},
       {"+50", 1, 50.0f},
       {"-150", 1, -100.0f},
       {"12", 1, 12.0f},
       {"+1e300", 0, 10.0f},
       {"nan", 0, 0.0f},
       {"+inf", 0, 10.0f},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Decibels().DenormalizeValue(S(c.text), Flags(c.flags)), F(c.db));
   }
   // Empty text is kept apart from unreadable text: it yields an unset value, where "x" above
   // yields 0.
   EXPECT_EQ(Denorm(Decibels(), S("")).GetValueType(), VALUE_TYPE_UNSET);
   // The upper limit belongs to each instance: "+30" stops at 20 for the matrix, passes whole for
   // the make-up gain, and "+3" stops at 0 for the meter.
   EXPECT_EQ(Denorm(*GetMatrixDecibelsDisplayNormalizer(1, "dB")(), S("+30")), F(20.0f));
   EXPECT_EQ(Denorm(*GetMakeupGainDisplayNormalizer()(), S("+30")), F(30.0f));
   EXPECT_EQ(Denorm(*GetMeterLevelsDisplayNormalizer()(), S("+3")), F(0.0f));
}

TEST(DecibelsPanDisplayTest, DecibelsEnumerateAndArchive)
{
   Queue<ControlPointValue> q;
   // The count cuts the list from its loud end, so three items reach down to -10. Asking for 100
   // gives the whole list of 11, and asking for 0 succeeds with nothing added.
   ASSERT_TRUE(Decibels().EnumerateDenormalizedValueSequence(3, q).IsOK());
   ASSERT_EQ(q.GetNumItems(), 3u);
   EXPECT_EQ(q[2], F(-10.0f));
   q.Clear();
   ASSERT_TRUE(Decibels().EnumerateDenormalizedValueSequence(100, q).IsOK());
   ASSERT_EQ(q.GetNumItems(), 11u);
   EXPECT_EQ(q[10], F(-90.0f));
   q.Clear();
   ASSERT_TRUE(Decibels().EnumerateDenormalizedValueSequence(0, q).IsOK());
   EXPECT_EQ(q.GetNumItems(), 0u);

   // No field is written for this pair of values, so code reading an archive has to supply them
   // itself when the fields are absent.
   const DecibelsDisplayNormalizer bare(String(), 10.0f);
   EXPECT_EQ(Archive(bare).GetNumNames(), 0u);
   const ConstControlPointValueNormalizerRef back = RoundTrip(*GetMatrixDecibelsDisplayNormalizer(1, "dB")());
   ASSERT_TRUE(back());
   const auto& d = static_cast<const DecibelsDisplayNormalizer&>(*back());
   // The decimals and the suffix are stored as one finished printf format, so this string is what
   // has to survive the round trip.
   EXPECT_EQ(d.GetFormat(), "%+.01fdB");
   EXPECT_EQ(d.GetMaximum(), 20.0f);
}

// A format from an archive reaches printf only when it is one floating-point conversion; a caller's suffix is
// printed literally.
TEST(DecibelsPanDisplayTest, FormatsAreChecked)
{
   // Each entry would misuse the single double that is passed: %s and %ls read a pointer, %n
   // writes through one, %i expects an int, and %f%f and %*f need further arguments. The huge
   // width would flood the output, and a lone % at the end is no complete conversion.
   for (const char* format : {"%s", "%n%f", "%f%f", "%*f", "%i", "%99999f", "%+.01f%", "%ls"})
   {
      SCOPED_TRACE(format);
      Message archive(DECIBELS_DISPLAY_TYPE_CODE);
      ASSERT_TRUE(archive.AddString("dd_fmt", format).IsOK());
      const ConstControlPointValueNormalizerRef n =
          GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(archive);
      // A refused format does not fail the build of the object; it leaves the format empty, and
      // every number then shows as empty text.
      ASSERT_TRUE(n());
      EXPECT_EQ(static_cast<const DecibelsDisplayNormalizer&>(*n()).GetFormat(), "");
      EXPECT_EQ(Norm(*n(), F(3.0f)), S(""));
   }
   // %% takes no argument, so it may stand beside the one conversion and prints as a single
   // percent sign.
   Message good(DECIBELS_DISPLAY_TYPE_CODE);
   ASSERT_TRUE(good.AddString("dd_fmt", "%.2f dB %%").IsOK());
   const ConstControlPointValueNormalizerRef n =
       GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(good);
   ASSERT_TRUE(n());
   EXPECT_EQ(Norm(*n(), F(3.0f)), S("3.00 dB %"));

   EXPECT_EQ(Norm(*GetDecibelsDisplayNormalizer(1, "%s%n")(), F(3.0f)), S("+3.0%s%n"));
   EXPECT_EQ(Norm(*GetDecibelsDisplayNormalizer(1, "%")(), F(-1.0f)), S("-1.0%"));
   EXPECT_EQ(Norm(*GetDecibelsDisplayNormalizer(5000, "dB")(), F(1.0f)), S("")); // past the widest precision
}

TEST(DecibelsPanDisplayTest, PanAndCrossfadeShow)
{
   const IControlPointValueNormalizer& pan = *GetPanDisplayNormalizer()();
   const IControlPointValueNormalizer& xfade = *GetCrossfadeDisplayNormalizer()();
   // Values are scaled by 100 and rounded before the letter is chosen: 0.004 rounds to 0 and shows
   // C, while -0.006 rounds to -1 and shows L1. Showing does not clamp to 100, but it does stop at
   // the int32 limits, and the left side must print the magnitude of the smallest int32, which has
   // no positive int32 counterpart.
   const struct
   {
      const IControlPointValueNormalizer* n;
      float32 value;
      const char* text;
   } cases[] = {{&pan, -0.5f, "L50"},   {&pan, 0.25f, "R25"},         {&pan, 0.0f, "C"},
                {&pan, -1.0f, "L100"},  {&pan, 1.5f, "R150"},         {&pan, 0.004f, "C"},
                {&pan, -0.006f, "L1"},  {&pan, 1e30f, "R2147483647"}, {&pan, -1e30f, "L2147483648"},
                {&xfade, -0.3f, "A30"}, {&xfade, 0.3f, "B30"},        {&xfade, 0.0f, "C"}};
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Norm(*c.n, F(c.value)), S(c.text));
   }
   EXPECT_EQ(Norm(pan, I(1)).GetValueType(), VALUE_TYPE_UNSET);
}

TEST(DecibelsPanDisplayTest, PanAndCrossfadeParse)
{
   const IControlPointValueNormalizer& pan = *GetPanDisplayNormalizer()();
   const IControlPointValueNormalizer& xfade = *GetCrossfadeDisplayNormalizer()();
   // A bare number means left, so "25" is -0.25 and a plus sign is needed for right. Flags 0
   // limits the result to -1 .. 1; flag value 1 widens that to the span of 2, so "R300" gives 2.0.
   // The crossfade does not know the letter R, so "r30" falls back to its left side.
   const struct
   {
      const IControlPointValueNormalizer* n;
      const char* text;
      uint32 flags;
      float32 value;
   } cases[] = {{&pan, "r25", 0, 0.25f},  {&pan, "+25", 0, 0.25f},  {&pan, "L150", 0, -1.0f},  {&pan, "C", 0, -0.0f},
                {&pan, "25", 0, -0.25f},  {&pan, "L150", 1, -1.5f}, {&pan, " R 10 ", 0, 0.1f}, {&pan, "R300", 1, 2.0f},
                {&xfade, "B30", 0, 0.3f}, {&xfade, "30", 0, -0.3f}, {&xfade, "r30", 0, -0.3f}};
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(c.n->DenormalizeValue(S(c.text), Flags(c.flags)), F(c.value));
   }
   EXPECT_EQ(Denorm(pan, S("  ")).GetValueType(), VALUE_TYPE_UNSET);
}

TEST(DecibelsPanDisplayTest, PanFilter)
{
   const IControlPointValueNormalizer& pan = *GetPanDisplayNormalizer()();
   // The filter edits the entry in place, and an OK status means the key was dealt with. A first
   // digit gets the left letter, a side key swaps the letter but keeps the digits, and "c"
   // replaces everything. "L5" with "." is handled without change, so the point is swallowed. A
   // refused key must leave the entry as it was. In "L0" the zero is dropped when the side
   // changes.
   const struct
   {
      const char* entry;
      const char* typed;
      bool handled;
      const char* after;
   } cases[] = {
       {"", "7", true, "L7"},   {"L7", "+", true, "R7"},   {"R7", "c", true, "C"},  {"R25", "-", true, "L25"},
       {"C", "R", true, "R"},   {"C", "5", true, "L5"},    {"cC", "5", true, "L5"}, {"L5", "5", false, "L5"},
       {"L5", ".", true, "L5"}, {"R25", "l", true, "L25"}, {"", "x", false, ""},    {"C", "x", false, "C"},
       {"C", "", false, "C"},   {"L0", "R", true, "R"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE((String(c.entry) + " + " + c.typed).Cstr());
      String entry = c.entry;
      const status_t ret = pan.FilterInputCharacter(entry, c.typed);
      EXPECT_EQ(ret.IsOK(), c.handled);
      EXPECT_EQ(entry, c.after);
   }
   String entry = "A3";
   EXPECT_TRUE(GetCrossfadeDisplayNormalizer()()->FilterInputCharacter(entry, "b").IsOK());
   EXPECT_EQ(entry, "B3");
}

TEST(DecibelsPanDisplayTest, PanEnumerateAndArchive)
{
   Queue<ControlPointValue> q;
   // The requested count of 2 is not applied here: all nine positions from -1 to 1 are expected.
   ASSERT_TRUE(GetPanDisplayNormalizer()()->EnumerateDenormalizedValueSequence(2, q).IsOK());
   ASSERT_EQ(q.GetNumItems(), 9u);
   EXPECT_EQ(q[0], F(-1.0f));
   EXPECT_EQ(q[8], F(1.0f));

   EXPECT_FALSE(Has(Archive(*GetCrossfadeDisplayNormalizer()()), "pd_p"));
   // The target starts in pan form on purpose. The crossfade archive has no "pd_p" field, so
   // loading must reset the form and both letters rather than keep what was there.
   PanDisplayNormalizer n(true);
   ASSERT_TRUE(n.SetFromArchive(Archive(*GetCrossfadeDisplayNormalizer()())).IsOK());
   EXPECT_FALSE(n.IsPanForm());
   EXPECT_EQ(n.GetLeftLetter(), "A");
   EXPECT_EQ(n.GetRightLetter(), "B");
   EXPECT_EQ(Norm(n, F(0.5f)), S("B50"));
   const ConstControlPointValueNormalizerRef back = RoundTrip(*GetPanDisplayNormalizer()());
   ASSERT_TRUE(back());
   EXPECT_EQ(Norm(*back(), F(-0.5f)), S("L50"));
   EXPECT_EQ(GetPanDisplayNormalizer()()->CalculateChecksum(), PAN_DISPLAY_TYPE_CODE - 1 + 1);
}
