// The catalogue by value category and its families: identities and gaps, the decibel, time, equalizer and small
// normalizers, the creator of the factory, and the caches under concurrent use.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>
#include <vector>

#include "NormTestSupport.h"
#include "qorvcommon/norm/CategoryNormalizerClasses.h"
#include "qorvcommon/norm/CoreNormalizers.h"
#include "qorvcommon/norm/ExponentialFloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/Keltor2DecibelsNormalizer.h"
#include "support/LogCapture.h"

using namespace norm_test;

namespace
{

// The cast fails unless the object behind n is a float normalizer, so callers pass only such ones.
// The returned reference does not own anything: in AsFloat(GetX()).GetY() the temporary ref lives
// until the end of the full expression, so the call is done before that ref is released.
const FloatControlPointValueNormalizer& AsFloat(const ConstControlPointValueNormalizerRef& n)
{
   const auto* f = dynamic_cast<const FloatControlPointValueNormalizer*>(n());
   EXPECT_TRUE(f);
   return *f;
}

// These values have the top bit set, so as int16 they are negative: 0x8009 is 32777, which becomes
// 32777 - 65536 = -32759. Compare them as int16; against the plain int 0x8009 they would not be
// equal.
constexpr int16 SYSTEM = static_cast<int16>(0x8009);
constexpr int16 INPUT = static_cast<int16>(0x800A);
constexpr int16 OUTPUT = static_cast<int16>(0x800B);
constexpr int16 MATRIX_ROW = static_cast<int16>(0x80AA);

} // namespace

// Calling a ref gives the raw pointer, so EXPECT_EQ and EXPECT_NE on two calls ask whether both
// getters share one object, not whether two objects behave alike.
TEST(CategoryCatalogueTest, IdentitiesAndGaps)
{
   EXPECT_EQ(GetNormalizerForValueCategory(12)(), GetDecibelsNormalizer(false)());
   // Category 113 has no object of its own: it hands out the one of category 6, which is why its
   // stored key is 6.
   EXPECT_EQ(GetNormalizerForValueCategory(6)(), GetNormalizerForValueCategory(113)());
   EXPECT_EQ(GetNormalizerForValueCategory(113)()->GetDataTypeKey(), 6);
   EXPECT_EQ(GetNormalizerForValueCategory(25)(), GetNormalizerForValueCategory(25)());
   // Category 25 comes out of the same cache as the integer ranges. The bounds are part of the
   // cache key, so changing only the minimum from -1 to 0 must give another object.
   EXPECT_EQ(GetNormalizerForValueCategory(25)(), GetLinearRangeIntegerNormalizer(25, -1, 576)());
   EXPECT_NE(GetNormalizerForValueCategory(25)(), GetLinearRangeIntegerNormalizer(25, 0, 576)());
   // Here the two share a data type key but are still separate objects, so an equal key does not
   // prove identity.
   EXPECT_NE(GetNormalizerForValueCategory(38)(), GetPageGroupOffsetNormalizer()());
   EXPECT_EQ(GetNormalizerForValueCategory(38)()->GetDataTypeKey(), GetPageGroupOffsetNormalizer()()->GetDataTypeKey());
   EXPECT_EQ(GetNormalizerForValueCategory(27)(), GetAnalogScaleNormalizer()());
   EXPECT_EQ(GetNormalizerForValueCategory(17)(), GetWaitFadeNormalizer(100, -1)());
   EXPECT_EQ(GetNormalizerForValueCategory(85)(), GetTroughFrequencyNormalizer(2)());
   EXPECT_EQ(GetNormalizerForValueCategory(24)(), GetDelayNormalizerForCategory(OUTPUT, false)());
   // The catalogue's ref does not count references, unlike the one that GetWaitFadeNormalizer
   // returns in the TimeFamily test.
   EXPECT_FALSE(GetNormalizerForValueCategory(12).IsRefCounting());

   // The categories within 0..118 that give a null ref. The 40 entries leave 79 of the 119
   // categories served; a newly served category must be taken out of this set.
   const std::set<int32> gaps = {0,  1,  2,  10, 13, 14, 16, 23, 29, 30, 32, 34, 36, 39, 40, 42, 45, 46,  50,  51,
                                 52, 54, 56, 58, 59, 61, 62, 65, 66, 67, 71, 72, 75, 77, 81, 82, 93, 103, 112, 116};
   // Starts below 0 and runs past 118 so that both ends of the range are shown to give null rather
   // than a neighbour's normalizer.
   for (int32 vc = -3; vc <= 121; vc++)
   {
      SCOPED_TRACE(vc);
      const ConstControlPointValueNormalizerRef n = GetNormalizerForValueCategory(vc);
      const bool expected = (vc >= 0) && (vc <= 118) && (gaps.count(vc) == 0);
      ASSERT_EQ(n() != nullptr, expected);
      if (!n()) continue;
      // Each serves its own category, except the prototypes (no category) and the shared ones of 83-86 and 113.
      const bool prototype = (vc == 26) || (vc == 27) || (vc == 68) || (vc == 76);
      // The key expected inside the object. For example 84 gives 7, so the next check but one
      // expects that object to refuse key 84; 113 gives 6 and refuses 113; 26 gives -1; 25 gives
      // 25 and accepts it.
      const int32 stored = ((vc >= 83) && (vc <= 86)) ? 7 : ((vc == 113) ? 6 : (prototype ? -1 : vc));
      EXPECT_EQ(n()->GetDataTypeKey(), stored);
      EXPECT_EQ(n()->AcceptsDataTypeKey(vc), !prototype && (stored == vc));
      // 0 and 1 denormalize to values that normalize back to 0 and 1
      const ControlPointValue lo = Denorm(*n(), F(0.0f)), hi = Denorm(*n(), F(1.0f));
      EXPECT_NEAR(Norm(*n(), lo).GetValueFloat(), 0.0f, 1e-5f);
      EXPECT_NEAR(Norm(*n(), hi).GetValueFloat(), 1.0f, 1e-5f);
   }
}

