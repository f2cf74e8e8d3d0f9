// The formatted-text normalizer: kinds from formats, printing, parsing with quantum, offsets, scale and clamping,
// the check of formats restored from archives, and the number conversions it shares with the other normalizers.
#include <gtest/gtest.h>

#include "NormTestSupport.h"
#include "qorvcommon/norm/CheckedFormat.h"
#include "qorvcommon/norm/LinearFloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/NumberConversions.h"
#include "qorvcommon/norm/StringControlPointValueNormalizer.h"

using namespace norm_test;

namespace
{

using Str = StringControlPointValueNormalizer;

// Raw values run from 0 to 1 but are shown as percentages. The doubled percent sign in the format
// prints a single one.
Str Percent()
{
   Str n("%.2f%%", F(0.0f), F(1.0f));
   // The scale multiplies when printing and divides when parsing: 0.5 prints as 50.00%, and a
   // typed 50 reads as 0.5.
   n.SetScale(F(100.0f));
   return n;
}

} // namespace

TEST(StringNormalizerTest, TypeFromFormat)
{
   // The conversion letter and its length modifier decide the kind, while flags and precision do
   // not matter. A doubled percent sign is literal text, so in "%%d" the d is an ordinary letter
   // and the kind stays unset.
   const struct
   {
      const char* format;
      ValueType kind;
   } cases[] = {
       {"%+.01fdB", VALUE_TYPE_FLOAT}, {"%i", VALUE_TYPE_INT32},       {"%lli", VALUE_TYPE_INT64},
       {"%ld", VALUE_TYPE_INT32},      {"%s", VALUE_TYPE_STRING},      {"%.2f%%", VALUE_TYPE_FLOAT},
       {"", VALUE_TYPE_UNSET},         {"dB", VALUE_TYPE_UNSET},       {"%Lx", VALUE_TYPE_INT64},
       {"%%d", VALUE_TYPE_UNSET},      {"100%% %u", VALUE_TYPE_INT32}, {"%g", VALUE_TYPE_UNSET},
   };
   for (const auto& c : cases) EXPECT_EQ(Str::GetTypeFromFormat(c.format), c.kind) << c.format;
}

TEST(StringNormalizerTest, PrintsAndParses)
{
   const Str pct = Percent();
   EXPECT_STREQ(Norm(pct, F(0.5f)).GetValueString().Cstr(), "50.00%");
   EXPECT_EQ(Denorm(pct, S("50")), F(0.5f));
   EXPECT_EQ(Denorm(pct, S(" 150 ")), F(1.0f));                      // clamped
   EXPECT_EQ(pct.DenormalizeValue(S("-150"), Relative()), F(-1.0f)); // relative range [-1, 1]
   EXPECT_EQ(Norm(pct, I(1)), S(""));                                // another kind: the empty text

   Str steps("%i");
   // An integer quantum cuts down to a multiple instead of going to the nearest one: 13.7 gives
   // 10, although 15 is closer. Text without a leading number reads as 0.
   steps.SetQuantum(I(5));
   EXPECT_EQ(Denorm(steps, S("12")), I(10));
   EXPECT_EQ(Denorm(steps, S("13.7")), I(10));
   EXPECT_EQ(Denorm(steps, S("abc")), I(0));
   EXPECT_EQ(Norm(steps, F(3.5f)), S(""));
   EXPECT_STREQ(Norm(steps, I(-42)).GetValueString().Cstr(), "-42");

   Str level("%+.01fdB");
   // A float quantum goes to the nearest multiple: 1.3 / 0.5 = 2.6, which rounds to 3 and gives
   // 1.5.
   level.SetQuantum(F(0.5f));
   EXPECT_EQ(Denorm(level, S("1.3")), F(1.5f));
   EXPECT_EQ(Denorm(level, S("-1.2")), F(-1.0f));
   // The quantum is not applied when printing, or this would show a multiple of 0.5. The value
   // -3.25 lies exactly between two one-digit results, and the expected text ends in the even
   // digit.
   EXPECT_STREQ(Norm(level, F(-3.25f)).GetValueString().Cstr(), "-3.2dB");

   // Printing adds the offset of the mode in use and parsing subtracts it: 4 is shown as 5 in
   // absolute mode and as 104 in relative mode.
   Str offsets("%i");
   offsets.SetAbsoluteOffset(I(1));
   offsets.SetRelativeOffset(I(100));
   EXPECT_EQ(Norm(offsets, I(4)), S("5"));
   EXPECT_EQ(offsets.NormalizeValue(I(4), Relative()), S("104"));
   EXPECT_EQ(Denorm(offsets, S("5")), I(4));
   EXPECT_EQ(offsets.DenormalizeValue(S("104"), Relative()), I(4));

   // This number is 2 to the power 33, so a detour through int32 would lose it.
   EXPECT_EQ(Denorm(Str("%lli"), S("8589934592")), L(8589934592LL));
   EXPECT_EQ(Denorm(Str(), S("12")).GetValueType(), VALUE_TYPE_UNSET);
   EXPECT_EQ(Norm(Str(), ControlPointValue()), S(""));

   const LinearFloatControlPointValueNormalizer range(I(-10), I(10));
   // The limits are taken over from the other normalizer, here -10 to 10.
   const Str clamped("%i", range);
   EXPECT_EQ(Denorm(clamped, S("99")), I(10));
   EXPECT_EQ(Denorm(clamped, S("-99")), I(-10));
}

