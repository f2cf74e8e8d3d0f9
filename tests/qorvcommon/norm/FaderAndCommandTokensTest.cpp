// The fader normalizer (the law, narrowed to a typed range) and the command-string tokens, and both used from many
// threads at once from the first call of the catalogues on.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "NormTestSupport.h"
#include "qorvcommon/controlpoints/ValueNormalizerLookup.h"
#include "qorvcommon/norm/CoreValueParseNormalizers.h"
#include "qorvcommon/norm/DecibelNormalizers.h"
#include "qorvcommon/norm/LinearFloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/MultiStageControlPointValueNormalizer.h"
#include "support/FreshSettingsProcess.h"

using namespace norm_test;

namespace
{

using corvid_test::ChildChecks;
using FaderAndCommandTokensDeathTest = corvid_test::FreshSettingsProcessTest;

constexpr ValueCategory LEVELS = 12;
constexpr ValueCategory DYNAMICS_RATIO = 5; // a linear law of 1 .. 20

float32 Position(const IControlPointValueNormalizer& n, const ControlPointValue& raw)
{
   return Norm(n, raw).GetValueFloat(-99.0f);
}

const ControlPointAddress INPUT_LEVEL_5(0x800A, 0x8018, 4); // [Input, Level, 5]: decibel levels

/** Answers for one category with a law that the test sets, and for every other as the real catalogue does. */
struct LookupOverride
{
   static inline ValueCategory category = -1;
   static inline const IControlPointValueNormalizer* law = nullptr;
   static inline ValueNormalizerLookupFunction real = nullptr;

   LookupOverride(ValueCategory c, const IControlPointValueNormalizer& n)
   {
      category = c;
      law = &n;
      real = SetValueNormalizerLookupFunction(&Lookup);
   }
   ~LookupOverride() { (void)SetValueNormalizerLookupFunction(real); }

   static ConstControlPointValueNormalizerRef Lookup(int32 c)
   {
      return (c == category) ? ConstControlPointValueNormalizerRef(law, false) : real(c);
   }
};

/** A law that cannot place any value. */
class UnplaceableLaw : public LinearFloatControlPointValueNormalizer
{
public:
   UnplaceableLaw() : LinearFloatControlPointValueNormalizer(F(1.0f), F(20.0f)) {}
   ControlPointValue NormalizeValue(const ControlPointValue&, NormFlags) const override
   {
      return F(std::numeric_limits<float32>::quiet_NaN());
   }
   DECLARE_STANDARD_CLONE_METHOD(UnplaceableLaw);
};

} // namespace

TEST(FaderAndCommandTokensTest, FaderWithoutLimitsIsTheLaw)
{
   EXPECT_EQ(GetFaderNormalizer(LEVELS, false, "", "", 7)(), GetKeltor2DecibelsNormalizer()());
   EXPECT_EQ(GetFaderNormalizer(DYNAMICS_RATIO, false, "", "", 7)(), GetNormalizerForValueCategory(DYNAMICS_RATIO)());
   EXPECT_FALSE(GetFaderNormalizer(0, false, "", "", 7)());
   EXPECT_FALSE(GetFaderNormalizer(0, true, "1", "2", 7)());

   // Limits that take in the whole law (or more) give the law itself, not a new object.
   const ConstControlPointValueNormalizerRef law = GetNormalizerForValueCategory(DYNAMICS_RATIO);
   EXPECT_EQ(GetFaderNormalizer(DYNAMICS_RATIO, true, "1", "20", 7)(), law());
   EXPECT_EQ(GetFaderNormalizer(DYNAMICS_RATIO, true, "0", "50", 7)(), law());
}

