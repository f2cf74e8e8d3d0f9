// Decibel texts: "-inf" at the bottom of the range, words for the range ends, unsigned numbers as attenuations, the
// make-up gain's own limits, the typical levels offered, and archives rebuilt by the factory.
#include <gtest/gtest.h>

#include "NormTestSupport.h"
#include "qorvcommon/norm/DecibelTextNormalizers.h"

using namespace norm_test;

namespace
{

struct TextCase
{
   const char* text;
   float32 level;
};

std::vector<float32> Floats(const Queue<ControlPointValue>& q)
{
   std::vector<float32> ret;
   for (uint32 i = 0; i < q.GetNumItems(); i++) ret.push_back(q[i].GetValueFloat(1000.0f));
   return ret;
}

} // namespace

TEST(DecibelTextTest, LevelsShowWithMinusInfinityAtTheBottom)
{
   const DecibelStringNormalizer n(-90.0f, 10.0f);
   const struct
   {
      ControlPointValue raw;
      NormFlags flags;
      const char* text;
   } cases[] = {
       {F(-90.0f), NormFlags(), "-inf"},    {F(-95.0f), NormFlags(), "-inf"},
       {F(-89.0f), NormFlags(), "-89.0dB"}, {F(3.0f), NormFlags(), "+3.0dB"},
       {F(-95.0f), Relative(), "-95.0dB"},  {I(3), NormFlags(), ""}, // not a float: the empty text
   };
   for (const auto& c : cases)
      EXPECT_EQ(n.NormalizeValue(c.raw, c.flags), S(c.text)) << c.raw.ToString().Cstr() << " " << c.text;
}

TEST(DecibelTextTest, TypedLevels)
{
   const DecibelStringNormalizer n(-90.0f, 10.0f);
   const TextCase absolute[] = {{"inf", -90.0f}, {"NONE", -90.0f}, {"Min", -90.0f}, {" -inf ", -90.0f},
                                {"zero", 0.0f},  {"max", 10.0f},   {"6", -6.0f},    {"+6", 6.0f},
                                {"+12", 10.0f},  {"-120", -90.0f}, {"", 0.0f},      {" 3.5 ", -3.5f}};
   for (const TextCase& c : absolute) EXPECT_EQ(Denorm(n, S(c.text)), F(c.level)) << c.text;

   // A relative entry keeps its sign and spans the whole range either way; words are not special there.
   const TextCase relative[] = {{"6", 6.0f}, {"-150", -100.0f}, {"+150", 100.0f}};
   for (const TextCase& c : relative) EXPECT_EQ(n.DenormalizeValue(S(c.text), Relative()), F(c.level)) << c.text;

   const DecibelStringNormalizer matrix(-90.0f, 20.0f);
   EXPECT_EQ(Denorm(matrix, S("max")), F(20.0f));
   EXPECT_EQ(Denorm(matrix, S("+25")), F(20.0f));
}

TEST(DecibelTextTest, TypicalLevelsStopAtTheMaximum)
{
   const DecibelStringNormalizer n(-90.0f, 10.0f);
   Queue<ControlPointValue> q;
   ASSERT_EQ(n.EnumerateDenormalizedValueSequence(15, q), B_NO_ERROR);
   EXPECT_EQ(Floats(q), (std::vector<float32>{10, 5, 0, -5, -10, -15, -20, -25, -30, -35, -45, -60, -90}));

   // The count limits the table entries looked at, skipped ones included.
   q.Clear();
   ASSERT_EQ(n.EnumerateDenormalizedValueSequence(3, q), B_NO_ERROR);
   EXPECT_EQ(Floats(q), (std::vector<float32>{10}));

   q.Clear();
   ASSERT_EQ(DecibelStringNormalizer(-90.0f, 20.0f).EnumerateDenormalizedValueSequence(100, q), B_NO_ERROR);
   EXPECT_EQ(q.GetNumItems(), 15u);
   EXPECT_EQ(q[0], F(20.0f));
}

TEST(DecibelTextTest, MakeupGain)
{
   const MakeupGainDecibelStringNormalizer n;
   EXPECT_EQ(Norm(n, F(-90.0f)), S("-inf"));
   EXPECT_EQ(n.NormalizeValue(F(-90.0f), Relative()), S("-inf"));
   EXPECT_EQ(Norm(n, F(0.0f)), S("+0.0dB"));
   EXPECT_EQ(Norm(n, F(42.0f)), S("+42.0dB"));

   const TextCase absolute[] = {{"6", -6.0f},         {"+6", 6.0f}, {"+60", 50.0f}, {"-95", -90.0f},
                                {"Infinite", -90.0f}, {"", 0.0f},   {"-3", -3.0f}};
   for (const TextCase& c : absolute) EXPECT_EQ(Denorm(n, S(c.text)), F(c.level)) << c.text;
   const TextCase relative[] = {{"6", 6.0f}, {"-150", -150.0f}, {"-250", -200.0f}};
   for (const TextCase& c : relative) EXPECT_EQ(n.DenormalizeValue(S(c.text), Relative()), F(c.level)) << c.text;

   Queue<ControlPointValue> q;
   EXPECT_EQ(n.EnumerateDenormalizedValueSequence(10, q), B_UNIMPLEMENTED);
   EXPECT_EQ(q.GetNumItems(), 0u);
}

TEST(DecibelTextTest, ArchivesComeBackAsTheirClass)
{
   DecibelStringNormalizer matrix(-90.0f, 20.0f);
   matrix.SetDataTypeKey(111);
   const ConstControlPointValueNormalizerRef back = RoundTrip(matrix);
   ASSERT_TRUE(dynamic_cast<const DecibelStringNormalizer*>(back()));
   EXPECT_EQ(Denorm(*back(), S("max")), F(20.0f)); // the archive's range, not the creator's default
   EXPECT_TRUE(back()->AcceptsDataTypeKey(111));

   const ConstControlPointValueNormalizerRef gain = RoundTrip(MakeupGainDecibelStringNormalizer());
   ASSERT_TRUE(dynamic_cast<const MakeupGainDecibelStringNormalizer*>(gain()));
   EXPECT_EQ(Denorm(*gain(), S("+60")), F(50.0f));

   // Each class takes only its own archive.
   EXPECT_EQ(DecibelStringNormalizer(-90.0f, 10.0f).SetFromArchive(Archive(MakeupGainDecibelStringNormalizer())),
             B_TYPE_MISMATCH);
}
