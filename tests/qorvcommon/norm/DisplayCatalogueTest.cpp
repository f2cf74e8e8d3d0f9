// The display catalogue: which getters share an instance and which do not, the data type keys they carry, the
// creator's codes, and an archive round trip through the factory for every display class.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <typeinfo>
#include <vector>

#include "NormTestSupport.h"
#include "qorvcommon/norm/CategoryNormalizerClasses.h"
#include "qorvcommon/norm/CoreDisplayNormalizers.h"
#include "qorvcommon/norm/DecibelsDisplayNormalizer.h"
#include "qorvcommon/norm/DelayDisplayNormalizer.h"
#include "qorvcommon/norm/IndexDisplayNormalizers.h"
#include "qorvcommon/norm/NumericDisplayNormalizers.h"
#include "qorvcommon/norm/StringControlPointValueNormalizer.h"
#include "qorvcommon/norm/UnitDisplayNormalizers.h"

using namespace norm_test;

// Pins the catalogue of display normalizers from the getter side and from the factory side.
// Calling a ref yields the raw pointer, so comparing two pointers tells whether two getter calls
// got one instance; both refs live until the comparison is done, so a reused address cannot pass
// for sharing. The later tests check the key a display carries, rebuild displays from their
// archives, sweep the creator over a range of codes, and let threads race for cached entries.
TEST(DisplayCatalogueTest, GettersShareWhatTheyShould)
{
   EXPECT_EQ(GetDecibelsDisplayNormalizer(1, "dB")(), GetDecibelsDisplayNormalizer(1, "dB")());
   EXPECT_NE(GetDecibelsDisplayNormalizer(1, "dB")(), GetMatrixDecibelsDisplayNormalizer(1, "dB")());
   EXPECT_EQ(GetMatrixDecibelsDisplayNormalizer(1, "dB")(), GetMatrixDecibelsDisplayNormalizer(1, "dB")());
   EXPECT_NE(GetDecibelsDisplayNormalizer(1, "dB")(), GetDecibelsDisplayNormalizer(2, "dB")());
   // A null format falls on the same cache entry as an empty one.
   EXPECT_EQ(GetDecibelsDisplayNormalizer(1, nullptr)(), GetDecibelsDisplayNormalizer(1, "")());
   // The matrix variant has a maximum of 20 where a fresh decibel display has 10, so equal digits
   // and format must not make the two share an instance.
   EXPECT_EQ(static_cast<const DecibelsDisplayNormalizer&>(*GetMatrixDecibelsDisplayNormalizer(1, "dB")()).GetMaximum(),
             20.0f);
   EXPECT_EQ(GetEQFrequencyDisplayNormalizer()(), GetNDigitFloatDisplayNormalizer(0)());
   EXPECT_NE(GetNDigitFloatDisplayNormalizer(1)(), GetNDigitFloatDisplayNormalizer(0)());
   EXPECT_EQ(GetIndexDisplayNormalizer("Out")(), GetIndexDisplayNormalizer("Out")());
   EXPECT_NE(GetIndexDisplayNormalizer("Out")(), GetIndexDisplayNormalizer(nullptr)());
   EXPECT_EQ(GetIndexDisplayNormalizer(nullptr)(), GetIndexDisplayNormalizer(nullptr)());
   EXPECT_EQ(GetAVBEntityNameDisplayNormalizer(2)(), GetAVBEntityNameDisplayNormalizer(2)());
   EXPECT_NE(GetAVBEntityNameDisplayNormalizer(2)(), GetControlLocationDisplayNormalizer(2)());
   EXPECT_EQ(
       static_cast<const AVBPathNameDisplayNormalizer&>(*GetControlLocationDisplayNormalizer(2)()).GetMaxSegments(),
       3u);
   EXPECT_NE(GetDelayDisplayNormalizer(1, true, false)(), GetDelayDisplayNormalizer(1, true, true)());
   EXPECT_EQ(GetDelayDisplayNormalizer(1, true, true)(), GetDelayDisplayNormalizer(1, true, true)());
   // 0x10000 and 0 agree in their low 16 bits, so this fails if the cache key cuts the units down
   // to 16 bits.
   EXPECT_NE(GetDelayDisplayNormalizer(0x10000, true, true)(), GetDelayDisplayNormalizer(0, true, true)());
   // The third argument decides about negative times: with units of 1, a typed -1 gives -1000000
   // when it is true and 0 when it is false.
   EXPECT_EQ(Denorm(*GetDelayDisplayNormalizer(1, true, true)(), S("-1")), L(-1000000));
   EXPECT_EQ(Denorm(*GetDelayDisplayNormalizer(1, true, false)(), S("-1")), L(0));
   // 7 ends at 3, and 0xFFFFFFFF, which is -1 as a signed number, ends at 0: what limiting the
   // signed value to 0 .. 3 gives.
   EXPECT_EQ(static_cast<const EQTypeDisplayNormalizer&>(*GetEQTypeDisplayNormalizer(7)()).GetVerbosity(), 3);
   EXPECT_EQ(static_cast<const EQTypeDisplayNormalizer&>(*GetEQTypeDisplayNormalizer(0xFFFFFFFF)()).GetVerbosity(), 0);
   EXPECT_NE(GetPanDisplayNormalizer()(), GetCrossfadeDisplayNormalizer()());
   EXPECT_NE(GetMTCDisplayNormalizer(true, false)(), GetMTCDisplayNormalizer(false, true)());

   // Static instances are handed out without counting, cached ones counted.
   EXPECT_FALSE(GetPanDisplayNormalizer().IsRefCounting());
   EXPECT_FALSE(GetNanosecondSMPTEDisplayNormalizer(3).IsRefCounting());
   EXPECT_TRUE(GetDecibelsDisplayNormalizer(1, "dB").IsRefCounting());
   EXPECT_TRUE(GetDelayDisplayNormalizer(1, true, false).IsRefCounting());
}