TEST(FaderAndCommandTokensTest, FaderStretchedOverTheLimits)
{
   const ConstControlPointValueNormalizerRef fader = GetFaderNormalizer(DYNAMICS_RATIO, true, "5.75", "15.25", 7);
   ASSERT_TRUE(dynamic_cast<const MultiStageControlPointValueNormalizer*>(fader()));
   EXPECT_NE(fader(), GetFaderNormalizer(DYNAMICS_RATIO, true, "5.75", "15.25", 7)()); // made for each caller
   EXPECT_FLOAT_EQ(Position(*fader(), F(5.75f)), 0.0f);
   EXPECT_FLOAT_EQ(Position(*fader(), F(15.25f)), 1.0f);
   EXPECT_FLOAT_EQ(Position(*fader(), F(10.5f)), 0.5f); // halfway in the law between the limits
   EXPECT_FLOAT_EQ(Position(*fader(), F(2.0f)), 0.0f);  // outside the limits: at the ends
   EXPECT_NEAR(Denorm(*fader(), F(0.5f)).GetValueFloat(), 10.5f, 1e-4f);

   // Limits in reverse order reverse the fader.
   const ConstControlPointValueNormalizerRef reversed = GetFaderNormalizer(DYNAMICS_RATIO, true, "15.25", "5.75", 7);
   ASSERT_TRUE(reversed());
   EXPECT_FLOAT_EQ(Position(*reversed(), F(5.75f)), 1.0f);
   EXPECT_FLOAT_EQ(Position(*reversed(), F(15.25f)), 0.0f);

   // Levels follow the 100-unit law: -40 dB is 0.16 of it, -10 dB 0.52.
   const ConstControlPointValueNormalizerRef levels = GetFaderNormalizer(LEVELS, true, "-40", "max", 7);
   ASSERT_TRUE(levels());
   EXPECT_NEAR(Position(*levels(), F(-40.0f)), 0.0f, 1e-6f);
   EXPECT_NEAR(Position(*levels(), F(10.0f)), 1.0f, 1e-6f);
   EXPECT_NEAR(Position(*levels(), F(-10.0f)), (0.52f - 0.16f) / 0.84f, 1e-5f);
}

TEST(FaderAndCommandTokensTest, FaderOfTheWholeFrequencyLawIsNotLimited)
{
   // Trough band 1: an exponential law of 40 .. 5000 Hz, typed as any frequency of 20 .. 20480 Hz.
   constexpr ValueCategory TROUGH_FREQUENCY_1 = 84;
   const ConstControlPointValueNormalizerRef parser = GetValueParseNormalizer(TROUGH_FREQUENCY_1, 7);
   ASSERT_TRUE(parser());
   const auto typed = [&](const char* text) { return Denorm(*parser(), S(text)); };
   ASSERT_FLOAT_EQ(typed("20").GetValueFloat(-1.0f), 20.0f);
   ASSERT_FLOAT_EQ(typed("20480").GetValueFloat(-1.0f), 20480.0f);

   // Limits that take in the whole law give the law, which places typed values beyond its range beyond the travel
   // (the exponential kind does not limit).
   const ConstControlPointValueNormalizerRef whole = GetFaderNormalizer(TROUGH_FREQUENCY_1, true, "20", "20480", 7);
   EXPECT_EQ(whole(), GetNormalizerForValueCategory(TROUGH_FREQUENCY_1)());
   EXPECT_NEAR(Position(*whole(), typed("20")), std::log(20.0f / 40.0f) / std::log(125.0f), 1e-4f);
   EXPECT_NEAR(Position(*whole(), typed("20480")), std::log(20480.0f / 40.0f) / std::log(125.0f), 1e-4f);
   EXPECT_NEAR(Position(*whole(), typed("1000")), std::log(25.0f) / std::log(125.0f), 1e-4f);

   // Narrowed inside the law, the fader keeps to its travel.
   const ConstControlPointValueNormalizerRef narrowed = GetFaderNormalizer(TROUGH_FREQUENCY_1, true, "100", "2000", 7);
   ASSERT_TRUE(narrowed());
   EXPECT_FLOAT_EQ(Position(*narrowed(), typed("20")), 0.0f);
   EXPECT_FLOAT_EQ(Position(*narrowed(), typed("20480")), 1.0f);
}

TEST(FaderAndCommandTokensTest, FaderLawsWithoutTextOrPlace)
{
   // A category with a law but without a text normalizer has no narrowed fader.
   const LinearFloatControlPointValueNormalizer law(F(0.0f), F(1.0f));
   {
      const LookupOverride lookup(112, law);
      EXPECT_EQ(GetFaderNormalizer(112, false, "", "", 7)(), &law);
      EXPECT_FALSE(GetFaderNormalizer(112, true, "0.2", "0.4", 7)());
   }

   // Limits the law cannot place leave the fader its whole travel.
   const UnplaceableLaw unplaceable;
   const LookupOverride lookup(DYNAMICS_RATIO, unplaceable);
   EXPECT_EQ(GetFaderNormalizer(DYNAMICS_RATIO, true, "5", "10", 7)(), &unplaceable);
}

