#include <strings.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvid/util/StringUtilities.h"

using namespace corvid;

namespace
{
int Sign(int v)
{
   return (v > 0) - (v < 0);
}
} // namespace

TEST(StringUtilitiesTest, NaturalOrder)
{
   const struct
   {
      const char *a, *b;
      int expected;
   } cases[] = {
       {"item2", "item10", -1},   {"item10", "item2", +1}, {"item10", "item10", 0},
       {"x007", "x7", -1},  // a leading zero makes it a fraction comparison
       {"1.5", "1.10", -1}, // the run 10 is compared as an integer
       {"a 1", "a1", -1},   // equal in natural order, strcmp decides
       {"ch2b", "ch2a", +1},      {"", "a", -1},           {"abc", "abd", -1},
       {"v1.2.10", "v1.2.9", +1}, {"100", "99", +1},
   };
   for (const auto& c : cases) EXPECT_EQ(Sign(NumericAwareStrcmp(c.a, c.b)), c.expected) << c.a << " vs " << c.b;

   EXPECT_LT(NumericAwareStrcasecmp("ABC", "abc"), 0); // equal without case: strcmp decides
   EXPECT_LT(NumericAwareStrcasecmp("apple", "BANANA"), 0);
   EXPECT_GT(NumericAwareStrcmp("apple", "BANANA"), 0);
   EXPECT_LT(NumericAwareStrcasecmp("File9", "file10"), 0);
}

TEST(StringUtilitiesTest, EditDistance)
{
   const struct
   {
      const char *a, *b;
      uint32 maxResult, expected;
   } cases[] = {
       {"back", "book", UINT32_MAX, 2}, {"flaw", "lawn", UINT32_MAX, 2},
       {"", "", UINT32_MAX, 0},         {"", "abcde", UINT32_MAX, 5},
       {"same", "same", 0, 0},          {"same", "same", 1, 0},
       {"back", "book", 1, 1},          {"abc", "xyz", 2, 2},
       {"a", "ab", UINT32_MAX, 1},
   };
   for (const auto& c : cases)
      EXPECT_EQ(GetLevenshteinDistanceAux(c.a, strlen(c.a), c.b, strlen(c.b), c.maxResult), c.expected)
          << c.a << " / " << c.b;

   // Work space beyond what fits on the stack.
   const std::string a(300, 'a'), b = std::string(295, 'a') + "bbbbbbb";
   EXPECT_EQ(GetLevenshteinDistanceAux(a.c_str(), 300, b.c_str(), 302, UINT32_MAX), 7u);
   EXPECT_EQ(GetLevenshteinDistanceAux(a.c_str(), 300, b.c_str(), 302, 4), 4u);
}

TEST(StringUtilitiesTest, Searches)
{
   const char* hay = "xxabcxxABC";
   EXPECT_EQ(StrcasestrEx(hay, 10, "ABC", 3, false), hay + 2);
   EXPECT_EQ(StrcasestrEx(hay, 10, "ABC", 3, true), hay + 7);
   EXPECT_EQ(StrcasestrEx(hay, 9, "ABC", 3, true), hay + 2); // only the first 9 bytes count
   EXPECT_EQ(StrcasestrEx(hay, 10, "abd", 3, false), nullptr);
   EXPECT_EQ(StrcasestrEx(hay, 10, "", 0, false), hay);
   EXPECT_EQ(StrcasestrEx(hay, 10, "", 0, true), hay + 10);
   EXPECT_EQ(StrcasestrEx(hay, 2, "ABC", 3, false), nullptr);
   EXPECT_EQ(StrcasestrEx(nullptr, 2, "A", 1, false), nullptr);
   EXPECT_EQ(Strcasestr(hay, "CX"), hay + 4);
   EXPECT_EQ(Strcasestr(hay, "q"), nullptr);

   const uint8 bytes[] = {1, 2, 0, 3, 0, 3, 4};
   const uint8 needle[] = {0, 3, 4};
   EXPECT_EQ(MemMem(bytes, 7, needle, 3), bytes + 4);
   EXPECT_EQ(MemMem(bytes, 7, needle, 2), bytes + 2);
   EXPECT_EQ(MemMem(bytes, 7, needle, 0), bytes);
   EXPECT_EQ(MemMem(bytes, 2, needle, 3), nullptr);
   EXPECT_EQ(MemMem(bytes + 4, 3, needle, 3), bytes + 4);
   EXPECT_EQ(MemMem(bytes, 3, needle, 3), nullptr);
}