TEST(DisplayCatalogueTest, DataTypeKeys)
{
   // The key does not identify a class, since the AES clock source and the MTC display share 40,
   // and the sample rate flag does not change it.
   const struct
   {
      ConstControlPointValueNormalizerRef n;
      int32 key;
   } cases[] = {{GetSampleRateDisplayNormalizer(false), 73},       {GetSampleRateDisplayNormalizer(true), 73},
                {GetAESClockSourceDisplayNormalizer(), 40},        {GetCueListEntryIDChordDisplayNormalizer(), 75},
                {GetMTCDisplayNormalizer(false, false), 40},       {GetMTCCountDisplayNormalizer(), 69},
                {GetNanosecondSMPTEDisplayNormalizer(8), 30},      {GetPanDisplayNormalizer(), -1},
                {GetDecibelsDisplayNormalizer(1, "dB"), -1},       {GetDelayDisplayNormalizer(1, true, false), -1},
                {GetTesseraPositionDetailDisplayNormalizer(), -1}, {GetUDPOutputRateDisplayNormalizer(), -1}};
   for (const auto& c : cases)
   {
      ASSERT_TRUE(c.n());
      EXPECT_EQ(c.n()->GetDataTypeKey(), c.key) << c.n()->TypeCode();
   }
   // The ref is gone after this statement while the plain reference stays in use, so the two
   // checks rely on the catalogue keeping the instance alive.
   const IControlPointValueNormalizer& detail = *GetTesseraPositionDetailDisplayNormalizer()();
   EXPECT_EQ(Norm(detail, F(1.5f)), S("1.500"));
   EXPECT_EQ(Denorm(detail, S("5000")), F(1000.0f));
}

// Every display class archives and comes back from the factory as an equal instance of the same class.
TEST(DisplayCatalogueTest, EveryDisplayRoundTripsThroughTheFactory)
{
   const ConstControlPointValueNormalizerRef displays[] = {
       GetPRAXERDelayDisplayNormalizer(),       GetEQGainDisplayNormalizer(false),
       GetEQGainDisplayNormalizer(true),        GetDecibelsDisplayNormalizer(2, " dB"),
       GetWaitFadeDisplayNormalizer(false),     GetCrossfadeDisplayNormalizer(),
       GetTimeCodeMillisecondsNormalizer(true), GetMTCDisplayNormalizer(true, false),
       GetNanosecondSMPTEDisplayNormalizer(4),  GetIndexDisplayNormalizer("Ch"),
       GetNDigitFloatDisplayNormalizer(3),      GetChannelPositionNormalizer(2),
       GetEQTypeDisplayNormalizer(1),           GetDelayDisplayNormalizer(5, false, true),
       GetAVBEntityNameDisplayNormalizer(4),    GetSampleRateDisplayNormalizer(false),
       GetAESClockSourceDisplayNormalizer(),    GetCueListEntryIDChordDisplayNormalizer(),
   };
   std::set<uint32> codes;
   for (const ConstControlPointValueNormalizerRef& n : displays)
   {
      SCOPED_TRACE(n()->TypeCode() - NORMALIZER_TYPE_CODE_BASE);
      codes.insert(n()->TypeCode());
      const ConstControlPointValueNormalizerRef back = RoundTrip(*n());
      ASSERT_TRUE(back());
      const IControlPointValueNormalizer& rebuilt = *back();
      const IControlPointValueNormalizer& original = *n();
      // typeid on a reference to a polymorphic object gives its dynamic type, so a rebuilt object
      // of a related class fails here even if it converts alike.
      EXPECT_EQ(typeid(rebuilt), typeid(original));
      // One value each of float, int32, int64 and string: a kind that a display refuses must be
      // refused after the round trip too.
      for (const ControlPointValue& v : {F(-0.25f), I(70000), L(1234567890), S("3")})
      {
         EXPECT_EQ(Norm(*back(), v), Norm(*n(), v));
         // Both sides read the text made by the original, so this checks the reading alone.
         EXPECT_EQ(Denorm(*back(), Norm(*n(), v)), Denorm(*n(), Norm(*n(), v)));
      }
   }
   // Equal sizes mean that no two rows share a type code, so the two EQ gain variants need one
   // each.
   EXPECT_EQ(codes.size(), CORVID_ARRAYITEMS(displays));

   // The codes these share with the category catalogue's value normalizers come back as those.
   const ConstControlPointValueNormalizerRef gain = GetDefaultValueNormalizerFactory()->GetControlPointValueNormalizer(
       Archive(*GetPreampGainDisplayNormalizer("dBu")()));
   ASSERT_TRUE(gain());
   EXPECT_TRUE(dynamic_cast<const PreampGainNormalizer*>(gain()));
}

