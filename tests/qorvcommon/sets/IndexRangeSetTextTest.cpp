// The text form of index range sets: what cue content stores must read back exactly.
#include <gtest/gtest.h>

#include <string>

#include "qorvcommon/sets/IndexRangeSetTestSupport.h"

using namespace corvid;
using namespace qorvcommon;
using qorvcommon_test::MakeSet;

namespace
{

using qorvcommon_test::NONE;
using qorvcommon_test::Z;
constexpr int UNKNOWN = INDEX_UNKNOWN_TOKEN;
// The cast makes the token negative before it is widened: 0x800A becomes -32758, and 0x800B
// becomes -32757. Being neighbours, the two can form one ascending range.
constexpr int INPUT = static_cast<int16>(0x800A);
constexpr int OUTPUT = static_cast<int16>(0x800B);

struct ParseCase
{
   const char* text;
   // True reads and prints numbers one-based, so the text "1" is index 0; false takes them as they
   // stand.
   bool userFriendly;
   IndexRangeSet expected;
   const char* printed; // ToString(true, userFriendly) of the parsed set
};

// The test framework finds this overload by argument type and uses it to show a case. "one" and
// "zero" name the number base.
void PrintTo(const ParseCase& c, std::ostream* os)
{
   *os << '"' << c.text << "\" " << (c.userFriendly ? "one" : "zero");
}

class IndexRangeSetParse : public testing::TestWithParam<ParseCase>
{
};

TEST_P(IndexRangeSetParse, ReadsAndPrints)
{
   const ParseCase& c = GetParam();
   IndexRangeSet s = MakeSet({{1, 1}, {2, 2}}); // parsing replaces what was there
   ASSERT_TRUE(s.FromString(c.text, c.userFriendly).IsOK());
   EXPECT_EQ(s, c.expected) << "text \"" << c.text << "\"";
   // The printed form is the normal one, not the input: "4-1" is stored as [0,3] and prints as
   // "1-4".
   EXPECT_STREQ(s.ToString(true, c.userFriendly).Cstr(), c.printed) << "text \"" << c.text << "\"";
}

// One-based, 0 has an index value of its own, Z, so "0-5" becomes two ranges, [Z,Z] and [0,4],
// which print together as "0-5" again. A word at the end of a one-based span counts as that zero,
// hence "Input-3" gives the same as "0-3"; zero-based, the same text is Unknown. An empty item
// between commas is kept as Unknown, and characters after a known word are ignored. Spaces
// separate items, so "5 - 6" is three of them, while the tabs in the case before it do not split
// the item.
INSTANTIATE_TEST_SUITE_P(
    Texts, IndexRangeSetParse,
    testing::Values(
        // Wildcard and None.
        ParseCase{"*", true, MakeSet({}), "*"}, ParseCase{"", true, MakeSet({}), "*"},
        ParseCase{"none", true, MakeSet({{NONE, NONE}}), "None"},
        ParseCase{"NONE", false, MakeSet({{NONE, NONE}}), "None"},
        ParseCase{"None", true, MakeSet({{NONE, NONE}}), "None"},
        // One-based numbers and the zero rules.
        ParseCase{"0", true, MakeSet({{Z, Z}}), "0"}, ParseCase{"1", true, MakeSet({{0, 0}}), "1"},
        ParseCase{"0-1", true, MakeSet({{Z, Z}, {0, 0}}), "0-1"},
        ParseCase{"0-5", true, MakeSet({{Z, Z}, {0, 4}}), "0-5"},
        ParseCase{"5-0", true, MakeSet({{Z, Z}, {0, 4}}), "0-5"}, ParseCase{"0-0", true, MakeSet({{Z, Z}}), "0"},
        ParseCase{"0--3", true, MakeSet({{Z, Z}, {0, 1}}), "0-2"},
        ParseCase{"0-40000", true, MakeSet({{Z, Z}, {0, 1}}), "0-2"}, ParseCase{"1-4", true, MakeSet({{0, 3}}), "1-4"},
        ParseCase{"4-1", true, MakeSet({{0, 3}}), "1-4"}, ParseCase{"1-4,8", true, MakeSet({{0, 3}, {7, 7}}), "1-4,8"},
        ParseCase{"0-3,10-12", true, MakeSet({{Z, Z}, {0, 2}, {9, 11}}), "0-3,10-12"},
        ParseCase{"2,0", true, MakeSet({{1, 1}, {Z, Z}}), "2,0"},
        ParseCase{"1,1", true, MakeSet({{0, 0}, {0, 0}}), "1,1"},
        // Bracket syntax and empty items.
        ParseCase{"[1:4 7]", true, MakeSet({{0, 3}, {6, 6}}), "1-4,7"},
        ParseCase{"1,,2", true, MakeSet({{0, 0}, {UNKNOWN, UNKNOWN}, {1, 1}}), "1,Unknown,2"},
        ParseCase{",", false, MakeSet({{UNKNOWN, UNKNOWN}, {UNKNOWN, UNKNOWN}}), "Unknown,Unknown"},
        // Words.
        ParseCase{"Input", true, MakeSet({{INPUT, INPUT}}), "Input"},
        ParseCase{"input", false, MakeSet({{INPUT, INPUT}}), "Input"},
        ParseCase{"Inputxyz", true, MakeSet({{INPUT, INPUT}}), "Input"},
        ParseCase{"Input-3", false, MakeSet({{UNKNOWN, UNKNOWN}}), "Unknown"},
        ParseCase{"Input-3", true, MakeSet({{Z, Z}, {0, 2}}), "0-3"},
        ParseCase{"Input-Output", true, MakeSet({{Z, Z}}), "0"},
        ParseCase{"Input-Output", false, MakeSet({{INPUT, OUTPUT}}), "Input,Output"},
        ParseCase{"Minimum,Maximum,Average", true, MakeSet({{-32768, -32768}, {-32767, -32767}, {-32766, -32766}}),
                  "Minimum,Maximum,Average"},
        ParseCase{"xyz", true, MakeSet({{static_cast<int16>(0x803E), static_cast<int16>(0x803E)}}), "X"},
        ParseCase{"jj", true, MakeSet({{UNKNOWN, UNKNOWN}}), "Unknown"},
        // Zero-based numbers.
        ParseCase{"0-3,7", false, MakeSet({{0, 3}, {7, 7}}), "0-3,7"},
        ParseCase{"32765,0-2,9-11", false, MakeSet({{Z, Z}, {0, 2}, {9, 11}}), "32765,0-2,9-11"},
        ParseCase{"9-4", false, MakeSet({{4, 9}}), "4-9"}, ParseCase{"\t5\t-\t6", false, MakeSet({{5, 6}}), "5-6"},
        ParseCase{"5 - 6", false, MakeSet({{5, 5}, {UNKNOWN, UNKNOWN}, {6, 6}}), "5,Unknown,6"}));

struct PrintCase
{
   IndexRangeSet set;
   // This matters for the set without ranges: true prints "*", false prints an empty text.
   bool wildcardAsStar;
   bool userFriendly;
   const char* expected;
};

// Raw range values are shown, because the printed text is the very thing under test.
void PrintTo(const PrintCase& c, std::ostream* os)
{
   *os << qorvcommon_test::Describe(c.set);
}

class IndexRangeSetPrint : public testing::TestWithParam<PrintCase>
{
};

TEST_P(IndexRangeSetPrint, Prints)
{
   const PrintCase& c = GetParam();
   EXPECT_STREQ(c.set.ToString(c.wildcardAsStar, c.userFriendly).Cstr(), c.expected);
}

// A run of category values is written as separate words, but a descending one prints just its
// first value, "Average". The zero merges with a following range that starts at index 0; before
// [1,4] it stays apart, as "0,2-5", and after [0,3] it stays behind, as "1-4,0". None is a word
// when it is the whole set; beside another range it prints as the number 32767, its value 32766
// plus one.
INSTANTIATE_TEST_SUITE_P(Sets, IndexRangeSetPrint,
                         testing::Values(PrintCase{MakeSet({}), false, true, ""},
                                         PrintCase{MakeSet({{Z, Z}}), true, false, "32765"},
                                         PrintCase{MakeSet({{-32768, -32766}}), true, true, "Minimum,Maximum,Average"},
                                         PrintCase{MakeSet({{-32766, -32768}}), true, true, "Average"},
                                         PrintCase{MakeSet({{0, 3}, {Z, Z}}), true, true, "1-4,0"},
                                         PrintCase{MakeSet({{Z, Z}, {1, 4}}), true, true, "0,2-5"},
                                         PrintCase{MakeSet({{NONE, NONE}, {0, 0}}), true, true, "32767,1"},
                                         PrintCase{MakeSet({{0, 32766}}), true, true, "1-32767"},
                                         PrintCase{MakeSet({{static_cast<int16>(0x80D2), static_cast<int16>(0x80D2)}}),
                                                   true, true, "Unknown"}));

// One-based, a range with the zero at one end cannot be written "n-0" or "0-n" (that reads back as the zero and the
// indices 1 to n): the zero goes as an item of its own, and the text reads back to the same values and prints again
// as it did.
TEST(IndexRangeSetText, RangesEndingAtTheZeroReadBackAsTheSameValues)
{
   // Z is 32765, which one-based prints as 0, while its neighbour 32764 prints as 32765. So [4,Z]
   // is written as the zero followed by 5-32765, and [0,Z] can use the joined form "0-32765".
   const struct
   {
      IndexRangeSet set;
      const char* text;
   } cases[] = {
       {MakeSet({{4, Z}}), "0,5-32765"},         {MakeSet({{0, Z}}), "0-32765"},
       {MakeSet({{Z - 1, Z}}), "0,32765"},       {MakeSet({{Z, NONE}}), "0,32767"},
       {MakeSet({{Z, Z}, {0, Z}}), "0,0-32765"}, {MakeSet({{1, 1}, {3, Z}, {7, 9}}), "2,0,4-32765,8-10"},
   };
   for (const auto& c : cases)
   {
      const String text = c.set.ToString(true, true);
      EXPECT_STREQ(text.Cstr(), c.text) << qorvcommon_test::Describe(c.set);
      IndexRangeSet back;
      ASSERT_TRUE(back.FromString(text, true).IsOK());
      // Unpacked values are compared instead of the sets, since the ranges are cut differently:
      // [4,Z] comes back as [Z,Z] and [4,32764].
      Queue<int16> want, got;
      ASSERT_TRUE(c.set.UnpackValues(want).IsOK());
      ASSERT_TRUE(back.UnpackValues(got).IsOK());
      EXPECT_EQ(got, want) << c.text;
      EXPECT_STREQ(back.ToString(true, true).Cstr(), text.Cstr()) << c.text;
   }
}

TEST(IndexRangeSetText, CategoryRunReadsBackAsSingleValues)
{
   const IndexRangeSet run = MakeSet({{-32768, -32766}});
   IndexRangeSet back;
   ASSERT_TRUE(back.FromString(run.ToString(true, true), true).IsOK());
   // The words are read one at a time and not joined, so one range of three values returns as
   // three ranges of one. The sets differ, but the value count stays 3.
   EXPECT_EQ(back, MakeSet({{-32768, -32768}, {-32767, -32767}, {-32766, -32766}}));
   EXPECT_EQ(back.GetNumValues(), run.GetNumValues());
}

TEST(IndexRangeText, ValueReadingRules)
{
   // The object only gives access to the method; it is const, so reading a value cannot change its
   // ends.
   const IndexRange r;
   struct Case
   {
      const char* text;
      bool userFriendly;
      int expected;
   } cases[] = {
       {"", true, UNKNOWN},
       {"0", true, Z},
       {"1", true, 0},
       {"2", true, 1},
       {"7abc", true, 6},
       {"7abc", false, 7},
       {"-3", false, UNKNOWN},
       {"40000", true, 0},
       {"40000", false, -25536},
       {"LEVEL", true, -32744},
       {"Levelx9", true, -32744},
   };
   for (const Case& c : cases)
      EXPECT_EQ(r.ValueFromString(c.text, c.userFriendly), c.expected) << "\"" << c.text << "\" " << c.userFriendly;
}

// Ends given in falling order are swapped, for words as well as numbers. A word paired with a
// number makes the whole range Unknown, and so does a missing first end: "-4" is not minus four.
TEST(IndexRangeText, RangeFromTextOrdersAndRejectsMixedKinds)
{
   struct Case
   {
      const char* text;
      bool userFriendly;
      IndexRange expected;
   } cases[] = {
       {"9-4", false, IndexRange(4, 9)},
       {" 3 ", true, IndexRange(2, 2)},
       {"Level-4", false, IndexRange(UNKNOWN, UNKNOWN)},
       {"Output-Input", false, IndexRange(INPUT, OUTPUT)},
       {"-4", false, IndexRange(UNKNOWN, UNKNOWN)},
   };
   for (const Case& c : cases)
   {
      // These starting ends match no expected result, so a call that left either one alone would
      // show.
      IndexRange r(100, 200);
      r.FromString(c.text, c.userFriendly);
      EXPECT_EQ(r, c.expected) << "\"" << c.text << "\"";
   }
}

} // namespace

namespace
{

TEST(IndexRangeText, LongItemsReadInLinearTime)
{
   // A stored or typed item of 200 000 characters must not cost one word lookup per character.
   const std::string tail(200000, 'q');
   const IndexRange r;
   // The word at the front still decides the value, however long the tail. With "jj" no word
   // matches at the front and the result is Unknown.
   EXPECT_EQ(r.ValueFromString(("Input" + tail).c_str(), true), INPUT);
   EXPECT_EQ(r.ValueFromString(("jj" + tail).c_str(), true), UNKNOWN);
   IndexRangeSet s;
   // The long item must also end at its comma, so that the 3 after it is read as index 2.
   ASSERT_TRUE(s.FromString(("Output" + tail + ",3").c_str(), true).IsOK());
   EXPECT_EQ(s, MakeSet({{OUTPUT, OUTPUT}, {2, 2}}));
}

} // namespace
