// The numeric normalizers: linear, logarithmic (decibel fader law) and exponential (frequency scale), their steps,
// centers and rounding, and their archives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "NormTestSupport.h"
#include "qorvcommon/norm/ExponentialFloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/LinearFloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/LogarithmicFloatControlPointValueNormalizer.h"

using namespace norm_test;

namespace float_normalizer_test
{

using Linear = LinearFloatControlPointValueNormalizer;
using LogNorm = LogarithmicFloatControlPointValueNormalizer;
using Exp = ExponentialFloatControlPointValueNormalizer;

LogNorm Decibels()
{
   LogNorm n(80.0f, F(-90.0f), F(10.0f));
   n.SetMaxSignificantDigits(3);
   return n;
}

TEST(FloatNormalizerTest, LinearIntegerRangeRoundsHalfAwayFromZero)
{
   const Linear n(I(0), I(100));
   EXPECT_FLOAT_EQ(Norm(n, I(25)).GetValueFloat(), 0.25f);
   EXPECT_FLOAT_EQ(Norm(n, I(-5)).GetValueFloat(), 0.0f);  // limited
   EXPECT_FLOAT_EQ(Norm(n, I(500)).GetValueFloat(), 1.0f); // limited
   EXPECT_FLOAT_EQ(Norm(n, L(50)).GetValueFloat(), 0.5f);  // any numeric kind
   EXPECT_FLOAT_EQ(Norm(n, F(12.5f)).GetValueFloat(), 0.125f);
   EXPECT_EQ(Norm(n, S("50")).GetValueType(), VALUE_TYPE_UNSET);
   EXPECT_FLOAT_EQ(Norm(n, B(true)).GetValueFloat(), 1.0f); // true is the maximum

   const struct
   {
      float32 normalized;
      int32 raw;
   } cases[] = {{0.333f, 33}, {0.335f, 34}, {0.0f, 0}, {-0.2f, 0}, {1.0f, 100}, {7.0f, 100}, {0.5f, 50}};
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.normalized);
      const ControlPointValue v = Denorm(n, F(c.normalized));
      ASSERT_EQ(v.GetValueType(), VALUE_TYPE_INT32);
      EXPECT_EQ(v.GetValueInt32(), c.raw);
   }
   EXPECT_EQ(Denorm(n, I(1)).GetValueType(), VALUE_TYPE_UNSET); // only floats denormalize
   EXPECT_EQ(Denorm(n, F(NAN)).GetValueInt32(-1), 0);           // not a number: the start of the range

   const Linear negative(I(-100), I(0));
   EXPECT_EQ(Denorm(negative, F(0.665f)).GetValueInt32(), -34); // -33.5 rounds away from zero
}

TEST(FloatNormalizerTest, IntegerResultsSaturate)
{
   // Rounding and narrowing never overflow: a quantum step of a float far beyond the int32 range still snaps the
   // value, and an int64 range reaches its ends exactly.
   Linear pan(F(-1.0f), F(1.0f));
   pan.SetQuantumValueRaw(F(2.0f / 201.0f));
   EXPECT_FLOAT_EQ(Norm(pan, F(1e30f)).GetValueFloat(), 1.0f);
   EXPECT_FLOAT_EQ(Norm(pan, F(-1e30f)).GetValueFloat(), 0.0f);
   EXPECT_FLOAT_EQ(Norm(pan, F(3e9f)).GetValueFloat(), 1.0f);

   const Linear wide(L(INT64_MIN), L(INT64_MAX));
   EXPECT_EQ(Denorm(wide, F(1.0f)).GetValueInt64(), INT64_MAX);
   EXPECT_EQ(Denorm(wide, F(0.0f)).GetValueInt64(), INT64_MIN);
   const Linear wide32(F(-1e12f), F(1e12f));
   Linear asInt = wide32;
   asInt.SetRanges(I(INT32_MIN), I(INT32_MAX), 0.0f, 1.0f);
   EXPECT_EQ(Denorm(asInt, F(1.0f)).GetValueInt32(), INT32_MAX);
}