TEST(CategoryCatalogueTest, NumericVectorsOfTheCatalogue)
{
   const ConstControlPointValueNormalizerRef pan = GetPanNormalizer();
   EXPECT_FLOAT_EQ(Norm(*pan(), F(-1.0f)).GetValueFloat(), 0.0f);
   EXPECT_FLOAT_EQ(Norm(*pan(), F(1.0f)).GetValueFloat(), 1.0f);
   // A plain linear mapping would give (0.004 + 1) / 2 = 0.502. The value lies less than half a
   // step of 2/201, about 0.00995, from the middle, and must come out as exactly the middle.
   EXPECT_FLOAT_EQ(Norm(*pan(), F(0.004f)).GetValueFloat(), 0.5f);
   EXPECT_EQ(AsFloat(pan).GetStepValueRaw(), F(2.0f / 201.0f));
   EXPECT_FLOAT_EQ(Norm(*GetTesseraRateNormalizer()(), F(50.0f)).GetValueFloat(), 0.75f);
   EXPECT_NEAR(Norm(*GetTesseraRepetitionsNormalizer()(), F(500.0f)).GetValueFloat(), 0.5005f, 1e-4f);
   // The centre value is a raw value of its own and need not sit at 0.5: 500 normalizes to about
   // 0.5005, and the tolerance of 1e-4 above is tight enough to tell the two apart.
   EXPECT_EQ(AsFloat(GetTesseraRepetitionsNormalizer()).GetCenterValueRaw(), F(500.0f));
   EXPECT_EQ(AsFloat(GetPolarRadiusNormalizer()).GetMaximumValueRaw(), F(1414.2135f));

   const ConstControlPointValueNormalizerRef notN = GetNotNormalizer();
   EXPECT_EQ(Norm(*notN(), B(true)), B(false));
   EXPECT_EQ(Norm(*notN(), B(false)), B(true));
   EXPECT_EQ(Denorm(*notN(), B(true)), B(false));
   // An integer is not read as a truth value: a wrong kind gives an unset value, not false.
   EXPECT_EQ(Norm(*notN(), I(1)).GetValueType(), VALUE_TYPE_UNSET);
   EXPECT_EQ(notN()->GetDataTypeKey(), 3);
   // The plain Boolean normalizer answers with a float, whereas the negating one above stays
   // Boolean.
   EXPECT_EQ(Norm(*GetBoolNormalizer()(), B(true)), F(1.0f));

   // The compared value is the cache key, so asking for "A" twice gives one object and "B"
   // another. Normalizing then answers with a Boolean, whatever the kind of the input.
   const ConstControlPointValueNormalizerRef eq = GetEqualityNormalizer(S("A"));
   ASSERT_TRUE(eq());
   EXPECT_EQ(eq(), GetEqualityNormalizer(S("A"))());
   EXPECT_NE(eq(), GetEqualityNormalizer(S("B"))());
   EXPECT_EQ(Norm(*eq(), S("A")), B(true));
   EXPECT_EQ(Norm(*eq(), S("C")), B(false));
}