TEST(StringNormalizerTest, TypedNumbersSaturate)
{
   EXPECT_EQ(Denorm(Str("%i"), S("99999999999")), I(INT32_MAX));
   // This is -(2^32 + 1). Keeping just its low 32 bits would give -1, a believable but wrong
   // value.
   EXPECT_EQ(Denorm(Str("%i"), S("-4294967297")), I(INT32_MIN));
   EXPECT_EQ(Denorm(Str("%lli"), S("99999999999999999999999")), L(INT64_MAX));
   EXPECT_EQ(Denorm(Str("%lli"), S("--5")), L(5)); // each '-' flips the sign
   EXPECT_EQ(Denorm(Str("%f"), S("1e300")), F(3.40282347e38f));
   EXPECT_EQ(Denorm(Str("%f"), S("nan")), F(0.0f));
   // The exponent belongs to the number, 2.5 times 10, and reading stops at the unit.
   EXPECT_EQ(Denorm(Str("%f"), S("2.5e1dB")), F(25.0f));

   // Rounding gives 2147483648, one above the int32 range, so the limit must be applied to the
   // rounded value. Halves go away from zero, as -2.5 shows below.
   EXPECT_EQ(SaturatingRound<int32>(2147483647.6), INT32_MAX);
   EXPECT_EQ(SaturatingRound<int32>(-1e20), INT32_MIN);
   EXPECT_EQ(SaturatingRound<int64>(1e30), INT64_MAX);
   EXPECT_EQ(SaturatingRound<int32>(NAN), 0);
   EXPECT_EQ(SaturatingRound<int32>(-2.5), -3);
   // The magnitude of the lowest value does not fit the positive range, so a parser that collects
   // digits as a positive int32 and negates at the end would fail here.
   EXPECT_EQ(ParseLeadingInt32("  -2147483648x"), INT32_MIN);
   EXPECT_EQ(ParseLeadingInt64("-9223372036854775808"), INT64_MIN);
}

TEST(StringNormalizerTest, LongTextsPrintInFull)
{
   // At 300 characters the text is longer than the 255 that PrintValueWithCheckedFormat returns at
   // most in the last test, so strings must not be cut that way. A precision in the format still
   // shortens them.
   const String text(std::string(300, 'a').c_str());
   EXPECT_EQ(Norm(Str("%s"), MakeStringValue(text)).GetValueString(), text);
   EXPECT_EQ(Norm(Str("[%s]"), MakeStringValue(text)).GetValueString(), "[" + text + "]");
   EXPECT_EQ(Norm(Str("%.3s!"), S("abcdef")), S("abc!"));
}

