// The numeric unit displays: N-digit floats, megabytes, preamp gains, analog scales and UDP output rates.
#include <gtest/gtest.h>

#include <cstring>

#include "NormTestSupport.h"
#include "qorvcommon/norm/CoreDisplayNormalizers.h"
#include "qorvcommon/norm/NumericDisplayNormalizers.h"

using namespace norm_test;

TEST(NumericDisplayTest, NDigitFloats)
{
   // Only floats are formatted; the int32 3 shows as the fallback -1. With 0 digits the value is
   // rounded, so 7.8 becomes 8.
   const struct
   {
      uint32 digits;
      ControlPointValue v;
      const char* text;
   } cases[] = {{2, F(3.14159f), "3.14"},
                {2, I(3), "-1.00"},
                {0, F(7.8f), "8"},
                {3, F(-0.5f), "-0.500"},
                {2000, F(1.0f), ""}}; // more digits than a checked format allows
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Norm(*GetNDigitFloatDisplayNormalizer(c.digits)(), c.v), S(c.text));
   }
   const auto& three = static_cast<const NDigitFloatDisplayNormalizer&>(*GetNDigitFloatDisplayNormalizer(3)());
   EXPECT_EQ(three.GetFormat(), "%.03f");
   // The display is one-way: reading text back gives the empty value.
   EXPECT_EQ(Denorm(three, S("1.5")).GetValueType(), VALUE_TYPE_UNSET);

   // A digit count of 0 is the default and stays out of the archive, so the round trip uses 3
   // digits to prove that the field is stored and read.
   EXPECT_FALSE(Has(Archive(*GetNDigitFloatDisplayNormalizer(0)()), "nd_n"));
   const ConstControlPointValueNormalizerRef back = RoundTrip(three);
   ASSERT_TRUE(back());
   EXPECT_EQ(static_cast<const NDigitFloatDisplayNormalizer&>(*back()).GetFormat(), "%.03f");
}

TEST(NumericDisplayTest, Megabytes)
{
   const IControlPointValueNormalizer& n = *GetMegabytesDisplayNormalizer()();
   // A megabyte is 1048576 bytes, and tenths are cut off, not rounded: 1048575 bytes is 0.99999 MB
   // and shows as 0.9MB. INT32_MIN is included because its negation does not fit in an int32.
   const struct
   {
      int32 bytes;
      const char* text;
   } cases[] = {{1572864, "1.5MB"},   {1048575, "0.9MB"},   {0, "0.0MB"},
                {10485760, "10.0MB"}, {-1572864, "-1.5MB"}, {INT32_MIN, "-2048.0MB"}};
   for (const auto& c : cases) EXPECT_EQ(Norm(n, I(c.bytes)), S(c.text));
   // Only int32 byte counts are shown; an int64 gives an empty text.
   EXPECT_EQ(Norm(n, L(5)), S(""));
   EXPECT_EQ(Denorm(n, S("1.5MB")).GetValueType(), VALUE_TYPE_UNSET);
   // With type code 0 and no archive support, this display cannot go through RoundTrip.
   EXPECT_EQ(n.TypeCode(), 0u);
   Message m;
   EXPECT_EQ(n.SaveToArchive(m), B_UNIMPLEMENTED);
   ShowMegabytesDisplayNormalizer copy;
   EXPECT_EQ(copy.SetFromArchive(Message(0)), B_UNIMPLEMENTED);
}

TEST(NumericDisplayTest, GainsAndScales)
{
   const IControlPointValueNormalizer& gain = *GetPreampGainDisplayNormalizer("dBu")();
   const IControlPointValueNormalizer& scale = *GetAnalogScaleDisplayNormalizer("dB")();
   EXPECT_EQ(Norm(gain, F(32.6f)), S("33dBu"));
   EXPECT_EQ(Norm(scale, F(16.0f)), S("16dB"));
   EXPECT_EQ(Norm(*GetPreampGainDisplayNormalizer("")(), F(40.0f)), S("40"));
   EXPECT_EQ(Norm(gain, I(3)), S("N/A"));
   // 3.4e38 written out in full has 39 digits, and "dBu" adds 3, so the text must not be cut by a
   // small fixed buffer.
   EXPECT_EQ(Norm(gain, F(3.4e38f)).GetValueString().Length(), 42u);

   // Gains are clamped to 10..65, while scales snap to one of two values: 19 gives 16 and 20 gives
   // 26. Empty text acts as 0 and lands on the gain's lower limit, but text with no number gives
   // the empty value.
   const struct
   {
      const IControlPointValueNormalizer* n;
      const char* text;
      float32 db; // 0: the empty value
   } parsed[] = {{&gain, "40", 40.0f},  {&gain, "5", 10.0f},          {&gain, "80", 65.0f},  {&gain, " 33dBu", 33.0f},
                 {&gain, "", 10.0f},    {&gain, "N/A", 0.0f},         {&gain, "nope", 0.0f}, {&scale, "26", 26.0f},
                 {&scale, "20", 26.0f}, {&scale, "19", 16.0f},        {&scale, "16", 16.0f}, {&scale, "0", 16.0f},
                 {&scale, "N/A", 0.0f}, {&gain, "99999999999", 65.0f}};
   for (const auto& c : parsed)
   {
      SCOPED_TRACE(c.text);
      const ControlPointValue v = Denorm(*c.n, S(c.text));
      // 0 can mark the empty value because the smallest valid results are 10 and 16.
      if (c.db == 0.0f)
      {
         EXPECT_EQ(v.GetValueType(), VALUE_TYPE_UNSET);
      }
      else
      {
         EXPECT_EQ(v, F(c.db));
      }
   }

   // B_NO_ERROR means that the display has dealt with the key, here by swallowing it, and
   // B_UNIMPLEMENTED that it has not. Neither may change the entry. The scale swallows a minus
   // sign, but the gain does not.
   const struct
   {
      const IControlPointValueNormalizer* n;
      const char* typed;
      status_t result;
   } filters[] = {{&gain, ".", B_NO_ERROR},  {&gain, "-", B_UNIMPLEMENTED}, {&gain, "5", B_UNIMPLEMENTED},
                  {&scale, ".", B_NO_ERROR}, {&scale, "-", B_NO_ERROR},     {&scale, "5", B_UNIMPLEMENTED}};
   for (const auto& c : filters)
   {
      String entry = "12";
      EXPECT_EQ(c.n->FilterInputCharacter(entry, c.typed), c.result) << c.typed;
      EXPECT_EQ(entry, "12");
   }
}

