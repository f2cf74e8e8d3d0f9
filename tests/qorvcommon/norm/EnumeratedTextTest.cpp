// Coded values as words and loosely typed words back: category tokens, taper type, channel-test settings, input
// mode, time-code hint, serial settings and track numbers; the offered choices; typed numbers that saturate.
#include <gtest/gtest.h>

#include "NormTestSupport.h"
#include "qorvcommon/norm/ChannelTestTextNormalizers.h"
#include "qorvcommon/norm/EnumeratedTextNormalizers.h"
#include "qorvcommon/norm/SerialSettingsTextNormalizer.h"
#include "qorvcommon/norm/TrackNumberTextNormalizer.h"

using namespace norm_test;

namespace enumerated_text_test
{

struct Case
{
   ControlPointValue in;
   ControlPointValue out;
};

void CheckNormalize(const IControlPointValueNormalizer& n, std::initializer_list<Case> cases)
{
   for (const Case& c : cases)
      EXPECT_EQ(Norm(n, c.in), c.out) << c.in.ToString().Cstr() << " shows " << Norm(n, c.in).ToString().Cstr();
}

void CheckDenormalize(const IControlPointValueNormalizer& n, std::initializer_list<Case> cases)
{
   for (const Case& c : cases)
      EXPECT_EQ(Denorm(n, c.in), c.out) << c.in.ToString().Cstr() << " reads " << Denorm(n, c.in).ToString().Cstr();
}

std::vector<int32> Enumerate(const IControlPointValueNormalizer& n, uint32 maxCount)
{
   Queue<ControlPointValue> q;
   EXPECT_EQ(n.EnumerateDenormalizedValueSequence(maxCount, q), B_NO_ERROR);
   std::vector<int32> ret;
   // -999 is none of the codes expected here, so an item that does not read as an integer shows up
   // in the comparison instead of passing for code 0.
   for (uint32 i = 0; i < q.GetNumItems(); i++) ret.push_back(q[i].GetValueInt32(-999));
   return ret;
}

// Category codes have the top one of 16 bits set and turn negative when sign-extended: 0x800A is
// 32778, and less 65536 that is -32758.
constexpr int32 INPUT = -32758;      // 0x800A
constexpr int32 OUTPUT = -32757;     // 0x800B
constexpr int32 VGROUP = -32755;     // 0x800D
constexpr int32 MATRIX_ROW = -32598; // 0x80AA

TEST(EnumeratedTextTest, CategoryTokens)
{
   const CategoryControlPointValueNormalizer n;
   // The negative form and plain 0x800A both show Input, but reading the word back gives the
   // negative form.
   CheckNormalize(n, {{I(INPUT), S("Input")}, {I(0x800A), S("Input")}, {I(5), EMPTY}, {S("Input"), EMPTY}});
   CheckDenormalize(n, {{S("input"), I(INPUT)}, {S("MatrixRow"), I(MATRIX_ROW)}, {S("Banana"), EMPTY}});
}

TEST(EnumeratedTextTest, TaperType)
{
   const TaperTypeStringNormalizer n;
   CheckNormalize(n, {{I(0), S("Default")}, {I(1), S("Alternate")}, {I(7), S("???")}, {F(1.0f), EMPTY}});
   CheckDenormalize(n, {{S("alternate"), I(1)}, {S("DEF"), I(0)}, {S("x"), EMPTY}});
   // A limit of 0 still yields both choices, so the count does not cut this list.
   EXPECT_EQ(Enumerate(n, 0), (std::vector<int32>{0, 1}));
}

TEST(EnumeratedTextTest, ChannelTestSettings)
{
   const ChannelTestCategoryStringNormalizer family;
   CheckNormalize(family, {{I(INPUT), S("Input")},
                           {I(MATRIX_ROW), S("MatrixRow")},
                           {I(0), S("None")},
                           {I(VGROUP), S("None")},
                           {S("Input"), EMPTY}});
   // Unknown words and a category that is not offered, such as VGroup, read as 0 (None) rather
   // than being refused.
   CheckDenormalize(
       family,
       {{S("MatrixRow"), I(MATRIX_ROW)}, {S("output"), I(OUTPUT)}, {S("VGroup"), I(0)}, {S("nonsense words"), I(0)}});
   EXPECT_EQ(Enumerate(family, 1), (std::vector<int32>{MATRIX_ROW, INPUT, OUTPUT}));

   const ChannelTestAudioTypeStringNormalizer signal;
   CheckNormalize(signal, {{I(0), S("Voice")}, {I(4), S("Pink Pulse")}, {I(5), S("???")}, {I(-1), S("???")}});
   // Combinations count before single words: voice with pink or noise is 1, though Voice alone is
   // 0 and Pink Noise is 2.
   CheckDenormalize(signal, {{S("voice+pink"), I(1)},
                             {S("Voice and noise"), I(1)},
                             {S("sweep"), I(3)},
                             {S("Pink Pulse"), I(4)},
                             {S("Voice"), I(0)},
                             {S("Pink Noise"), I(2)},
                             {S("abc"), EMPTY}});
   EXPECT_EQ(Enumerate(signal, 3), (std::vector<int32>{0, 1, 2}));
   EXPECT_EQ(Enumerate(signal, 10), (std::vector<int32>{0, 1, 2, 3, 4}));

   const ChannelTestStatusStringNormalizer transport;
   CheckNormalize(transport, {{I(2), S("Start")}, {I(3), S("Loop")}, {I(4), S("???")}, {L(0), EMPTY}});
   CheckDenormalize(transport, {{S("PLAY"), I(2)},
                                {S("start"), I(2)},
                                {S("Paused"), I(1)},
                                {S(""), EMPTY},
                                {S("loop it"), I(3)},
                                {S("go"), EMPTY}});
   EXPECT_EQ(Enumerate(transport, 10), (std::vector<int32>{0, 1, 2, 3}));
}

TEST(EnumeratedTextTest, InputMode)
{
   const InputModeDisplayNormalizer n;
   CheckNormalize(n, {{I(0), S("None")}, {I(3), S("AES3R")}, {I(9), S("???")}, {I(-1), S("???")}, {S("x"), EMPTY}});
   // "aes" would also fit the AES3R of code 3 but goes to the lower 2. "?" gives 5, one past the
   // last choice, and unknown text gives 0, while empty text is refused.
   CheckDenormalize(n, {{S("aes"), I(2)}, {S("an"), I(1)}, {S("?"), I(5)}, {S("xyz"), I(0)}, {S(""), EMPTY}});
   EXPECT_EQ(Enumerate(n, 10), (std::vector<int32>{0, 1, 2, 3, 4}));
   EXPECT_EQ(Enumerate(n, 2), (std::vector<int32>{0, 1}));
}

TEST(EnumeratedTextTest, TimeCodeHint)
{
   const TimeCodeHintStringNormalizer n;
   // The low byte holds the rate, 1 for 29.97 and 2 for 30, and the high byte 1 for drop or 2 for
   // non-drop, so 0x0201 is 29.97 non-drop.
   CheckNormalize(n, {{I(0x0201), S("29.97 non-drop")},
                      {I(0x0202), S("30 non-drop")},
                      {I(0x0102), S("30 drop")},
                      {I(0), S("")},
                      {S("30"), EMPTY}});
   // A part that is not typed stays 0. "non-drop" contains "drop" and must still set the high byte
   // to 2.
   CheckDenormalize(n, {{S("30 drop"), I(0x0102)},
                        {S("29.97"), I(1)},
                        {S("non-drop"), I(0x0200)},
                        {S(""), I(0)},
                        {S("30 NON-DROP"), I(0x0202)}});
}

TEST(EnumeratedTextTest, SerialSettings)
{
   const SerialSettingsStringNormalizer n;
   // A speed goes to the nearest supported one: 100000 is 15200 away from 115200. Data bits end at
   // 7 or 8, an unknown parity letter becomes N, and parts left out become 8N1 and Hardware. A
   // blank gives the default settings, while empty text stays empty. 4294968496 is 2^32 + 1200, so
   // wrapping would give the slowest speed instead of the fastest.
   const struct
   {
      const char* text;
      const char* display;
      const char* compact;
   } cases[] = {
       {"9600", "9600, 8N1, Hardware", "9600,8N1,H"},
       {"19200,7e2,s", "19200, 7E2, Software", "19200,7E2,S"},
       {"100000,9X", "115200, 8N1, Hardware", "115200,8N1,H"},
       {"57600,8O1,n", "57600, 8O1, None", "57600,8O1,N"},
       {"-5,6", "1200, 7N1, Hardware", "1200,7N1,H"},
       {"1800,8", "1200, 8N1, Hardware", "1200,8N1,H"}, // a tie goes to the lower speed
       {" ", "38400, 8N1, Hardware", "38400,8N1,H"},
       {"", "", ""},
       // Speeds past the integer ranges saturate: they are the fastest or slowest, never wrapped around.
       {"4294968496", "230400, 8N1, Hardware", "230400,8N1,H"},
       {"99999999999999999999999", "230400, 8N1, Hardware", "230400,8N1,H"},
       {"-99999999999999999999999", "1200, 8N1, Hardware", "1200,8N1,H"},
   };
   for (const auto& c : cases)
   {
      EXPECT_EQ(Norm(n, S(c.text)), S(c.display)) << c.text;
      EXPECT_EQ(Denorm(n, S(c.text)), S(c.compact)) << c.text;
      EXPECT_EQ(Denorm(n, S(c.display)), S(c.compact)) << c.text; // the display form reads back
   }
}

TEST(EnumeratedTextTest, TrackNumbers)
{
   const RBKMTrackStringNormalizer n;
   // The low byte is the track counted from 0, the high byte the number after the point as it
   // stands: 0x0302 shows 3.3. A float shows 0, the same text as -1.
   CheckNormalize(n, {{I(-1), S("0")}, {I(0), S("1")}, {I(63), S("64")}, {I(0x0302), S("3.3")}, {F(2.0f), S("0")}});
   // Tracks stop at 64 and the number after the point at 63 (0x3F); a negative one there becomes
   // 0. 4294967299 is 2^32 + 3 and would wrap to track 3, and 3.4294967297 to 3.1.
   CheckDenormalize(n, {{S("1"), I(0)},
                        {S("64"), I(63)},
                        {S("100"), I(63)},
                        {S("0"), I(-1)},
                        {S("-4"), I(-1)},
                        {S("3.2"), I(0x0202)},
                        {S("3.99"), I(0x3F02)},
                        {S("0.5"), I(-1)},
                        // Numbers past the int32 range saturate instead of wrapping to small tracks.
                        {S("4294967299"), I(63)},
                        {S("-4294967295"), I(-1)},
                        {S("3.4294967297"), I(0x3F02)},
                        {S("3.-5"), I(0x0002)}});
}

} // namespace enumerated_text_test