TEST(CategoryCatalogueTest, DecibelFamily)
{
   const ConstControlPointValueNormalizerRef db = GetDecibelsNormalizer(false);
   // Compared exactly, because this normalizer rounds its result to three decimals. The meter
   // normalizer below must not round that way.
   EXPECT_EQ(Denorm(*db(), F(0.5f)).GetValueFloat(), -12.182f);
   EXPECT_NEAR(Norm(*db(), F(0.0f)).GetValueFloat(), 0.73499f, 2e-5f);
   EXPECT_NE(db(), GetDecibelsNormalizer(true)());
   EXPECT_EQ(GetDecibelsNormalizer(true)(), GetDecibelsNormalizer(true)());
   EXPECT_EQ(AsFloat(GetDecibelsNormalizer(true)).GetStepValueRaw(), F(0.1f));
   EXPECT_EQ(AsFloat(GetMatrixDecibelsNormalizer(false)).GetMaximumValueRaw(), F(20.0f));
   EXPECT_EQ(GetMatrixDecibelsNormalizer(false)()->GetDataTypeKey(), 111);
   EXPECT_EQ(GetMakeupGainDecibelsNormalizer(true)()->GetDataTypeKey(), 43);
   EXPECT_EQ(AsFloat(GetMeterDecibelsNormalizer()).GetMaxSignificantDigits(), 20u);
   // A result rounded to three decimals would be unchanged by rounding after scaling by 1000. The
   // inequality shows that digits beyond the third decimal survive.
   EXPECT_NE(Denorm(*GetMeterDecibelsNormalizer()(), F(0.3f)).GetValueFloat() * 1000.0f,
             std::round(Denorm(*GetMeterDecibelsNormalizer()(), F(0.3f)).GetValueFloat() * 1000.0f));
   EXPECT_TRUE(GetKeltor2EncoderDecibelsNormalizer()()->AcceptsDataTypeKey(12));

   const ConstControlPointValueNormalizerRef k = GetKeltor2DecibelsNormalizer();
   EXPECT_TRUE(k()->AcceptsDataTypeKey(12));
   // Fixed points of the fader law and its clamping. Between them the slope changes: 0.48 over 20
   // dB from -10 to 10, 0.36 over 30 dB from -40 to -10, and 0.12 over 20 dB from -60 to -40.
   // Levels above 10 dB stay at 1 and very low ones at 0.
   const struct
   {
      float32 dB;
      float32 position;
   } law[] = {{10.0f, 1.0f},   {-10.0f, 0.52f}, {-40.0f, 0.16f}, {-60.0f, 0.04f},
              {-100.0f, 0.0f}, {-300.0f, 0.0f}, {20.0f, 1.0f}};
   for (const auto& c : law) EXPECT_NEAR(Norm(*k(), F(c.dB)).GetValueFloat(), c.position, 1e-6f) << c.dB;
   // The integer's own value is ignored. The fallback of -1 dB lies 9 dB above -10, so the
   // position is 0.52 + 9 * 0.024 = 0.736.
   EXPECT_NEAR(Norm(*k(), I(3)).GetValueFloat(), 0.736f, 1e-6f); // not a float: -1 dB
   EXPECT_FLOAT_EQ(Denorm(*k(), F(1.0f)).GetValueFloat(), 10.0f);
   EXPECT_NEAR(Denorm(*k(), F(0.52f)).GetValueFloat(), -10.0f, 1e-4f);
   // Position 0 comes back as -90 dB, so a level such as -100 dB does not survive a round trip.
   EXPECT_FLOAT_EQ(Denorm(*k(), F(0.0f)).GetValueFloat(), -90.0f);
   EXPECT_FLOAT_EQ(Denorm(*k(), F(1.5f)).GetValueFloat(), 10.0f);
   // A value that is not a float counts as position 0 in this direction, which differs from the -1
   // dB fallback used when normalizing.
   EXPECT_FLOAT_EQ(Denorm(*k(), S("x")).GetValueFloat(), -90.0f);
   EXPECT_EQ(AsFloat(k).GetStepValueRaw(), F(0.1f));
}

