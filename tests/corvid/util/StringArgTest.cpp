/*
 * Checks how Arg() fills numbered placeholders in a String and how it turns each kind of value
 * into text. Each call replaces every occurrence of the lowest-numbered placeholder and returns
 * the result, so chained calls work through the numbers in ascending order. Most cases compare
 * with literals; where the text depends on the platform or is very long, snprintf() supplies the
 * expected value.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "corvid/support/Point.h"
#include "corvid/support/Rect.h"
#include "corvid/util/String.h"

using namespace corvid;

TEST(StringArgTest, PlaceholderChains)
{
   EXPECT_EQ(String("1%1 2%2 1%1").Arg(7).Arg("x"), "17 2x 17");
   EXPECT_EQ(String("%1 and %10").Arg(5), "5 and 50"); // plain substring replacement of "%1"
   // Numbers, not positions, set the order: the first Arg() fills %1 although %2 stands before it.
   EXPECT_EQ(String("%2 before %1").Arg("one").Arg("two"), "two before one");
   EXPECT_EQ(String("MinVal=[%1] MaxVal=[%2] ").Arg(1.5).Arg(2.0), "MinVal=[1.5] MaxVal=[2] ");
   EXPECT_EQ(String("100%% %1").Arg(3), "100%% 3"); // a '%' not followed by a digit is text
   EXPECT_EQ(String("%%1").Arg("v"), "%v");
   EXPECT_EQ(String("no placeholders").Arg(1), "no placeholders");
   // %01 counts as the lowest number, 1, but the text searched for is "%1", which does not occur.
   // The call therefore changes nothing, not even %2.
   EXPECT_EQ(String("%01 %2").Arg(1), "%01 %2"); // counted as 1 but not replaced
   // Numbers may start anywhere and have gaps: "a" takes %3, then the null pointer fills %5 with
   // empty text.
   EXPECT_EQ(String("%3-%5").Arg(String("a")).Arg(static_cast<const char*>(nullptr)), "a-");
   EXPECT_EQ(String("%1").Arg("%1"), "%1");
}

TEST(StringArgTest, ValueKinds)
{
   EXPECT_EQ(String("%1").Arg(true), "true");
   EXPECT_EQ(String("%1").Arg(false), "false");
   // An explicit format overrides the true/false words and prints the bool as an integer.
   EXPECT_EQ(String("%1").Arg(true, "%i"), "1");
   EXPECT_EQ(String("%1").Arg('Q'), "Q");
   EXPECT_EQ(String("%1").Arg(static_cast<unsigned char>(200)), "200");
   EXPECT_EQ(String("%1").Arg(static_cast<short>(-300)), "-300");
   EXPECT_EQ(String("%1").Arg(static_cast<unsigned short>(65535)), "65535");
   // The width of 2 includes the minus sign, so no zero is added.
   EXPECT_EQ(String("%1").Arg(-5, "%02i"), "-5");
   EXPECT_EQ(String("%1").Arg(5, "%06i"), "000005");
   EXPECT_EQ(String("%1").Arg(4000000000u), "4000000000");
   EXPECT_EQ(String("%1").Arg(static_cast<int64>(-9000000000LL)), "-9000000000");
   EXPECT_EQ(String("%1").Arg(static_cast<uint64>(18446744073709551615ULL)), "18446744073709551615");
   EXPECT_EQ(String("%1").Arg(-1LL, "%lli"), "-1");
   EXPECT_EQ(String("%1").Arg(7ULL, "%llu"), "7");
   EXPECT_EQ(String("%1").Arg(3.14159, "%.02f"), "3.14");

   EXPECT_EQ(String("p=%1").Arg(Point(1.5f, -2.0f)), "p=1.500000,-2.000000");
   EXPECT_EQ(String("%1").Arg(Point(1.5f, -2.0f), "(%.1f %.1f)"), "(1.5 -2.0)");
   EXPECT_EQ(String("%1").Arg(Rect(1, 2, 3, 4.25f), "%g/%g/%g/%g"), "1/2/3/4.25");

   char expected[32];
   int dummy = 0;
   snprintf(expected, sizeof(expected), "%p", static_cast<const void*>(&dummy));
   EXPECT_EQ(String("%1").Arg(static_cast<const void*>(&dummy)), expected);
}

TEST(StringArgTest, DecimalsRule)
{
   // Trailing zeros after the point are dropped down to minDecimals, and the point goes too if no
   // decimals remain. With limits 2 and 4, 3.14159 rounds to 3.1416 while 2.0 keeps two zeros. A
   // minimum above the maximum wins: 12.0 with 3 and 0 gives 12.000.
   const struct
   {
      double value;
      uint32 minDecimals, maxDecimals;
      const char* expected;
   } cases[] = {
       {1.5, 0, UINT32_MAX, "1.5"},  {2.0, 0, UINT32_MAX, "2"},     {0.1, 0, UINT32_MAX, "0.1"},
       {2.50, 0, UINT32_MAX, "2.5"}, {3.0, 1, UINT32_MAX, "3.0"},   {3.14159, 2, 4, "3.1416"},
       {2.0, 2, 4, "2.00"},          {0.25, 0, UINT32_MAX, "0.25"}, {-7.0, 0, UINT32_MAX, "-7"},
       {12.0, 0, 0, "12"},           {12.0, 3, 0, "12.000"},        {100.0, 0, UINT32_MAX, "100"},
   };
   for (const auto& c : cases)
      EXPECT_EQ(String("%1").Arg(c.value, c.minDecimals, c.maxDecimals), c.expected)
          << c.value << " " << c.minDecimals << " " << c.maxDecimals;
}

TEST(StringArgTest, HugeValuesGiveAllTheirDigits)
{
   // "%f" of 1e300 needs over 300 characters: more than a fixed formatting buffer would hold.
   char expected[512];
   snprintf(expected, sizeof(expected), "%.0f", 1e300);
   const String all = String("[%1]").Arg(1e300);
   EXPECT_EQ(all, String("[") + expected + "]");
   EXPECT_GT(all.Length(), 300u);

   snprintf(expected, sizeof(expected), "%f", -1e300);
   EXPECT_EQ(String("%1").Arg(-1e300, "%f"), expected);

   // A caller's format may also ask for a long text.
   const String wide = String("%1").Arg(42, "%400i");
   // 398 spaces of padding and two digits.
   EXPECT_EQ(wide.Length(), 400u);
   EXPECT_TRUE(wide.EndsWith(" 42"));
}
