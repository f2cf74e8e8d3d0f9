/*
 * Checks the conversions between time code fields, packed frame counts, MIDI time code words,
 * texts and nanoseconds. Expected values are fixed numbers where they can be worked out by hand;
 * round trips and a separate floating-point calculation cover the wider ranges. Formats are
 * numbered 0 to 8, with 6 and 8 using drop frame, and a larger number ends the process in the
 * conversions. The packed texts count 30 frames a second and wrap at 24 hours, while the
 * nanosecond conversions let the hours grow.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

#include "qorvcommon/util/TimeCode.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

// Bundles the five fields so that one comparison covers them all. The order of the members
// matters, as the tables fill them by position.
struct TC
{
   uint32 h, m, s, f, hundredths;
   bool operator==(const TC&) const = default;
};

// Lets a failed comparison print the fields as a time instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const TC& t)
{
   return os << t.h << ":" << t.m << ":" << t.s << ":" << t.f << "." << t.hundredths;
}

// The fields come back through reference parameters, which are gathered here into one value.
TC FromNanos(uint64 ns, uint32 format)
{
   TC t{};
   NanosecondsToSMPTE(ns, format, t.h, t.m, t.s, t.f, t.hundredths);
   return t;
}

// The format comes first in this direction but second in the opposite one; both are plain
// integers, so a swap would still compile.
uint64 ToNanos(uint32 format, const TC& t)
{
   return SMPTEToNanoseconds(format, t.h, t.m, t.s, t.f, t.hundredths);
}

} // namespace

TEST(TimeCodeTest, PackedSMPTETexts)
{
   // -1 stands for "no time" and gives an empty text, while 0 is a real time.
   EXPECT_EQ(SMPTEToString(-1), "");
   EXPECT_STREQ(SMPTEToString(0).Cstr(), "00:00:00:00");
   // The hour is taken modulo 24, so hour 25 shows as 01.
   EXPECT_STREQ(SMPTEToString(PackSMPTE(25, 0, 0, 0)).Cstr(), "01:00:00:00");
   EXPECT_STREQ(SMPTEToString(PackSMPTE(23, 59, 59, 29)).Cstr(), "23:59:59:29");

   struct Case
   {
      const char* text;
      int expected;
   };
   // With 30 frames a second an hour has 108000 frames and a minute 1800, so 01:02:03:04 is 108000
   // + 3600 + 90 + 4 = 111694. Missing fields count as zero. A field is cut to eight bits: 300
   // seconds become 44. Blank text gives -1, but text without digits gives 0.
   const Case cases[] = {
       {"01:02:03:04", 111694},
       {"  ", -1},
       {"", -1},
       {"1:2", 111600},
       {"0:0:300", 44 * 30},
       {"\t 10h 20m 30s 5f", PackSMPTE(10, 20, 30, 5)},
       {"abc", 0},
   };
   for (const Case& c : cases) EXPECT_EQ(StringToSMPTE(c.text), c.expected) << "[" << c.text << "]";
   EXPECT_EQ(StringToSMPTE(nullptr), -1);

   // These values lie on both sides of each carry: second, minute and hour, up to 2591999, the
   // last frame of a day.
   for (int v : {0, 1, 29, 30, 1799, 1800, 107999, 108000, 2591999})
   {
      uint8 h, m, s, f;
      UnpackSMPTE(v, h, m, s, f);
      EXPECT_EQ(PackSMPTE(h, m, s, f), v);
      EXPECT_EQ(StringToSMPTE(SMPTEToString(v).Cstr()), v);
   }
}

TEST(TimeCodeTest, FormatNamesAndRates)
{
   struct Case
   {
      uint32 format;
      const char* longName;
      const char* shortName;
      uint64 fpsTimes100;
   };
   const Case cases[] = {
       {0, "Invalid", "Invalid", 1},
       {1, "Nanos", "Nanos", 100000000000ULL},
       {2, "Samples", "Samples", 9600000},
       {3, "24fps", "24fps", 2400},
       {4, "25fps", "25fps", 2500},
       {5, "29.97", "29.97", 2997},
       {6, "29.97 drop frame", "29.97DF", 2997},
       {7, "30fps", "30fps", 3000},
       {8, "30fps drop frame", "30DF", 3000},
       {9, "Unknown", "Unknown", 1},
   };
   for (const Case& c : cases)
   {
      EXPECT_STREQ(GetSMPTEFormatDescription(c.format, false), c.longName);
      EXPECT_STREQ(GetSMPTEFormatDescription(c.format, true), c.shortName);
      // An unknown format gives 1 here instead of ending the process, so row 9 can be tested like
      // the others.
      EXPECT_EQ(GetFramesPerSecondTimesOneHundred(c.format), c.fpsTimes100) << c.format;
      // "Unknown" is left out because it is no format's name and cannot be turned back into 9.
      if (c.format <= 8)
      {
         EXPECT_EQ(ParseSMPTEFormatDescription(c.longName), c.format);
         EXPECT_EQ(ParseSMPTEFormatDescription(String(c.shortName)), c.format);
      }
   }
   EXPECT_EQ(GetNominalFPS(2), 96000u);
   // The nominal rate is the number of frames counted in a second, so 29.97 drop frame reports 30.
   EXPECT_EQ(GetNominalFPS(6), 30u);
}

TEST(TimeCodeTest, ParsesFormatDescriptions)
{
   struct Case
   {
      const char* text;
      uint32 expected;
   };
   // Case does not matter, and the beginning of a name is enough. In these rows a beginning shared
   // by several names gives the highest format: "29.9" gives 6, "30" gives 8 and empty text 8,
   // while the complete name "29.97" gives 5.
   const Case cases[] = {
       {"30df", 8},   {"30DF", 8}, {"29.97", 5}, {"29.9", 6}, {"30", 8},      {"n", 1}, {"SAMPLES", 2},
       {"29.97d", 6}, {"24", 3},   {"", 8},      {"fps", 0},  {"Invalid", 0}, {"i", 0},
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(ParseSMPTEFormatDescription(c.text), c.expected) << "[" << c.text << "]";
      EXPECT_EQ(ParseSMPTEFormatDescription(String(c.text)), c.expected) << "[" << c.text << "]";
   }
   // The cast chooses between the two overloads, and null is treated like empty text.
   EXPECT_EQ(ParseSMPTEFormatDescription(static_cast<const char*>(nullptr)), 8u);
}

TEST(TimeCodeTest, ConversionsToNanosecondsAndBack)
{
   struct Case
   {
      uint32 format;
      TC tc;
      uint64 ns;
   };
   // Drop frame skips two numbers in each minute except every tenth, so 00:01:00:02 is frame 1800,
   // and 1800 / 29.97 is 60.06006006 seconds. Ten minutes hold 17982 frames, which last exactly
   // 600 seconds at 29.97 but 599.4 at 30. In format 2 the frame field counts samples out of
   // 96000, and in format 1 nanoseconds. Fractions of a nanosecond are cut off.
   const Case cases[] = {
       {6, {0, 1, 0, 2, 0}, 60060060060ULL},
       {6, {0, 0, 59, 29, 0}, 60026693359ULL},
       {6, {0, 10, 0, 0, 0}, 600000000000ULL},
       {6, {1, 0, 0, 0, 0}, 3600000000000ULL},
       {8, {0, 10, 0, 0, 0}, 599400000000ULL},
       {2, {0, 0, 1, 48000, 0}, 1500000000ULL},
       {2, {0, 0, 0, 48000, 0}, 500000000ULL},
       {1, {1, 2, 3, 4, 0}, 3723000000004ULL},
       {7, {0, 0, 1, 15, 50}, 1516666666ULL},
       {3, {2, 0, 0, 0, 0}, 7200000000000ULL},
       {0, {0, 0, 0, 0, 0}, 0},
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(ToNanos(c.format, c.tc), c.ns) << "format " << c.format << " " << c.tc;
      EXPECT_EQ(FromNanos(c.ns, c.format), c.tc) << "format " << c.format << " " << c.ns;
   }
   // Format 0 has no time base, so any duration gives zeros. The extra parentheses keep the macro
   // from splitting its argument at the commas inside the braces.
   EXPECT_EQ(FromNanos(12345, 0), (TC{0, 0, 0, 0, 0}));
}

TEST(TimeCodeTest, EveryValidFieldRoundTripsInEveryFrameFormat)
{
   // Starts at 2, since format 0 has no time base and format 1 counts nanoseconds instead of
   // frames.
   for (uint32 format = 2; format <= 8; format++)
   {
      const uint32 fps = GetNominalFPS(format);
      const bool drop = (format == 6) || (format == 8);
      // Hours far above 23 are included because this conversion must not wrap at a day.
      for (uint32 h : {0u, 1u, 23u, 99u, 149u, 1000u, 100000u})
         for (uint32 m : {0u, 1u, 9u, 10u, 59u})
            for (uint32 s : {0u, 1u, 59u})
               for (uint32 f : {0u, 1u, 2u, fps / 2, fps - 1})
               {
                  if (drop && (s == 0) && (f < 2) && ((m % 10) != 0)) continue; // numbers that drop frame skips
                  const TC tc{h, m, s, f, 0};
                  EXPECT_EQ(FromNanos(ToNanos(format, tc), format), tc) << "format " << format;
               }
   }
}

TEST(TimeCodeTest, NearestHundredthOfOneHundredBecomesTheNextFrame)
{
   // 30 fps: a frame lasts 33 333 333.3 ns; 1 ns short of the next frame rounds to it.
   EXPECT_EQ(FromNanos(66666666, 7), (TC{0, 0, 0, 2, 0}));
   // 50000000 ns are one and a half frames, so the remainder stays at 50 hundredths and nothing is
   // carried.
   EXPECT_EQ(FromNanos(33333333 + 16666667, 7), (TC{0, 0, 0, 1, 50}));
}

// The conversions keep their full range instead of wrapping: sample counts past 53 hours, 29.97 past 5 000 hours.
TEST(TimeCodeTest, LongTimesNeitherWrapNorOverflow)
{
   struct Case
   {
      uint32 format;
      TC tc;
   };
   // Sixty hours at 96000 samples a second are 20736000000 samples; multiplied by a billion before
   // dividing, that would exceed 64 bits.
   const Case cases[] = {
       {2, {60, 0, 0, 0, 0}},      {2, {1000, 30, 15, 95999, 0}}, {5, {6000, 0, 0, 0, 0}},    {6, {6000, 0, 0, 2, 0}},
       {3, {1000000, 0, 0, 0, 0}}, {7, {5000000, 59, 59, 29, 0}}, {8, {5000000, 0, 0, 0, 0}},
   };
   for (const Case& c : cases)
   {
      const uint64 ns = ToNanos(c.format, c.tc);
      // Frames actually numbered (drop frame skips 108 an hour), at the format's real rate.
      const bool drop = (c.format == 6) || (c.format == 8);
      const long double fps = (c.format == 2) ? 96000.0L : ((c.format == 3) ? 24.0L : 30.0L);
      const long double nominalFrames = (c.tc.h * 3600.0L + c.tc.m * 60.0L + c.tc.s) * fps + c.tc.f;
      // Recomputes the skipped numbers on its own: 108 an hour, 18 for each full ten minutes and 2
      // for each further minute. 6000 hours lose 648000 of their 648000000 nominal frames.
      const long double numbered = nominalFrames - (drop ? c.tc.h * 108.0L + c.tc.m / 10 * 18 + c.tc.m % 10 * 2 : 0);
      // Dividing by 30 and multiplying by 1000/999 is the same as dividing by 29.97.
      const long double expectedSeconds = numbered / fps * ((c.format == 5 || c.format == 6) ? 1000.0L / 999.0L : 1.0L);
      // One second of tolerance is enough to expose a wrapped result; the round trip below checks
      // the exact fields.
      EXPECT_NEAR(static_cast<long double>(ns) / 1e9L, expectedSeconds, 1.0L) << "format " << c.format << " " << c.tc;
      EXPECT_EQ(FromNanos(ns, c.format), c.tc) << "format " << c.format;
   }

   // Past the 64-bit range the result saturates instead of wrapping to a small time.
   EXPECT_EQ(SMPTEToNanoseconds(2, 40000000, 0, 0, 0, 0), UINT64_MAX);
   // 40000000 hours are 1.44e20 ns, while 64 bits end near 1.84e19.
   EXPECT_EQ(SMPTEToNanoseconds(1, 40000000, 0, 0, 0, 0), UINT64_MAX);
   EXPECT_EQ(SMPTEToNanoseconds(6, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF), UINT64_MAX);

   // The longest duration is about 5.12 million hours, and the smaller fields must still be within
   // their ranges there.
   const TC longest = FromNanos(UINT64_MAX, 5);
   EXPECT_GT(longest.h, 5000000u);
   EXPECT_LT(longest.m, 60u);
   EXPECT_LT(longest.f, 30u);
   EXPECT_EQ(FromNanos(UINT64_MAX, 1).h, UINT64_MAX / 3600000000000ULL);
}

TEST(TimeCodeTest, MidiTimeCodeWords)
{
   // One hour and five frames are 108000 + 5 frames. The reported flag is the bit of value 2 in
   // the last argument: set in 2, clear in 5.
   const uint32 word = PackMTCValue(6, 1, 0, 0, 5, 2);
   bool flag = false;
   EXPECT_EQ(GetFrameCountFromMTCValue(word, &flag), 108005u);
   EXPECT_TRUE(flag);
   EXPECT_EQ(GetFrameCountFromMTCValue(word), 108005u);
   GetFrameCountFromMTCValue(PackMTCValue(6, 1, 0, 0, 5, 5), &flag);
   EXPECT_FALSE(flag);

   struct Case
   {
      uint8 format, h, m, s, f, flags;
   };
   // The third row fills each field to its limit: 5, 7, 6, 6, 5 and 3 bits, together the whole
   // 32-bit word, so a field running into its neighbour would show.
   const Case cases[] = {{0, 0, 0, 0, 0, 0}, {8, 23, 59, 59, 29, 7}, {31, 127, 63, 63, 31, 7}, {6, 12, 34, 56, 7, 1}};
   for (const Case& c : cases)
   {
      uint8 format, h, m, s, f, flags;
      UnpackMTCValue(PackMTCValue(c.format, c.h, c.m, c.s, c.f, c.flags), format, h, m, s, f, flags);
      // Converting to int makes a failure print numbers instead of characters.
      EXPECT_EQ((std::vector<int>{format, h, m, s, f, flags}),
                (std::vector<int>{c.format, c.h, c.m, c.s, c.f, c.flags}));
   }
   // The hours begin at bit 25, so setting that bit adds one hour.
   EXPECT_EQ(PackMTCValue(0, 0, 0, 0, 0, 0) | (1u << 25), PackMTCValue(0, 1, 0, 0, 0, 0));

   for (uint32 count : {0u, 29u, 30u, 1799u, 108005u, 24u * 108000u - 1})
   {
      const uint32 w = GetMTCValueFromFrameCount(7, count, 3);
      EXPECT_EQ(GetFrameCountFromMTCValue(w), count);
      // The flags take the lowest three bits and the format the five above them.
      EXPECT_EQ((w >> 3) & 0x1F, 7u);
      EXPECT_EQ(w & 7, 3u);
   }
   // A frame count wraps at 24 hours, although the hour field itself can hold up to 127.
   EXPECT_EQ(GetFrameCountFromMTCValue(GetMTCValueFromFrameCount(0, 24 * 108000 + 5, 0)), 5u) << "hours wrap at 24";
}

TEST(TimeCodeDeathTest, FormatsAboveEightAreFatal)
{
   // This style runs the test program again for each death test instead of going on in a plain
   // fork.
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   // The log writes to stdout.
   EXPECT_EXIT(
       {
          dup2(2, 1);
          (void)GetNominalFPS(9);
       },
       testing::KilledBySignal(SIGABRT), "ASSERTION FAILED: .*Bad format to GetNominalFPS!");
   // The conversion reports the message of GetNominalFPS, so the format is checked there even when
   // all fields are zero.
   EXPECT_EXIT(
       {
          dup2(2, 1);
          (void)SMPTEToNanoseconds(9, 0, 0, 0, 0, 0);
       },
       testing::KilledBySignal(SIGABRT), "ASSERTION FAILED: .*Bad format to GetNominalFPS!");
   EXPECT_EXIT(
       {
          dup2(2, 1);
          uint32 v[5];
          NanosecondsToSMPTE(0, 200, v[0], v[1], v[2], v[3], v[4]);
       },
       testing::KilledBySignal(SIGABRT), "ASSERTION FAILED: .*Bad format to GetNominalFPS!");
}