TEST(CategoryCatalogueTest, TimeFamily)
{
   const ConstControlPointValueNormalizerRef out = GetDelayNormalizerForCategory(OUTPUT, false);
   // The delay range runs from 0 to 2000000000, so half of it is 1000000000 and a quarter is
   // 500000000. The trims below are signed instead, with 0 in the middle.
   EXPECT_FLOAT_EQ(Norm(*out(), L(1000000000)).GetValueFloat(), 0.5f);
   EXPECT_EQ(Denorm(*out(), F(0.25f)), L(500000000));
   EXPECT_FLOAT_EQ(Norm(*GetDelayTrimNormalizerForCategory(INPUT, false)(), L(0)).GetValueFloat(), 0.5f);
   EXPECT_FLOAT_EQ(Norm(*GetDelayTrimNormalizerForCategory(OUTPUT, false)(), L(-2000000000)).GetValueFloat(), 0.0f);
   const ConstControlPointValueNormalizerRef fine = GetDelayNormalizerForCategory(INPUT, true);
   const ConstControlPointValueNormalizerRef normal = GetDelayNormalizerForCategory(INPUT, false);
   // The fine flag selects a separate object whose step is a tenth of the normal one, 100000
   // against 1000000.
   EXPECT_NE(fine(), normal());
   EXPECT_EQ(AsFloat(fine).GetStepValueRaw(), L(100000));
   EXPECT_EQ(AsFloat(normal).GetStepValueRaw(), L(1000000));
   EXPECT_EQ(fine()->GetDataTypeKey(), 79);
   EXPECT_EQ(GetDelayTrimNormalizerForCategory(MATRIX_ROW, false)()->GetDataTypeKey(), 114);

   for (const bool trim : {false, true})
   {
      // Created anew in each pass so that the event count starts from zero. The conditional
      // evaluates just one getter, hence exactly one event.
      LogCapture log;
      // An unsupported category is reported by a null ref and one error line, so callers of these
      // two getters must test the result before using it.
      EXPECT_FALSE(
          (trim ? GetDelayTrimNormalizerForCategory(SYSTEM, false) : GetDelayNormalizerForCategory(SYSTEM, false))());
      ASSERT_EQ(log.events.size(), 1u);
      EXPECT_EQ(log.events[0].level, LOG_LEVEL_ERRORS);
      EXPECT_EQ(log.events[0].text,
                std::string(trim ? "GetDelayTrimNormalizerForCategory" : "GetDelayNormalizerForCategory") +
                    ":  Unsupported category [System]\n");
   }

   const ConstControlPointValueNormalizerRef wf = GetWaitFadeNormalizer(100, -1);
   EXPECT_TRUE(wf.IsRefCounting());
   // A maximum of -1 stands for the default of 999990.
   EXPECT_EQ(AsFloat(wf).GetMaximumValueRaw(), I(999990));
   EXPECT_EQ(AsFloat(wf).GetStepValueRaw(), I(100));
   EXPECT_EQ(wf(), GetWaitFadeNormalizer(100, -1)());
   const ConstControlPointValueNormalizerRef explicitMax = GetWaitFadeNormalizer(100, 999990);
   // The cache is keyed on the arguments as passed, before -1 is replaced. So -1 and 999990 give
   // two objects with the same settings and the same checksum; compare checksums, not pointers, to
   // find equal ones.
   EXPECT_NE(wf(), explicitMax());
   EXPECT_EQ(explicitMax()->CalculateChecksum(), wf()->CalculateChecksum());
   EXPECT_EQ(AsFloat(GetPRAXERDelayNormalizer()).GetCenterValueRaw(), L(682656250));
   EXPECT_EQ(AsFloat(GetAVBPresentationTimeNormalizer()).GetCenterValueRaw(), L(2000000));
}