// A needle that almost matches at every place of a long haystack: comparing at each place would cost the product of
// the lengths (past the test time-out here), a linear search milliseconds.
TEST(StringUtilitiesTest, ByteSearchReadsALongHaystackInLinearTime)
{
   std::vector<uint8> haystack(32u << 20, 'a');
   std::vector<uint8> needle(512u << 10, 'a');
   needle.back() = 'b';
   EXPECT_EQ(
       MemMem(haystack.data(), static_cast<uint32>(haystack.size()), needle.data(), static_cast<uint32>(needle.size())),
       nullptr);
   haystack.back() = 'b';
   EXPECT_EQ(
       MemMem(haystack.data(), static_cast<uint32>(haystack.size()), needle.data(), static_cast<uint32>(needle.size())),
       haystack.data() + haystack.size() - needle.size());
}

// Case-insensitive searches match what comparing at every place with strncasecmp() finds (a needle's NUL ends its
// comparison where the haystack holds a NUL too), in time linear in the lengths.
TEST(StringUtilitiesTest, CaseInsensitiveSearchFindsWhatEveryPlaceComparisonFinds)
{
   const auto reference = [](const std::string& hay, const std::string& needle, bool backwards) -> int64
   {
      if (hay.size() < needle.size()) return -1;
      const int64 last = static_cast<int64>(hay.size() - needle.size());
      for (int64 k = 0; k <= last; k++)
      {
         const int64 i = backwards ? last - k : k;
         if (strncasecmp(hay.data() + i, needle.data(), needle.size()) == 0) return i;
      }
      return -1;
   };
   const std::string hays[] = {"aAbAaBaAbab", std::string("ab\0cdAB\0x", 10), "aaaaaaaaab", "xyz", ""};
   const std::string needles[] = {"aab", "AB", "abab", std::string("ab\0zz", 5), std::string("\0", 1), "AAAB", "b", ""};
   for (const std::string& hay : hays)
      for (const std::string& needle : needles)
         for (const bool backwards : {false, true})
         {
            const char* found = StrcasestrEx(hay.data(), static_cast<uint32>(hay.size()), needle.data(),
                                             static_cast<uint32>(needle.size()), backwards);
            EXPECT_EQ((found == nullptr) ? -1 : found - hay.data(), reference(hay, needle, backwards))
                << "[" << hay << "] [" << needle << "] " << (backwards ? "backwards" : "forwards");
         }

   // A near-match at every place of a long haystack, either way (the product of the lengths is past the time-out).
   std::string hay(8u << 20, 'a');
   std::string needle(256u << 10, 'A');
   needle.back() = 'b';
   for (const bool backwards : {false, true})
      EXPECT_EQ(StrcasestrEx(hay.data(), static_cast<uint32>(hay.size()), needle.data(),
                             static_cast<uint32>(needle.size()), backwards),
                nullptr);
   hay.back() = 'B';
   EXPECT_EQ(StrcasestrEx(hay.data(), static_cast<uint32>(hay.size()), needle.data(),
                          static_cast<uint32>(needle.size()), true),
             hay.data() + hay.size() - needle.size());
}

TEST(StringUtilitiesTest, NumberParsers)
{
   EXPECT_EQ(Atoull("123abc"), 123u);
   EXPECT_EQ(Atoull("-5"), 0u);
   EXPECT_EQ(Atoull(" 5"), 0u);
   EXPECT_EQ(Atoull("18446744073709551615"), 18446744073709551615ULL);
   EXPECT_EQ(Atoull("18446744073709551616"), 0u); // wraps
   EXPECT_EQ(Atoull(nullptr), 0u);
   EXPECT_EQ(Atoll("-42"), -42);
   EXPECT_EQ(Atoll("--42"), 42);
   EXPECT_EQ(Atoll("-x"), 0);
   EXPECT_EQ(Atoll("-9223372036854775808"), INT64_MIN);
   EXPECT_EQ(Atoxll("0x1F"), 31u);
   EXPECT_EQ(Atoxll("1f"), 31u);
   EXPECT_EQ(Atoxll("0XaBcDeF01g"), 0xABCDEF01u);
   EXPECT_EQ(Atoxll("0x"), 0u);
   EXPECT_EQ(Atoxll("x1"), 0u);
}