// The suffix is the display's own copy: the caller's buffer may change or go away, and clones keep it too.
TEST(NumericDisplayTest, SuffixesAreCopied)
{
   // Eight bytes hold the seven X characters written later plus the terminator.
   char suffix[8];
   strcpy(suffix, " dBx");
   const ConstControlPointValueNormalizerRef gain = GetPreampGainDisplayNormalizer(suffix);
   const ConstControlPointValueNormalizerRef scale = GetAnalogScaleDisplayNormalizer(suffix);
   ASSERT_TRUE(gain() && scale());
   // The clone is taken before the buffer is overwritten, so it passes only if it does not depend
   // on the caller's text.
   const ConstControlPointValueNormalizerRef clone = gain.Clone();
   strcpy(suffix, "XXXXXXX");
   EXPECT_EQ(Norm(*gain(), F(20.0f)), S("20 dBx"));
   EXPECT_EQ(Norm(*scale(), F(26.0f)), S("26 dBx"));
   EXPECT_EQ(Norm(*clone(), F(20.0f)), S("20 dBx"));

   // An uncommon suffix gets a new counted object on each call. Both temporary refs live until the
   // comparison is done, so a freed address cannot be reused and make them look equal.
   EXPECT_NE(GetPreampGainDisplayNormalizer(" dBx")(), GetPreampGainDisplayNormalizer(" dBx")());
   EXPECT_TRUE(GetPreampGainDisplayNormalizer(" dBx").IsRefCounting());
   // The common suffixes share one object per suffix, so pointers can be compared. A null suffix
   // means the same object as "".
   EXPECT_EQ(GetPreampGainDisplayNormalizer(nullptr)(), GetPreampGainDisplayNormalizer("")());
   EXPECT_EQ(GetAnalogScaleDisplayNormalizer(nullptr)(), GetAnalogScaleDisplayNormalizer("")());
   EXPECT_EQ(GetPreampGainDisplayNormalizer("dBu")(), GetPreampGainDisplayNormalizer("dBu")());
   EXPECT_EQ(GetAnalogScaleDisplayNormalizer("dB")(), GetAnalogScaleDisplayNormalizer("dB")());
   EXPECT_NE(GetAnalogScaleDisplayNormalizer("dB")(), GetAnalogScaleDisplayNormalizer("")());
}

TEST(NumericDisplayTest, OutputRates)
{
   const IControlPointValueNormalizer& n = *GetUDPOutputRateDisplayNormalizer()();
   // A rate is shown in a unit that divides it evenly: 3072 is 3 kB, but 1500 stays in bytes. -1
   // means no limit. Other negative values are read as unsigned, so INT32_MIN is 2147483648 bytes,
   // or 2048 MB.
   const struct
   {
      int32 rate;
      const char* text;
   } shown[] = {{-1, "Unlimited"},  {2097152, "2 MB/sec"},    {0, "0 MB/sec"},
                {3072, "3 kB/sec"}, {1500, "1500 bytes/sec"}, {INT32_MIN, "2048 MB/sec"}};
   for (const auto& c : shown)
   {
      EXPECT_EQ(Norm(n, I(c.rate)), S(c.text));
      EXPECT_EQ(Denorm(n, S(c.text)), I(c.rate)); // each shown rate reads back
   }
   EXPECT_EQ(Norm(n, F(1)), S(""));

   // 3000 MB is 3145728000 bytes, which fits in 32 unsigned bits and is stored as -1149239296.
   // 5000 MB is past 2^32 and becomes -1. A negative entry is limited at INT32_MIN instead, and
   // text with no number gives 0.
   const struct
   {
      const char* text;
      int32 rate;
   } parsed[] = {{"unlimited", -1},
                 {"1500", 1500},
                 {"-1", -1},
                 {"3000 MB", static_cast<int32>(3000u << 20)}, // the 32 bits read as unsigned
                 {"5000 MB", -1},                              // past the largest rate: no limit
                 {"99999999999999999999", -1},
                 {"-3000 MB", INT32_MIN},
                 {"x", 0}};
   for (const auto& c : parsed)
   {
      SCOPED_TRACE(c.text);
      EXPECT_EQ(Denorm(n, S(c.text)), I(c.rate));
   }
   // The stored value is negative as an int32, so this holds only if both directions use the
   // unsigned reading.
   EXPECT_EQ(Norm(n, Denorm(n, S("3000 MB"))), S("3000 MB/sec"));
}