TEST(CategoryCatalogueTest, EqualizerAndSmallFamilies)
{
   // Bands outside 0..3 still give a normalizer, so callers get no null for a bad band number.
   EXPECT_EQ(AsFloat(GetTroughFrequencyNormalizer(7)).GetMinimumValueRaw(), F(160.0f));
   EXPECT_EQ(AsFloat(GetTroughFrequencyNormalizer(-2)).GetMaximumValueRaw(), F(2500.0f));
   for (int band = 0; band < 4; band++)
   {
      // The band normalizers share key 7 and do not answer to the categories 83 to 86 under which
      // the catalogue lists them.
      EXPECT_FALSE(GetTroughFrequencyNormalizer(band)()->AcceptsDataTypeKey(83 + band));
      EXPECT_TRUE(GetTroughFrequencyNormalizer(band)()->AcceptsDataTypeKey(7));
   }
   // Slopes 0 and below share an object with slope 1, and 9 shares one with slope 2, so there are
   // two objects for all the indexes tried here.
   EXPECT_EQ(GetTroughSlopeNormalizer(0)(), GetTroughSlopeNormalizer(1)());
   EXPECT_EQ(GetTroughSlopeNormalizer(-1)(), GetTroughSlopeNormalizer(0)());
   EXPECT_EQ(GetTroughSlopeNormalizer(2)(), GetTroughSlopeNormalizer(9)());
   // The object carries key 82, yet category 82 is a gap in the catalogue, so looking it up by
   // that key gives null.
   EXPECT_EQ(GetTroughSlopeNormalizer(2)()->GetDataTypeKey(), 82);
   const ConstControlPointValueNormalizerRef eqf = GetEQFrequencyNormalizer();
   EXPECT_NEAR(Norm(*eqf(), F(10.0f)).GetValueFloat(), 0.0f, 1e-6f);
   EXPECT_NEAR(Norm(*eqf(), F(20000.0f)).GetValueFloat(), 1.0f, 1e-6f);
   EXPECT_EQ(AsFloat(eqf).GetStepValueRaw(), F(10.0f));
   EXPECT_EQ(AsFloat(GetLinearEQFrequencyNormalizer()).GetStepValueRaw(), F(1.0f));
   const ConstControlPointValueNormalizerRef count = GetKEVAElementCountNormalizer();
   EXPECT_FLOAT_EQ(Norm(*count(), I(8)).GetValueFloat(), 0.0f);
   EXPECT_FLOAT_EQ(Norm(*count(), I(32)).GetValueFloat(), 1.0f);
   // Halfway between 8 and 32: 8 + 0.5 * 24 = 20, returned as an integer.
   EXPECT_EQ(Denorm(*count(), F(0.5f)), I(20));

   const ConstControlPointValueNormalizerRef scale = GetAnalogScaleNormalizer();
   // A two-position switch with its threshold at 20 on the way in. The integer 26 gives 0 because
   // only floats are compared with the threshold.
   const struct
   {
      ControlPointValue in;
      float32 normalized;
   } scaleCases[] = {{F(19.99f), 0.0f}, {F(20.0f), 1.0f}, {F(26.0f), 1.0f}, {I(26), 0.0f}};
   for (const auto& c : scaleCases) EXPECT_EQ(Norm(*scale(), c.in), F(c.normalized));
   // On the way out the switch flips at 0.5 and yields only 16 or 26, so 20 normalizes to 1 and
   // comes back as 26.
   EXPECT_EQ(Denorm(*scale(), F(0.49f)), F(16.0f));
   EXPECT_EQ(Denorm(*scale(), F(0.5f)), F(26.0f));
   EXPECT_EQ(AsFloat(scale).GetCenterValueRaw(), F(26.0f));
   EXPECT_FLOAT_EQ(AsFloat(scale).GetStepValueRaw().GetValueFloat(), 0.1f);
   // Stepping jumps straight between the two positions; the reported step of 0.1 plays no part in
   // it.
   EXPECT_EQ(AsFloat(scale).GetAdjacentValueRaw(F(16.0f), true), F(26.0f));
   EXPECT_EQ(AsFloat(scale).GetAdjacentValueRaw(F(26.0f), false), F(16.0f));

   const ConstControlPointValueNormalizerRef preamp = GetPreampGainNormalizer();
   // The input is taken to the whole number 37 first, which is 27 steps above 10 in a span of 55.
   // Without that the result would be 27.4 / 55. Likewise 0.5 lands on 37.5 and comes out as 38.
   EXPECT_FLOAT_EQ(Norm(*preamp(), F(37.4f)).GetValueFloat(), 27.0f / 55.0f);
   EXPECT_EQ(Denorm(*preamp(), F(0.5f)), F(38.0f));
   EXPECT_FALSE(preamp()->AcceptsDataTypeKey(26));
   // Powers of two are exact in a float32, so these integers can be compared without a tolerance.
   EXPECT_EQ(Denorm(*GetUDPOutputRateNormalizer()(), F(1.0f)), I(134217728));
   EXPECT_EQ(Denorm(*GetUDPOutputRateNormalizer()(), F(0.5f)), I(67108864));
}