TEST(StringNormalizerTest, ArchiveFields)
{
   Str free("%i");
   free.SetDataTypeKey(25);
   // Starts as true, so the check below cannot pass on an untouched variable.
   bool er = true;
   ASSERT_TRUE(Archive(free).FindBool("s_er", 0, er).IsOK());
   EXPECT_FALSE(er);
   ConstControlPointValueNormalizerRef back = RoundTrip(free);
   ASSERT_TRUE(back());
   EXPECT_FALSE(static_cast<const Str*>(back())->IsClamping());

   Str pct = Percent();
   pct.SetRelativeOffset(F(0.25f));
   pct.SetQuantum(F(0.001f));
   // The field is written when clamping is off and left out when it is on, so a reader must take
   // its absence as clamping.
   EXPECT_FALSE(Has(Archive(pct), "s_er"));
   back = RoundTrip(pct);
   ASSERT_TRUE(back());
   const Str* s = static_cast<const Str*>(back());
   EXPECT_TRUE(s->IsClamping());
   EXPECT_EQ(s->GetValueKind(), VALUE_TYPE_FLOAT);
   EXPECT_EQ(s->GetRelativeOffset(), F(0.25f));
   EXPECT_EQ(Norm(*s, F(0.5f)), S("50.00%"));
   EXPECT_FALSE(Has(Archive(Str()), "s_fs"));
}

TEST(StringNormalizerTest, FormatsFromArchivesAreChecked)
{
   // Only a format with exactly one conversion of its kind's C type may reach printf; anything else falls back to
   // the empty format, which prints nothing.
   const struct
   {
      const char* format;
      bool kept;
   } cases[] = {
       {"%+.01fdB", true}, {"%i", true},    {"%lli", true},   {"[%s]", true},     {"%ld", true},
       {"%08.3f%%", true}, {"%x", true},    {"%n", false},    {"%i%n", false},    {"%*d", false},
       {"%.*f", false},    {"%s%s", false}, {"%i %i", false}, {"%lf", false},     {"%Lf", false},
       {"%e dB", false},   {"%ls", false},  {"%1$d", false},  {"%99999d", false}, {"%.5000f", false},
       {"dB", false},      {"%", false},    {"%hhd", true},   {"%p", false},      {"%1024d", true},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.format);
      Message m(0x6E6F7270);
      (void)m.AddString("s_fs", c.format);
      Str n;
      ASSERT_TRUE(n.SetFromArchive(m).IsOK());
      EXPECT_EQ(n.GetFormat() == c.format, c.kept);
      // The sample follows the kind the normalizer settled on, so an accepted format really
      // prints. With an unset kind the sample is a string, and the result must still be of string
      // type.
      const ValueType kind = n.GetValueKind();
      const ControlPointValue sample = (kind == VALUE_TYPE_FLOAT)   ? F(1.5f)
                                       : (kind == VALUE_TYPE_INT32) ? I(7)
                                       : (kind == VALUE_TYPE_INT64) ? L(7)
                                                                    : S("x");
      const ControlPointValue printed = Norm(n, sample);
      EXPECT_EQ(printed.GetValueType(), VALUE_TYPE_STRING);
      EXPECT_TRUE(c.kept || (kind == VALUE_TYPE_UNSET));
   }

   // A format given in code is kept, but one that is not safe prints nothing.
   EXPECT_EQ(Norm(Str("%i%n"), I(3)), S(""));
   EXPECT_EQ(Norm(Str("%lf"), I(3)), S(""));
   String printed;
   EXPECT_EQ(PrintValueWithCheckedFormat("%d%%", I(9), printed), B_NO_ERROR);
   EXPECT_EQ(printed, "9%");
   EXPECT_EQ(PrintValueWithCheckedFormat("%d", F(9.0f), printed), B_BAD_ARGUMENT);
   // A refused value leaves the output as the previous call set it, so these checks depend on
   // their order.
   EXPECT_EQ(printed, "9%");
   // Success does not mean the full width was printed: the format is accepted and the text is then
   // shortened.
   EXPECT_EQ(PrintValueWithCheckedFormat("%1000d", I(1), printed), B_NO_ERROR);
   EXPECT_EQ(printed.Length(), 255u); // cut to the buffer
}