TEST(FloatNormalizerTest, BoolFloatAndQuantum)
{
   const Linear flag(B(false), B(true));
   EXPECT_FLOAT_EQ(Norm(flag, B(true)).GetValueFloat(), 1.0f);
   EXPECT_FLOAT_EQ(Norm(flag, B(false)).GetValueFloat(), 0.0f);
   EXPECT_FALSE(Denorm(flag, F(0.5f)).GetValueBool(true));
   EXPECT_TRUE(Denorm(flag, F(0.51f)).GetValueBool(false));

   Linear pan(F(-1.0f), F(1.0f));
   pan.SetQuantumValueRaw(F(2.0f / 201.0f));
   EXPECT_FLOAT_EQ(Norm(pan, F(0.004f)).GetValueFloat(), 0.5f); // 0.402 quanta snap to 0
   EXPECT_EQ(Norm(pan, S("0")).GetValueType(), VALUE_TYPE_UNSET);

   Linear tenths(F(0.0f), F(10.0f));
   tenths.SetMaxSignificantDigits(3);
   EXPECT_FLOAT_EQ(Denorm(tenths, F(0.123456f)).GetValueFloat(), 1.235f);
   EXPECT_FLOAT_EQ(Denorm(tenths, F(0.5f)).GetValueFloat(), 5.0f);
   tenths.SetMaxSignificantDigits(25);
   EXPECT_EQ(tenths.GetMaxSignificantDigits(), 20u);

   const Linear noRange;
   EXPECT_EQ(Denorm(noRange, F(0.5f)).GetValueType(), VALUE_TYPE_UNSET); // an empty minimum gives no kind
   EXPECT_FLOAT_EQ(Norm(noRange, F(0.25f)).GetValueFloat(), 0.25f);      // float bounds 0 and 1

   Linear flat(F(5.0f), F(5.0f));
   EXPECT_FLOAT_EQ(Norm(flat, F(4.0f)).GetValueFloat(), 0.0f);
   EXPECT_FLOAT_EQ(Norm(flat, F(5.0f)).GetValueFloat(), 1.0f);
}

TEST(FloatNormalizerTest, StepsCentersAndAdjacentValues)
{
   EXPECT_EQ(Linear(I(10), I(0)).GetStepValueRaw(), I(-1));
   EXPECT_EQ(Linear(I(0), I(10)).GetStepValueRaw(), I(1));
   EXPECT_EQ(Linear(L(3), L(3)).GetStepValueRaw(), L(0));
   EXPECT_FLOAT_EQ(Linear(F(0.0f), F(50.0f)).GetStepValueRaw().GetValueFloat(), 0.5f);
   EXPECT_EQ(Linear(B(false), B(true)).GetStepValueRaw().GetValueType(), VALUE_TYPE_UNSET);

   Linear n(I(0), I(100));
   n.SetStepValueRaw(I(5));
   EXPECT_EQ(n.GetAdjacentValueRaw(I(99), true), I(100));
   EXPECT_EQ(n.GetAdjacentValueRaw(I(3), false), I(0));
   EXPECT_EQ(n.GetAdjacentValueRaw(I(50), true), I(55));
   EXPECT_EQ(n.GetCenterValueRaw(), I(50)); // derived: the denormalized middle
   EXPECT_EQ(n.GetExtremeValueRaw(1), I(100));
   EXPECT_EQ(n.GetExtremeValueRaw(-1), I(0));
   EXPECT_EQ(n.GetExtremeValueRaw(0), I(50));
   n.SetCenterValueRaw(I(20));
   EXPECT_EQ(n.GetExtremeValueRaw(7), I(20));
}

TEST(FloatNormalizerTest, DecibelFaderLaw)
{
   const LogNorm n = Decibels();
   const struct
   {
      float32 dB;
      float32 position;
   } cases[] = {{-90.0f, 0.0f}, {10.0f, 1.0f}, {0.0f, 0.73499f}, {-20.0f, 0.38724f}, {-60.0f, 0.08171f}};
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.dB);
      EXPECT_NEAR(Norm(n, F(c.dB)).GetValueFloat(), c.position, 2e-5f);
   }
   EXPECT_EQ(Denorm(n, F(0.5f)).GetValueFloat(), -12.182f); // rounded to three decimals
   EXPECT_EQ(Denorm(n, F(-0.1f)).GetValueFloat(), -90.0f);
   EXPECT_EQ(Denorm(n, F(1.0f)).GetValueFloat(), 10.0f);
   for (float32 dB : {-72.5f, -33.3f, -6.0f, 4.25f})
      EXPECT_NEAR(Denorm(n, Norm(n, F(dB))).GetValueFloat(), dB, 0.0015f) << dB;

   const LogNorm flat(80.0f, F(-3.0f), F(-3.0f));
   EXPECT_FLOAT_EQ(Norm(flat, F(-3.0f)).GetValueFloat(), 0.0f);
   EXPECT_FLOAT_EQ(Denorm(flat, F(0.4f)).GetValueFloat(), -3.0f);
}

