// A character set of the expression translation answers the same, and writes the same atom, whatever order its
// ranges came in; asking it whether it holds every character changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corvid/regex/ExpressionCharacterSet.h"
#include "corvid/regex/MatchCharacters.h"

using namespace corvid;

namespace
{

struct Range
{
   uint32 lo;
   uint32 hi;
};

struct SetCase
{
   const char* what;
   std::vector<Range> ranges; // a range of one is added as one character
   bool invert;
   bool holdsEveryCharacter;
};

// The set of the ranges in the order given: whether it holds every character, asked of it as a const set, and the
// atom it writes then.
std::pair<bool, std::string> Build(const std::vector<Range>& ranges, bool invert)
{
   ExpressionCharacterSet set;
   for (const Range& r : ranges) EXPECT_EQ((r.lo == r.hi) ? set.Add(r.lo) : set.AddRange(r.lo, r.hi), B_NO_ERROR);
   if (invert) EXPECT_EQ(set.Invert(), B_NO_ERROR);
   const ExpressionCharacterSet& asked = set;
   const bool holds = asked.HoldsEveryCharacter();
   String atom;
   EXPECT_EQ(set.Write(atom), B_NO_ERROR);
   return {holds, atom.Cstr()};
}

} // namespace

TEST(ExpressionCharacterSetTest, AnswersAndWritesTheSameInAnyOrder)
{
   const SetCase cases[] = {
       {"any character", {{0, MAX_CODE_POINT}}, false, true},
       {"adjacent ranges", {{0, 0x7F}, {0x80, 0xFFFF}, {0x10000, MAX_CODE_POINT}}, false, true},
       {"overlapping ranges", {{0, 0xFF}, {0x5000, MAX_CODE_POINT}, {0x100, 0x5000}, {0xE9, 0xE9}}, false, true},
       {"no NUL", {{1, MAX_CODE_POINT}}, false, false},
       {"one code point missing", {{0, 0xFF}, {0x100, 0x1FF}, {0x201, MAX_CODE_POINT}}, false, false},
       {"the last code point missing", {{0x10000, MAX_CODE_POINT - 1}, {0, 0xFFFF}}, false, false},
       {"one stray byte missing", {{0, 0xE8}, {0xEA, MAX_CODE_POINT}, {0x100, 0x200}}, false, false},
       {"several characters", {{0x20AC, 0x20AC}, {0xE9, 0xE9}, {'a', 'a'}, {0xE8, 0xE8}}, false, false},
       {"nothing, inverted", {}, true, true},
       {"one letter, inverted", {{'a', 'a'}}, true, false},
       {"any character, inverted", {{0x1000, MAX_CODE_POINT}, {0, 0x1000}}, true, false},
   };
   for (const SetCase& c : cases)
   {
      const auto inOrder = Build(c.ranges, c.invert);
      EXPECT_EQ(inOrder.first, c.holdsEveryCharacter) << c.what;
      std::vector<Range> reversed(c.ranges);
      std::reverse(reversed.begin(), reversed.end());
      const auto outOfOrder = Build(reversed, c.invert);
      EXPECT_EQ(outOfOrder.first, c.holdsEveryCharacter) << c.what << ", reversed";
      EXPECT_EQ(outOfOrder.second, inOrder.second) << c.what;
   }
}
