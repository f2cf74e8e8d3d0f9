/*
 * Checks the text form of pointers and the numbering of names. A pointer becomes sixteen letters
 * and must come back unchanged, while names and texts get their trailing number raised or a new
 * one appended. The tables hold the edge cases, such as empty text, missing numbers and a number
 * at the top of its range.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "qorvcommon/util/PointerTags.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{
// Makes pointers from plain numbers; they are only converted and compared, not dereferenced.
void* PointerOf(uint64 value)
{
   return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}
} // namespace

TEST(PointerTagsTest, EncodesAndDecodesPointers)
{
   // Each letter stands for four bits, A for 0 up to P for 15, lowest bits first: 0x1F2E gives E,
   // 2, F, 1 and so O, C, P, B, followed by A for each zero.
   EXPECT_STREQ(PointerToASCII(PointerOf(0x1F2E)).Cstr(), "OCPBAAAAAAAAAAAA");
   EXPECT_STREQ(PointerToASCII(nullptr).Cstr(), "AAAAAAAAAAAAAAAA");
   EXPECT_EQ(ASCIIToPointer(String("OCPBAAAAAAAAAAAA")), PointerOf(0x1F2E));

   int local = 0;
   const uint64 samples[] = {0,
                             1,
                             0x1F2E,
                             0x8000000000000000ull,
                             0xFFFFFFFFFFFFFFFFull,
                             0x0123456789ABCDEFull,
                             static_cast<uint64>(reinterpret_cast<uintptr_t>(&local))};
   for (uint64 s : samples)
   {
      const String text = PointerToASCII(PointerOf(s));
      // Stops the test on a wrong length, as the loop below reads sixteen letters.
      ASSERT_EQ(text.Length(), 16u);
      for (uint32 i = 0; i < 16; i++) EXPECT_TRUE((text[i] >= 'A') && (text[i] <= 'P')) << text.Cstr();
      EXPECT_EQ(ASCIIToPointer(text), PointerOf(s)) << text.Cstr();
      // A seventeenth letter is ignored; one letter too few gives null.
      String longer = text;
      longer += 'P';
      EXPECT_EQ(ASCIIToPointer(longer), PointerOf(s));
      EXPECT_EQ(ASCIIToPointer(text.Substring(0, 15)), nullptr);
   }
   EXPECT_EQ(ASCIIToPointer(String("")), nullptr);
}

TEST(PointerTagsTest, MakesUniqueNames)
{
   struct Case
   {
      const char* name;
      uint32 minNumber;
      const char* expected;
   };
   // The new number is the larger of the old one plus one and the minimum: "Cue #3" gives 4 with
   // minimum 1, but 10 with minimum 10. 4294967295 has no successor in 32 bits, so the minimum 7
   // is used. "Mix 7" loses only its digit, which leaves two spaces before "#8".
   const Case cases[] = {
       {"Cue", 1, "Cue #1"}, {"Cue #3", 1, "Cue #4"}, {"Cue #3", 10, "Cue #10"},        {"Cue", 0, "Cue #1"},
       {"", 5, " #5"},       {"   ", 5, " #5"},       {"Mix 7", 2, "Mix  #8"},          {"  Cue #9  ", 1, "Cue #10"},
       {"#", 3, "# #3"},     {"42", 1, " #43"},       {"Cue #4294967295", 7, "Cue #7"},
   };
   for (const Case& c : cases) EXPECT_STREQ(GetUniqueName(String(c.name), c.minNumber).Cstr(), c.expected) << c.name;
}

TEST(PointerTagsTest, IncrementsTextSuffixes)
{
   struct Case
   {
      const char* text;
      const char* suffix;
      const char* expected;
   };
   // Only the digits at the very end count, and leading zeros are lost: "track009" becomes
   // "track10". The suffix is appended where the text has no number, and without a suffix such a
   // text stays as it is.
   const Case cases[] = {
       {"Take 9", nullptr, "Take 10"}, {"track009", nullptr, "track10"},
       {"rev1.9", nullptr, "rev1.10"}, {"Take", " 2", "Take 2"},
       {"41", nullptr, "42"},          {"", nullptr, ""},
       {"Take", nullptr, "Take"},      {"", "x", "x"},
   };
   for (const Case& c : cases) EXPECT_STREQ(IncrementTextSuffix(String(c.text), c.suffix).Cstr(), c.expected) << c.text;
}