/** c kept to three decimals as the rounding step gives it: c x 1000, rounded half away from zero through an
 *  integer, divided by 1000, every step a float and each stored so that no two can fuse. */
float32 ThreeDecimalsInFloatSteps(float32 c)
{
   volatile float32 scaled = c * 1000.0f;
   volatile float32 shifted = (scaled >= 0.0f) ? scaled + 0.5f : 0.5f - scaled;
   const int32 whole = static_cast<int32>(shifted);
   volatile float32 back = static_cast<float32>((scaled >= 0.0f) ? whole : -whole);
   return back / 1000.0f;
}

uint32 Bits(float32 f)
{
   uint32 bits;
   std::memcpy(&bits, &f, sizeof(bits));
   return bits;
}

TEST(FloatNormalizerTest, RoundingStepIsSinglePrecision)
{
   // 0.00045 x 10 x 1000 is 4.5 in float (4.4999998 in double), so it rounds up.
   Linear tenths(F(0.0f), F(10.0f));
   tenths.SetMaxSignificantDigits(3);
   EXPECT_EQ(Denorm(tenths, F(0.00045f)).GetValueFloat(), 0.005f);
   // Rounded through an integer: a small negative level becomes 0, not -0 (which a display would sign).
   Linear pan(F(-1.0f), F(1.0f));
   pan.SetMaxSignificantDigits(3);
   const float32 nearZero = Denorm(pan, F(0.49985f)).GetValueFloat();
   EXPECT_EQ(nearZero, 0.0f);
   EXPECT_FALSE(std::signbit(nearZero));

   // Products too large for adding a half or for an int32 (an archived range may be anything): a whole product is
   // kept as it is, one beyond the float range leaves the value unrounded.
   const struct
   {
      float32 maximum;
      uint32 digits;
      float32 n, expected;
      const char* what;
   } large[] = {
       {16777216.0f, 0, 0.50000006f, 8388609.0f, "an odd whole product just above 2^23"},
       {1099511627776.0f, 3, 1.0f, 1099511627776.0f, "2^40 x 1000, beyond the int32 range"},
       {1e36f, 3, 1.0f, 1e36f, "1e36 x 1000, beyond the float range"},
   };
   for (const auto& row : large)
   {
      Linear wide(F(0.0f), F(row.maximum));
      wide.SetMaxSignificantDigits(row.digits);
      EXPECT_EQ(Denorm(wide, F(row.n)).GetValueFloat(), row.expected) << row.what;
   }

   // The decibel setting over a million positions, bit for bit against its unrounded level rounded in float steps.
   const LogNorm rounded = Decibels();
   LogNorm unrounded = Decibels();
   unrounded.SetMaxSignificantDigits(20);
   int mismatches = 0;
   float32 first = NAN;
   for (int i = 0; i <= 1000000; i++)
   {
      const float32 n = static_cast<float32>(i) / 1e6f;
      const float32 expected = ThreeDecimalsInFloatSteps(Denorm(unrounded, F(n)).GetValueFloat());
      if (Bits(Denorm(rounded, F(n)).GetValueFloat()) != Bits(expected) && mismatches++ == 0) first = n;
   }
   EXPECT_EQ(mismatches, 0) << "first at " << first;
}

TEST(FloatNormalizerTest, ExponentialFrequencyScale)
{
   const Exp n(F(20.0f), F(20000.0f));
   EXPECT_NEAR(n.GetBase(), 1000.0, 1e-3);
   const struct
   {
      float32 hz;
      float32 position;
   } cases[] = {{20.0f, 0.0f}, {632.46f, 0.5f}, {20000.0f, 1.0f}, {40000.0f, 1.1003f}, {0.0f, 0.0f}, {-5.0f, 0.0f}};
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.hz);
      EXPECT_NEAR(Norm(n, F(c.hz)).GetValueFloat(), c.position, 1e-4f);
   }
   EXPECT_NEAR(Denorm(n, F(0.5f)).GetValueFloat(), 632.46f, 0.01f);
   EXPECT_FLOAT_EQ(Denorm(n, F(1.2f)).GetValueFloat(), 20000.0f);
   EXPECT_FLOAT_EQ(Denorm(n, F(-0.5f)).GetValueFloat(), 20.0f);
   EXPECT_EQ(Norm(n, I(100)).GetValueType(), VALUE_TYPE_UNSET); // floats only, both ways
   EXPECT_EQ(Denorm(n, I(1)).GetValueType(), VALUE_TYPE_UNSET);

   const Exp ints(I(20), I(20000));
   EXPECT_EQ(Denorm(ints, F(0.5f)).GetValueType(), VALUE_TYPE_FLOAT); // whatever the raw kind
}