TEST(FaderAndCommandTokensTest, CommandTokens)
{
   const struct
   {
      const char* command;
      ControlPointAddress address;
      ControlPointValue value;
      const char* expanded;
   } cases[] = {
       {"", INPUT_LEVEL_5, F(-6.0f), ""},
       {"no tokens", INPUT_LEVEL_5, F(-6.0f), "no tokens"},
       {"set %address", ControlPointAddress(), F(-6.0f), "set (Unset)"},
       {"set %address to %value", INPUT_LEVEL_5, F(-6.0f), "set Input 5 Level to -6.0dB"},
       {"%value, again %value", INPUT_LEVEL_5, F(-95.0f), "-inf, again -inf"},
       {"%address%address", ControlPointAddress(0x800B, 0x8018, 0), F(0.0f), "Output 1 LevelOutput 1 Level"},
       // A category without a text normalizer: the value's own text.
       {"v=%value", ControlPointAddress(static_cast<int16>(0x8FFF)), I(42), "v=value(i)=42"},
       // A value text holding a token is not expanded again.
       {"%value", ControlPointAddress(0x800A, 0x8026, 2), S("%address %value"), "%address %value"}, // Input Name
   };
   for (const auto& c : cases)
      EXPECT_STREQ(ExpandCommandStringMagicTokens(c.command, c.address, c.value).Cstr(), c.expanded) << c.command;
}

TEST_F(FaderAndCommandTokensDeathTest, CataloguesServeManyThreadsFromTheFirstCall)
{
   RunInFreshProcess({"concurrent first calls",
                      {},
                      [](ChildChecks& k)
                      {
                         constexpr int kThreads = 8;
                         std::atomic<int> ready{0};
                         std::atomic<int> failures{0};
                         std::vector<std::vector<const IControlPointValueNormalizer*>> seen(kThreads);
                         std::vector<std::thread> threads;
                         for (int t = 0; t < kThreads; t++)
                            threads.emplace_back(
                                [&, t]
                                {
                                   ready++;
                                   while (ready.load() < kThreads) std::this_thread::yield();
                                   // All threads ask for the same entries at the same time: each must get the one
                                   // instance.
                                   for (ValueCategory c = 0; c <= 118; c++)
                                   {
                                      seen[t].push_back(GetValueParseNormalizer(c, static_cast<uint32>(c % 10))());
                                      seen[t].push_back(GetFaderNormalizer(c, false, "", "", 7)());
                                   }
                                   // Then each walks the categories from another start, so that the first uses of what
                                   // is left meet lookups of the others.
                                   for (ValueCategory i = 0; i <= 118; i++)
                                   {
                                      const ValueCategory c = (i + 15 * t) % 119;
                                      (void)GetFaderNormalizer(c, true, "1", "2", 7);
                                      const ControlPointAddress address(0x800A, static_cast<int16>(0x8000 + c), 0);
                                      (void)ExpandCommandStringMagicTokens("%address=%value", address, F(0.5f));
                                   }
                                   for (int i = 0; i < 20; i++)
                                   {
                                      const ConstControlPointValueNormalizerRef fader =
                                          GetFaderNormalizer(LEVELS, true, "-40", "0", 7);
                                      if ((fader() == nullptr) ||
                                          (std::fabs(Position(*fader(), F(0.0f)) - 1.0f) > 1e-5f))
                                         failures++;
                                      if (ExpandCommandStringMagicTokens("%address=%value", INPUT_LEVEL_5, F(-6.0f)) !=
                                          "Input 5 Level=-6.0dB")
                                         failures++;
                                      if (Denorm(*GetValueParseNormalizer(3, 7)(), S("TRUE")) != B(true)) failures++;
                                   }
                                });
                         for (std::thread& th : threads) th.join();
                         k.Expect(failures.load() == 0, "every thread got working normalizers and texts");
                         for (int t = 1; t < kThreads; t++)
                            k.Expect(seen[t] == seen[0], "every thread got the same instances");
                      }});
}