TEST(DisplayCatalogueTest, CreatorCodes)
{
   for (uint32 n = 0; n < 70; n++)
   {
      SCOPED_TRACE(n);
      const ControlPointValueNormalizerRef made = CreateDisplayNormalizerObj(NormalizerTypeCode(n));
      // Codes 10 to 21 and six single ones, 18 in all; the others below 70, such as 22 or 53, must
      // give an empty ref. A code added to the creator in this range has to be added here as well.
      const bool expected =
          ((n >= 10) && (n <= 21)) || (n == 31) || (n == 49) || (n == 50) || (n == 51) || (n == 52) || (n == 54);
      ASSERT_EQ(made() != nullptr, expected);
      if (made())
      {
         EXPECT_EQ(made()->TypeCode(), NormalizerTypeCode(n));
         // Restoring writes into the object, so it has to be a counted one of its own and not a
         // shared static instance.
         EXPECT_TRUE(made.IsRefCounting());
      }
   }
   EXPECT_EQ(__createDisplayNormalizerObj(NormalizerTypeCode(54))()->TypeCode(), NormalizerTypeCode(54));

   // The fresh instances the factory restores into.
   const auto ns = CreateDisplayNormalizerObj(NANOSECOND_SMPTE_DISPLAY_TYPE_CODE);
   EXPECT_EQ(ns()->GetDataTypeKey(), 30);
   const auto delay = CreateDisplayNormalizerObj(DELAY_DISPLAY_TYPE_CODE);
   EXPECT_EQ(static_cast<const DelayDisplayNormalizer&>(*delay()).GetUnits(), 0);
   const auto avb = CreateDisplayNormalizerObj(AVB_PATH_NAME_DISPLAY_TYPE_CODE);
   EXPECT_EQ(static_cast<const AVBPathNameDisplayNormalizer&>(*avb()).GetMaxEntries(), 0u);
   const auto decibels = CreateDisplayNormalizerObj(DECIBELS_DISPLAY_TYPE_CODE);
   EXPECT_EQ(static_cast<const DecibelsDisplayNormalizer&>(*decibels()).GetMaximum(), 10.0f);
   EXPECT_EQ(static_cast<const DecibelsDisplayNormalizer&>(*decibels()).GetFormat(), "");
}

TEST(DisplayCatalogueTest, KeyedCachesUnderConcurrentUse)
{
   // Each thread owns four neighbouring slots, thread 3 those from 12 to 15, and the vector does
   // not grow while they run, so the writes need no lock.
   std::vector<const IControlPointValueNormalizer*> seen(8 * 4, nullptr);
   std::vector<std::thread> threads;
   for (uint32 t = 0; t < 8; t++)
      threads.emplace_back(
          [t, &seen]
          {
             // No other test in this file uses these four sets of arguments, so the race is not
             // run on entries that an earlier test here has already made.
             seen[t * 4 + 0] = GetDecibelsDisplayNormalizer(7, " conc")();
             seen[t * 4 + 1] = GetNDigitFloatDisplayNormalizer(17)();
             seen[t * 4 + 2] = GetDelayDisplayNormalizer(4, true, true)();
             seen[t * 4 + 3] = GetIndexDisplayNormalizer("Conc")();
          });
   for (std::thread& t : threads) t.join();
   // Thread 0 is the yardstick: for t = 3 and g = 2, slot 14 is compared with slot 2. The refs are
   // gone by now, so the pointers are compared but not followed.
   for (uint32 t = 1; t < 8; t++)
      for (uint32 g = 0; g < 4; g++) EXPECT_EQ(seen[t * 4 + g], seen[g]);
}