TEST(CategoryCatalogueTest, CreatorCopiesPrototypes)
{
   // The creator takes a full type code, here a common base plus an offset, and must give a new
   // object on each call. The result is not const and gets filled from archives, so handing out
   // the shared instance would let one load alter the catalogue for everyone.
   const ControlPointValueNormalizerRef a = __createNormalizerObj(0x6E6F726D + 37);
   const ControlPointValueNormalizerRef b = __createNormalizerObj(0x6E6F726D + 37);
   ASSERT_TRUE(a());
   ASSERT_TRUE(b());
   EXPECT_NE(a(), b());
   EXPECT_NE(a(), GetKeltor2DecibelsNormalizer()());
   EXPECT_TRUE(dynamic_cast<const Keltor2DecibelsNormalizer*>(a()));
   EXPECT_EQ(a()->CalculateChecksum(), GetKeltor2DecibelsNormalizer()()->CalculateChecksum());
   // This creator declines offset 36 with a null ref, although the factory does rebuild that code,
   // so the answer there comes from elsewhere.
   EXPECT_FALSE(__createNormalizerObj(0x6E6F726D + 36)());
   EXPECT_FALSE(__createNormalizerObj(0x6E6F726D + 54)());

   // Every normalizer of the catalogue comes back from its archive as an equal one.
   for (int32 vc = 0; vc <= 118; vc++)
   {
      const ConstControlPointValueNormalizerRef n = GetNormalizerForValueCategory(vc);
      if (!n()) continue;
      SCOPED_TRACE(vc);
      const ConstControlPointValueNormalizerRef back = RoundTrip(*n());
      ASSERT_TRUE(back());
      // Compares behaviour at one position away from both ends and the middle, where a lost curve
      // or step can show as well as a lost bound.
      EXPECT_EQ(Denorm(*back(), F(0.3f)), Denorm(*n(), F(0.3f)));
   }
}

TEST(CategoryCatalogueTest, CachesHoldOneInstancePerKeyUnderConcurrentUse)
{
   // Conversions run on any thread, so the caches are filled from several threads at once: every thread must get
   // the same object for the same key, and nothing may be torn.
   constexpr int kThreads = 8, kKeys = 300;
   // Sized before any thread starts, so the outer vector never moves and each thread appends only
   // to its own element. That is why no lock is needed.
   std::vector<std::vector<const IControlPointValueNormalizer*>> seen(kThreads);
   std::vector<std::thread> threads;
   for (int t = 0; t < kThreads; t++)
      threads.emplace_back(
          [t, &seen]
          {
             for (int k = 0; k < kKeys; k++)
             {
                // As 7 and 300 have no common factor, k * 7 modulo 300 reaches every key once, and
                // t * 13 shifts the start: thread 0 goes 0, 7, 14 and thread 1 goes 13, 20, 27.
                const int key = (k * 7 + t * 13) % kKeys; // each thread in another order
                const ConstControlPointValueNormalizerRef range = GetLinearRangeIntegerNormalizer(200, 0, 1000 + key);
                const ConstControlPointValueNormalizerRef fade = GetWaitFadeNormalizer(10, 5000 + key);
                const ConstControlPointValueNormalizerRef eq = GetEqualityNormalizer(I(100000 + key));
                // Only raw pointers are kept, and the refs end with this pass. The later
                // comparison therefore relies on the caches holding on to their objects. The order
                // range, fade, equality is what the indexes 3 * k, + 1 and + 2 below read back.
                seen[t].push_back(range());
                seen[t].push_back(fade());
                seen[t].push_back(eq());
                (void)Denorm(*range(), F(0.5f));
             }
          });
   // Joining first makes the threads' writes visible here, so seen can be read without locking.
   for (std::thread& th : threads) th.join();

   for (int k = 0; k < kKeys; k++)
   {
      const ConstControlPointValueNormalizerRef range = GetLinearRangeIntegerNormalizer(200, 0, 1000 + k);
      // Pointer equality alone would miss an object stored under the wrong key, so the contents
      // are checked against the key too.
      EXPECT_EQ(AsFloat(range).GetMaximumValueRaw(), I(1000 + k));
      EXPECT_EQ(range()->GetDataTypeKey(), 200);
   }
   for (int t = 0; t < kThreads; t++)
      for (int k = 0; k < kKeys; k++)
      {
         // Must stay the same formula as in the threads, or the recorded pointers would be
         // compared with those of other keys.
         const int key = (k * 7 + t * 13) % kKeys;
         EXPECT_EQ(seen[t][3 * k], GetLinearRangeIntegerNormalizer(200, 0, 1000 + key)());
         EXPECT_EQ(seen[t][3 * k + 1], GetWaitFadeNormalizer(10, 5000 + key)());
         EXPECT_EQ(seen[t][3 * k + 2], GetEqualityNormalizer(I(100000 + key))());
      }
}