TEST(FloatNormalizerTest, ArchiveFieldsAndRoundTrips)
{
   Linear plain(I(0), I(100));
   const Message m = Archive(plain);
   EXPECT_EQ(m.what, 0x6E6F726Du);
   EXPECT_FALSE(Has(m, "_dtk"));
   EXPECT_FALSE(Has(m, "fn_msd"));
   EXPECT_TRUE(Has(m, "fn_v"));
   EXPECT_EQ(m.GetNumValuesInName("fn_f"), 2u);
   EXPECT_FALSE(Has(Archive(Decibels()), "lf_ls"));
   EXPECT_TRUE(Has(Archive(Decibels()), "fn_msd"));

   plain.SetDataTypeKey(25);
   plain.SetStepValueRaw(I(5));
   plain.SetCenterValueRaw(I(40));
   plain.SetQuantumValueRaw(I(2));
   LogNorm curve(60.0f, F(-90.0f), F(20.0f), 0.0f, 1.0f);
   curve.SetMaxSignificantDigits(1);
   const Exp freq(F(16.0f), F(10000.0f));
   const Linear flag(B(false), B(true));
   for (const IControlPointValueNormalizer* n :
        std::initializer_list<const IControlPointValueNormalizer*>{&plain, &curve, &freq, &flag})
   {
      SCOPED_TRACE(n->TypeCode());
      const ConstControlPointValueNormalizerRef back = RoundTrip(*n);
      ASSERT_TRUE(back());
      for (float32 p : {0.0f, 0.3f, 0.77f, 1.0f}) EXPECT_EQ(Denorm(*back(), F(p)), Denorm(*n, F(p))) << p;
      EXPECT_EQ(Norm(*back(), Denorm(*n, F(0.4f))), Norm(*n, Denorm(*n, F(0.4f))));
      const ConstControlPointValueNormalizerRef clone = ConstControlPointValueNormalizerRef(n, false).Clone();
      ASSERT_TRUE(clone());
      EXPECT_EQ(clone()->CalculateChecksum(), n->CalculateChecksum());
      EXPECT_EQ(Denorm(*clone(), F(0.6f)), Denorm(*n, F(0.6f)));
   }
   EXPECT_TRUE(Has(Archive(curve), "lf_ls"));
   EXPECT_NE(Linear(I(0), I(100)).CalculateChecksum(), plain.CalculateChecksum());
}

TEST(FloatNormalizerTest, ArchiveDefaultsAndOddFields)
{
   const ControlPointValue zero = I(0), ten = I(10), low = F(20.0f), high = F(20000.0f);
   Message m(0x6E6F726D);
   ASSERT_TRUE(AddValueListToArchive(m, "fn_v", {&zero, &ten}).IsOK());
   (void)m.AddInt32("fn_msd", 25);
   Linear n(F(1.0f), F(2.0f));
   n.SetStepValueRaw(F(0.5f));
   ASSERT_TRUE(n.SetFromArchive(m).IsOK());
   EXPECT_EQ(n.GetMinimumValueRaw(), I(0));
   EXPECT_EQ(n.GetMaximumValueRaw(), I(10));
   EXPECT_EQ(n.GetStepSetting().GetValueType(), VALUE_TYPE_UNSET); // items the list does not hold stay empty
   EXPECT_EQ(n.GetMaxSignificantDigits(), 20u);
   EXPECT_FLOAT_EQ(n.GetNormalizedMaximum(), 1.0f);
   EXPECT_FLOAT_EQ(n.GetFloatMaximum(), 10.0f); // float bounds recomputed

   Message negative(0x6E6F726D);
   (void)negative.AddInt32("fn_msd", -1);
   (void)negative.AddString("fn_v", "not a list");
   ASSERT_TRUE(n.SetFromArchive(negative).IsOK());
   EXPECT_EQ(n.GetMaxSignificantDigits(), 20u);
   EXPECT_EQ(n.GetMinimumValueRaw().GetValueType(), VALUE_TYPE_UNSET); // unreadable list: all five empty

   Message exp(0x6E6F726E);
   ASSERT_TRUE(AddValueListToArchive(exp, "fn_v", {&low, &high}).IsOK());
   Exp e;
   ASSERT_TRUE(e.SetFromArchive(exp).IsOK());
   EXPECT_NEAR(e.GetBase(), 1000.0, 1e-3); // derived values recomputed
   EXPECT_EQ(e.SetFromArchive(m), B_TYPE_MISMATCH);
}

} // namespace float_normalizer_test
