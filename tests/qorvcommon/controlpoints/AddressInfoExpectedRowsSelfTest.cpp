// Consistency checks of the hand-written table of expected address-info rows: a slip in the table (a row left
// out, a sample address that cannot reach its row, a field out of range, two rows of one category with
// different category defaults) shows up here before the table is used to check the lookup itself.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "AddressInfoExpectedRows.inc"

namespace
{

constexpr uint16_t kMaster = 0x8006;
constexpr uint16_t kSelect = 0x8027;
constexpr uint16_t kLastWordToken = 0x80D1;
constexpr uint16_t kFirstIndexToken = 0x80D3; // -32557: every token from here to 0x7FFF is an index token

enum Family
{
   kTableRow = 0,
   kSelectRows = 1,
   kInfoRows = 2,
   kNormalizedRows = 3,
   kAsciiRows = 4,
   kMasterRows = 5
};

constexpr uint16_t PrefixOf(int family)
{
   return family == kInfoRows ? 0x8004 : family == kNormalizedRows ? 0x80B6 : family == kAsciiRows ? 0x8090 : kMaster;
}

bool IsCategoryToken(uint16_t t)
{
   return t >= 0x8000 && t < kFirstIndexToken;
}
bool IsIndexValue(uint16_t t)
{
   return t <= 0x7FFF;
} // a non-negative index, as the row tables write them

int LeadingCategoryTokens(const uint16_t (&t)[8])
{
   int n = 0;
   while (n < 8 && IsCategoryToken(t[n])) ++n;
   return n;
}

int Length(const uint16_t (&t)[8])
{
   int n = 8;
   while (n > 0 && t[n - 1] == 0) --n;
   return n;
}

using Tokens = std::vector<uint16_t>;

Tokens ToVector(const uint16_t (&t)[8])
{
   return Tokens(t, t + 8);
}

Tokens Rest(const uint16_t (&t)[8])
{
   Tokens r(t + 1, t + 8);
   r.push_back(0);
   return r;
}

// Index of the reachable entry whose sample is exactly these tokens, or -1.
int FindEntry(const Tokens& tokens)
{
   for (size_t i = 0; i < kNumRows; ++i)
   {
      const ExpectedAddressInfoRow& r = kExpectedAddressInfoRows[i];
      if (r.reachable && ToVector(r.tokens) == tokens) return static_cast<int>(i);
   }
   return -1;
}

std::string Describe(const uint16_t (&t)[8])
{
   std::string s;
   for (uint16_t x : t)
   {
      char buf[16];
      snprintf(buf, sizeof(buf), "%s%04X", s.empty() ? "" : " ", x);
      s += buf;
   }
   return s;
}

// Checks that a sample address reaches a row of the given entry by the rules of its family; used for the
// entries' own samples and for the alternates.
void ExpectSampleFitsRow(const uint16_t (&t)[8], const ExpectedAddressInfoRow& row, const char* what)
{
   SCOPED_TRACE(std::string(what) + ": " + row.row + " sample " + Describe(t));
   switch (row.family)
   {
   case kTableRow:
   {
      ASSERT_TRUE(IsCategoryToken(t[0]));
      EXPECT_LE(t[0], kLastWordToken);
      EXPECT_NE(t[0], kMaster);
      EXPECT_NE(t[1], kSelect);
      EXPECT_NE(t[2], kSelect);
      const int cats = LeadingCategoryTokens(t);
      EXPECT_LE(cats, row.numTokens);
      for (int i = cats; i < 8; ++i) EXPECT_FALSE(IsCategoryToken(t[i])) << "category token after an index, at " << i;
      for (int i = row.numTokens; i < 8; ++i) EXPECT_EQ(t[i], 0) << "token past the row's token count, at " << i;
      break;
   }
   case kSelectRows:
   {
      ASSERT_GE(t[0], 0x8000) << "a negative first token";
      EXPECT_NE(t[0], kMaster);
      if (row.numTokens == 3)
         EXPECT_EQ(t[1], kSelect);
      else
      {
         EXPECT_NE(t[1], kSelect);
         EXPECT_EQ(t[2], kSelect);
      }
      break;
   }
   case kInfoRows:
   case kNormalizedRows:
   case kAsciiRows:
   {
      EXPECT_EQ(t[0], PrefixOf(row.family));
      const int rest = FindEntry(Rest(t));
      ASSERT_GE(rest, 0) << "the rest of the address must be another entry's sample";
      const ExpectedAddressInfoRow& r = kExpectedAddressInfoRows[rest];
      EXPECT_GE(r.numTokens, 1);
      EXPECT_LE(r.numTokens, 7);
      EXPECT_EQ(row.numTokens, r.numTokens + 1);
      if (row.family == kAsciiRows)
      {
         // ASCII Command/Reply Log Filter is the log-filter row of the table, not an ASCII prefix row.
         const bool logFilter = (t[1] == 0x8032 || t[1] == 0x8091) && t[2] == 0x8092 && t[3] == 0x808D;
         EXPECT_FALSE(logFilter);
      }
      break;
   }
   case kMasterRows:
   {
      EXPECT_EQ(t[0], kMaster);
      const Tokens rest = Rest(t);
      const int restEntry = FindEntry(rest);
      int expected = LeadingCategoryTokens(t);
      if (restEntry >= 0)
      {
         const ExpectedAddressInfoRow& r = kExpectedAddressInfoRows[restEntry];
         EXPECT_NE(r.flags & 0x40u, 0u) << "rest row " << r.row << " is not masterable";
         if (r.flags & 0x1000u) ++expected;
      }
      else
      {
         // Not an entry's sample: it must be a Select row 1 or 2 address with more tokens after Select.
         ASSERT_GE(rest[0], 0x8000) << "a negative first token";
         EXPECT_NE(rest[0], kMaster);
         EXPECT_TRUE(rest[1] == kSelect || rest[2] == kSelect);
      }
      EXPECT_EQ(row.numTokens, expected);
      break;
   }
   default:
      ADD_FAILURE() << "unknown family " << row.family;
   }
}

TEST(AddressInfoExpectedRows, CountsMatchTheCatalogue)
{
   // 425 rows; each of the two trough slope rows has two entries, one per value category.
   EXPECT_EQ(kNumRows, 427u);

   std::map<int, int> perFamily;
   std::map<uint16_t, int> tableRowsPerFirstToken;
   for (const ExpectedAddressInfoRow& r : kExpectedAddressInfoRows)
   {
      ++perFamily[r.family];
      if (r.family == kTableRow) ++tableRowsPerFirstToken[r.tokens[0]];
   }
   EXPECT_EQ(perFamily[kSelectRows], 2);
   EXPECT_EQ(perFamily[kInfoRows], 7);
   EXPECT_EQ(perFamily[kNormalizedRows], 7);
   EXPECT_EQ(perFamily[kAsciiRows], 7);
   EXPECT_EQ(perFamily[kMasterRows], 8);
   EXPECT_EQ(tableRowsPerFirstToken[0x800A], 73); // Input, trough slope twice
   EXPECT_EQ(tableRowsPerFirstToken[0x800B], 89); // Output, trough slope twice
   EXPECT_EQ(tableRowsPerFirstToken[0x8009], 32); // System
   EXPECT_EQ(tableRowsPerFirstToken[0x800D], 12); // VGroup
   EXPECT_EQ(tableRowsPerFirstToken[0x8011], 22); // CueListPlayer
   EXPECT_EQ(tableRowsPerFirstToken[0x8014], 25); // Reelbank
   EXPECT_EQ(tableRowsPerFirstToken[0x80AA], 52); // MatrixRow
   EXPECT_EQ(tableRowsPerFirstToken[0x80B0], 24); // Pellion

   // Totals stated with the window codes and the flag bits: 146 rows carry 'qnw0', 128 rows carry bit 0
   // (the duplicated trough slope entries carry 'qnw5'/'qnw6' and bit 0, so they add two to the latter).
   int qnw0 = 0, bit0 = 0;
   for (const ExpectedAddressInfoRow& r : kExpectedAddressInfoRows)
   {
      qnw0 += r.windowType == 0x716E7730u;
      bit0 += (r.flags & 1u) != 0;
   }
   EXPECT_EQ(qnw0, 146);
   EXPECT_EQ(bit0, 128 + 2);

   EXPECT_GT(kNumAlternates, 0u);
   EXPECT_GT(kNumBlanks, 0u);
}

TEST(AddressInfoExpectedRows, FieldsAreWithinTheirRanges)
{
   const std::set<int> kinds = {0, 1, 2, 3, 4, 6, 7, 8, 9, 12};
   const std::set<char> windowCodes = {'0', '1', '2', '3', '5', '6', '8', '9', ':', ';',
                                       '<', '?', 'C', 'D', 'F', 'H', 'I', 'K', 'O', 'Y'};
   for (size_t i = 0; i < kNumRows; ++i)
   {
      const ExpectedAddressInfoRow& r = kExpectedAddressInfoRows[i];
      SCOPED_TRACE(std::to_string(i) + ": " + r.row);
      EXPECT_GE(r.valueCategory, 0);
      EXPECT_LE(r.valueCategory, 118);
      EXPECT_EQ(r.windowType & 0xFFFFFF00u, 0x716E7700u);
      EXPECT_EQ(windowCodes.count(static_cast<char>(r.windowType & 0xFF)), 1u);
      EXPECT_GE(r.setPolicy, 0);
      EXPECT_LE(r.setPolicy, 2);
      EXPECT_GE(r.synthesisPolicy, 0);
      EXPECT_LE(r.synthesisPolicy, 37);
      EXPECT_EQ(r.flags & ~0x7FFFFu, 0u) << "flags beyond the 19 bits";
      EXPECT_EQ(r.flags & 0x4380u, 0u) << "bits 7 to 9 and 14 are set on no row";
      EXPECT_TRUE(IsCategoryToken(r.isolateCategory1) && r.isolateCategory1 <= kLastWordToken);
      EXPECT_TRUE(IsCategoryToken(r.isolateCategory2) && r.isolateCategory2 <= kLastWordToken);
      if (r.isolateCategory1 == 0x8003)
      {
         EXPECT_EQ(r.isolateCategory2, 0x8003);
      }
      EXPECT_GE(r.isolateIndex, 0);
      EXPECT_LE(r.isolateIndex, 8);
      EXPECT_GE(r.numTokens, 1);
      EXPECT_LE(r.numTokens, 8);
      EXPECT_TRUE(r.defaultSource == 0 || r.defaultSource == 1);
      EXPECT_EQ(kinds.count(r.defaultKind), 1u) << r.defaultKind;
      EXPECT_TRUE(r.reachable == 0 || r.reachable == 1);
      EXPECT_EQ(r.defaultText != nullptr, r.defaultKind == 4);
      switch (r.defaultKind)
      {
      case 1:
         EXPECT_TRUE(r.defaultInteger == 0 || r.defaultInteger == 1);
         EXPECT_EQ(r.defaultNumber, static_cast<double>(r.defaultInteger));
         break;
      case 3:
         EXPECT_GE(r.defaultInteger, INT32_MIN);
         EXPECT_LE(r.defaultInteger, INT32_MAX);
         EXPECT_EQ(r.defaultNumber, static_cast<double>(r.defaultInteger));
         break;
      case 9:
         EXPECT_EQ(r.defaultNumber, static_cast<double>(r.defaultInteger));
         break;
      case 2:
         EXPECT_EQ(r.defaultInteger, 0);
         EXPECT_EQ(static_cast<double>(static_cast<float>(r.defaultNumber)), r.defaultNumber)
             << "a float payload must be exact as a float";
         break;
      default:
         EXPECT_EQ(r.defaultInteger, 0);
         EXPECT_EQ(r.defaultNumber, 0.0);
      }
      if (r.family != kTableRow)
      {
         EXPECT_EQ(r.windowType, 0x716E7730u);
         EXPECT_EQ(r.isolateCategory1, 0x8003);
         EXPECT_EQ(r.defaultSource, 0);
      }
   }
}

TEST(AddressInfoExpectedRows, RowsOfOneFamilyDifferOnlyInTokenCount)
{
   std::map<int, std::set<int>> counts;
   std::map<int, std::tuple<int, uint32_t, int, int, uint32_t, int, int, int>> fields;
   for (const ExpectedAddressInfoRow& r : kExpectedAddressInfoRows)
   {
      if (r.family == kTableRow) continue;
      EXPECT_TRUE(counts[r.family].insert(r.numTokens).second) << "two rows with one token count: " << r.row;
      if (r.family == kSelectRows) continue; // the two Select rows also differ in their isolate index
      const auto f = std::make_tuple(r.valueCategory, r.windowType, r.setPolicy, r.synthesisPolicy, r.flags,
                                     r.isolateIndex, r.defaultKind, r.isolateCategory2);
      auto [it, fresh] = fields.emplace(r.family, f);
      if (!fresh)
      {
         EXPECT_EQ(it->second, f) << r.row;
      }
   }
   EXPECT_EQ(counts[kInfoRows], (std::set<int>{2, 3, 4, 5, 6, 7, 8}));
   EXPECT_EQ(counts[kNormalizedRows], (std::set<int>{2, 3, 4, 5, 6, 7, 8}));
   EXPECT_EQ(counts[kAsciiRows], (std::set<int>{2, 3, 4, 5, 6, 7, 8}));
   EXPECT_EQ(counts[kMasterRows], (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
   EXPECT_EQ(counts[kSelectRows], (std::set<int>{3, 4}));
}

TEST(AddressInfoExpectedRows, SamplesReachTheirRows)
{
   for (size_t i = 0; i < kNumRows; ++i)
   {
      const ExpectedAddressInfoRow& r = kExpectedAddressInfoRows[i];
      SCOPED_TRACE(std::to_string(i));
      if (!r.reachable)
      {
         // Only prefix rows can be out of reach, and they hold no sample.
         EXPECT_NE(r.family, kTableRow);
         EXPECT_EQ(Length(r.tokens), 0);
         EXPECT_EQ(r.sampleLength, 0);
         continue;
      }
      EXPECT_GE(r.sampleLength, Length(r.tokens));
      EXPECT_LE(r.sampleLength, 8);
      if (r.family == kTableRow)
      {
         EXPECT_EQ(r.sampleLength, r.numTokens) << r.row;
         // The entries' own samples use index values 0..32767 only, as the row tables write them.
         for (int k = LeadingCategoryTokens(r.tokens); k < 8; ++k) EXPECT_TRUE(IsIndexValue(r.tokens[k])) << r.row;
      }
      ExpectSampleFitsRow(r.tokens, r, "entry");
   }
   for (const ExpectedAddressInfoAlternate& a : kExpectedAddressInfoAlternates)
   {
      ASSERT_GE(a.rowIndex, 0);
      ASSERT_LT(static_cast<size_t>(a.rowIndex), kNumRows);
      const ExpectedAddressInfoRow& r = kExpectedAddressInfoRows[a.rowIndex];
      EXPECT_TRUE(r.reachable) << a.pattern;
      ExpectSampleFitsRow(a.tokens, r, a.pattern);
   }
}

TEST(AddressInfoExpectedRows, BandRowsFollowTheirBandToken)
{
   // Trough slope: category 81 below band 2 (signed), 82 from band 2 on; both default to int32 1.
   int slopes = 0;
   auto checkSlope = [&](const uint16_t(&t)[8], const ExpectedAddressInfoRow& r)
   {
      if (r.valueCategory != 81 && r.valueCategory != 82) return;
      ++slopes;
      const bool below = static_cast<int16_t>(t[4]) < 2;
      EXPECT_EQ(below, r.valueCategory == 81) << r.row << " band " << static_cast<int16_t>(t[4]);
      EXPECT_EQ(r.defaultKind, 3);
      EXPECT_EQ(r.defaultInteger, 1);
   };
   for (const ExpectedAddressInfoRow& r : kExpectedAddressInfoRows)
      if (r.reachable) checkSlope(r.tokens, r);
   for (const ExpectedAddressInfoAlternate& a : kExpectedAddressInfoAlternates)
      checkSlope(a.tokens, kExpectedAddressInfoRows[a.rowIndex]);
   EXPECT_GE(slopes, 4);

   // Parametric frequency: each (first token, band) pair appears once, bands 0..9 plus one other band.
   std::map<uint16_t, std::set<int>> bands;
   for (const ExpectedAddressInfoRow& r : kExpectedAddressInfoRows)
      if (r.family == kTableRow && r.tokens[1] == 0x8022 && r.tokens[2] == 0x8051)
      {
         EXPECT_EQ(r.valueCategory, 7);
         EXPECT_EQ(r.defaultSource, 1);
         EXPECT_TRUE(bands[r.tokens[0]].insert(r.tokens[4]).second) << r.row;
      }
   ASSERT_EQ(bands.size(), 2u);
   for (const auto& [first, set] : bands)
   {
      EXPECT_EQ(set.size(), 11u) << first;
      for (int b = 0; b < 10; ++b) EXPECT_EQ(set.count(b), 1u) << first << " band " << b;
   }
}

TEST(AddressInfoExpectedRows, SampleAddressesAreDistinct)
{
   std::set<Tokens> seen;
   for (const ExpectedAddressInfoRow& r : kExpectedAddressInfoRows)
      if (r.reachable)
      {
         EXPECT_TRUE(seen.insert(ToVector(r.tokens)).second) << r.row;
      }
   for (const ExpectedAddressInfoAlternate& a : kExpectedAddressInfoAlternates)
      EXPECT_TRUE(seen.insert(ToVector(a.tokens)).second) << a.pattern;
   for (const ExpectedBlankAddress& b : kExpectedBlankAddresses)
      EXPECT_TRUE(seen.insert(ToVector(b.tokens)).second) << b.why;
}

TEST(AddressInfoExpectedRows, CategoryDefaultsAgreeAcrossRows)
{
   // Rows that take their category's default must agree on it: one category has one default value.
   std::map<int, std::tuple<int, int64_t, double, std::string>> byCategory;
   for (const ExpectedAddressInfoRow& r : kExpectedAddressInfoRows)
   {
      if (r.defaultSource != 0) continue;
      // The categories whose default is ambiguous are never taken from the category.
      EXPECT_TRUE(r.valueCategory != 7 && r.valueCategory != 20 && r.valueCategory != 21 && r.valueCategory != 22 &&
                  r.valueCategory != 35)
          << r.row;
      const auto d = std::make_tuple(r.defaultKind, r.defaultInteger, r.defaultNumber,
                                     std::string(r.defaultText ? r.defaultText : ""));
      auto [it, fresh] = byCategory.emplace(r.valueCategory, d);
      if (!fresh)
      {
         EXPECT_EQ(it->second, d) << r.row;
      }
   }
   EXPECT_GT(byCategory.size(), 50u);
}

} // namespace
