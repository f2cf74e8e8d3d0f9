/*
 * Checks pattern matching from several sides: a truth table, a comparison of plain wildcards with
 * hand-written anchored expressions, repetitions up to and past the size bounds, then the parsed
 * ranges, flags, helper functions, copies and pooled matchers. In the table-driven matching tests
 * a fresh matcher gets its pattern through SetPattern, the returned status is checked, and only
 * then is Match asked, so a wrong status and a wrong answer show up as separate failures. The
 * messages carry the pattern because many rows run through the same few lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "corvid/regex/CompiledExpression.h"
#include "corvid/regex/ExtendedExpressionTranslation.h"
#include "corvid/regex/StringMatcher.h"
#include "support/LogCapture.h"

using namespace corvid;

TEST(StringMatcherTest, TruthTable)
{
   const struct
   {
      const char* pattern;
      // True reads the pattern in wildcard syntax, false as a bare regular expression. The same
      // "abc" rejects "xabc" in the first mode and accepts "xabcx" in the second, because only
      // wildcards are tied to both ends of the text.
      bool simple;
      // Rows with false here expect B_BAD_ARGUMENT from SetPattern and false from Match.
      bool compiles;
      const char* text;
      bool expected;
   } cases[] = {
       // wildcards must match the whole text
       {"*", true, true, "", true},
       {"*", true, true, "anything at all", true},
       {"", true, true, "", true},
       {"", true, true, "x", false},
       {"abc", true, true, "abc", true},
       {"abc", true, true, "xabc", false},
       {"a?c", true, true, "abc", true},
       {"a?c", true, true, "ac", false},
       {"file.*", true, true, "file.txt", true},
       {"file.*", true, true, "fileXtxt", false}, // "." is literal
       {"x+y", true, true, "x+y", true},
       {"x+y", true, true, "xxy", false}, // "+" is literal
       {"[ab]?", true, true, "ax", true},
       {"[ab]?", true, true, "by", true},
       {"[ab]?", true, true, "cx", false},
       {"red,green", true, true, "green", true},
       {"red,green", true, true, "red,green", false},
       // escapes
       {"a\\,b", true, true, "a,b", true},
       {"a\\,b", true, true, "a", false},
       {"a\\*b", true, true, "a*b", true},
       {"a\\*b", true, true, "axb", false},
       {"ab\\", true, true, "ab\\", true}, // a trailing backslash stands for itself
       {"ab\\", true, true, "ab", false},
       {"\\<5>", true, true, "<5>", true},
       {"\\<5>", true, true, "5", false},
       // negation
       {"~foo", true, true, "bar", true},
       {"~foo", true, true, "foo", false},
       {"~", true, true, "x", true},
       {"~", true, true, "", false},
       // numeric ranges
       {"<1-5,10>", true, true, "3", true},
       {"<1-5,10>", true, true, "10", true},
       {"<1-5,10>", true, true, "4abc", true},
       {"<1-5,10>", true, true, "7", false},
       {"<1-5,10>", true, true, "x3", false},
       {"<1-5,10>", true, true, "", false},
       {"~<1-5>", true, true, "x3", true},
       {"~<1-5>", true, true, "7", true},
       {"~<1-5>", true, true, "3", false},
       {"<5->", true, true, "5", true},
       {"<5->", true, true, "99999", true},
       {"<5->", true, true, "4", false},
       {"<-5>", true, true, "0", true},
       {"<-5>", true, true, "5", true},
       {"<-5>", true, true, "6", false},
       {"<>", true, true, "0", true},
       {"<>", true, true, "4294967295", true},
       {"<>", true, true, "x", false},
       {"<7-3>", true, true, "3", true}, // a reversed range is stored in order
       {"<7-3>", true, true, "7", true},
       {"<7-3>", true, true, "8", false},
       {"< 5 , 1-3 >", true, true, "2", true},
       {"< 5 , 1-3 >", true, true, "4", false},
       {"<1>2>", true, true, "<1>2>", true}, // not a range list: the first ">" is not the last character
       {"<1>2>", true, true, "1", false},
       // raw and expression-mode expressions are not anchored
       {"`^ab", true, true, "abc", true},
       {"`^ab", true, true, "abd", true},
       {"`^ab", true, true, "cab", false},
       {"abc", false, true, "xabcx", true},
       {"^a.c$", false, true, "abc", true},
       {"^a.c$", false, true, "xabc", false},
       // a pattern that fails to compile matches nothing, negated or not
       {"[", true, false, "[", false},
       {"[", true, false, "", false},
       {"~[", true, false, "x", false},
       {"~[", true, false, "", false},
       {"(", false, false, "(", false},
   };
   for (const auto& c : cases)
   {
      // A new matcher for each row keeps ranges, negation or a compiled expression of one pattern
      // from influencing the next.
      StringMatcher m;
      const status_t ret = m.SetPattern(c.pattern, c.simple);
      EXPECT_EQ(ret.IsOK(), c.compiles) << c.pattern;
      if (!c.compiles)
      {
         EXPECT_EQ(ret, B_BAD_ARGUMENT) << c.pattern;
      }
      // Asked after a refused pattern too. If a negated matcher merely flipped the raw result,
      // "~[" would turn "cannot match" into a match for "x".
      EXPECT_EQ(m.Match(c.text), c.expected) << "pattern [" << c.pattern << "] text [" << c.text << "]";
   }
}

// Plain wildcards (texts, "*", "?", commas and escaped punctuation) are matched without the expression engine; they
// must match exactly what their translated expressions match, and patterns with anything the engine reads otherwise
// must still reach it.
TEST(StringMatcherTest, PlainWildcardsMatchLikeTheirExpressions)
{
   // Each pair gives one meaning in two notations. In "red,green," the commas become "|" and the
   // last one leaves an empty alternative, so the expression is "^(red|green|)$" and "" matches as
   // well.
   const struct
   {
      const char* wildcard;
      const char* expression; // the anchored translation, given as a raw expression
   } cases[] = {
       {"abc", "^(abc)$"},
       {"", "^()$"},
       {"red,green,", "^(red|green|)$"},
       {",", "^(|)$"},
       {"file.txt", "^(file\\.txt)$"},
       {"x+y=z-1", "^(x\\+y=z-1)$"},
       {"a\\,b\\*c\\?d\\\\e", "^(a\\,b\\*c\\?d\\\\e)$"},
       {"ab\\", "^(ab\\\\)$"},
       {"\\<5>", "^(<5>)$"},
       {"<1>2>", "^(<1>2>)$"},
       {"in*,out*", "^(in.*|out.*)$"},
       {"*", "^(.*)$"},
       {"?", "^(.)$"},
       {"a*b*c", "^(a.*b.*c)$"},
       {"*a*a?", "^(.*a.*a.)$"},
       {"a\\*?,?\\?", "^(a\\*.|.\\?)$"},
       {"*\\,*", "^(.*\\,.*)$"},
       {"caf\xc3\xa9 \x01\x7f", "^(caf\xc3\xa9 \x01\x7f)$"},
       // escapes the engine reads as classes or anchors
       {"a\\wb", "^(a\\wb)$"},
       {"a\\Wb", "^(a\\Wb)$"},
       {"x\\bx", "^(x\\bx)$"},
       {"a\\sb", "^(a\\sb)$"},
   };
   // Many texts are near misses for one wrong reading: "fileXtxt" matches "file.txt" only if the
   // dot means any character, and "xy=z-1" matches "x+y=z-1" only if "+" is an operator. "a_b" and
   // "a b" tell the class escapes \w, \W and \s apart from plain letters.
   const char* texts[] = {"abc",      "",         "red",     "green",  "red,green",
                          "file.txt", "fileXtxt", "x+y=z-1", "xy=z-1", "a,b*c?d\\e",
                          "ab\\",     "ab",       "<5>",     "<1>2>",  "caf\xc3\xa9 \x01\x7f",
                          "a_b",      "a b",      "axb",     "ab",     "x x",
                          "aa",       "a\\wb",    ",",       "inside", "output",
                          "abbc",     "aXbYc",    "ac",      "a*x",    "a*",
                          "x?",       "aaa",      "banana",  "b,c"};
   for (const auto& c : cases)
   {
      StringMatcher plain, viaEngine;
      ASSERT_EQ(plain.SetPattern(c.wildcard, true), B_NO_ERROR) << c.wildcard;
      // The leading backquote marks the rest as a raw expression even in simple mode, so this
      // matcher goes through the engine and serves as the yardstick for the other one.
      ASSERT_EQ(viaEngine.SetPattern(String("`") + c.expression, true), B_NO_ERROR) << c.expression;
      // Must hold for a wildcard matched without the engine too, so callers can ask it without
      // knowing which way Match goes.
      EXPECT_TRUE(plain.IsCompiled()) << c.wildcard;
      for (const char* t : texts)
         EXPECT_EQ(plain.Match(t), viaEngine.Match(t)) << "pattern [" << c.wildcard << "] text [" << t << "]";

      // A leading "~" negates the whole pattern, not just its first alternative: "~red,green,"
      // must reject "red", "green" and "" alike. Comparing with EXPECT_NE demands the opposite
      // answer for each text.
      StringMatcher negated;
      ASSERT_EQ(negated.SetPattern(String("~") + c.wildcard, true), B_NO_ERROR) << c.wildcard;
      for (const char* t : texts) EXPECT_NE(negated.Match(t), plain.Match(t)) << "~" << c.wildcard << " [" << t << "]";
   }
}

// Repetitions are written out for the engine: stacked operators and ordinary counts compile and match; what would
// make a program beyond the bound is refused with a log line, however short its text.
TEST(StringMatcherTest, RepetitionsCompileWithinTheProgramBound)
{
   // Gives "t", 24 plus signs and "ry". Repeating a repetition adds no new matches, so this has to
   // act like "t+ry" and accept both "tttry" and "try".
   const std::string stacked = "t" + std::string(24, '+') + "ry";
   // The loop builds "input0,input1,...,input899" and leaves lastName at "input899", the final
   // alternative. Matching it shows that the list was taken to its end, and "input900" is the
   // first name beyond it.
   std::string names, lastName;
   for (int i = 0; i < 900; i++)
   {
      lastName = "input" + std::to_string(i);
      // The comma goes in front of each name but the first, since a leading comma would add an
      // empty alternative.
      names += (i ? "," : "") + lastName;
   }
   const struct
   {
      // Owned strings, because several patterns and texts are put together at run time.
      std::string pattern;
      bool simple;
      // Refusal depends on the written-out size, not on the length of the pattern:
      // "((a{100}){100}){100}" has 20 characters but stands for 100 * 100 * 100 = 1,000,000 copies
      // of "a".
      bool compiles;
      std::string text;
      bool expected;
   } cases[] = {
       {stacked, false, true, "tttry", true},
       {"`" + stacked, true, true, "try", true},
       {"t/++0+++++*+++++++++ry", false, true, "t/0ry", true},
       {"^[A-Z]*++++++++x", false, true, "ABx", true},
       {"^[A-Z]*++++++++x", false, true, "ABy", false},
       {"[a-z]*++x", false, true, "abx", true},
       {names, true, true, lastName, true},
       {names, true, true, "input900", false},
       {"a{1,300}b", false, true, "aaab", true},
       {"^a{2000}$", false, true, std::string(2000, 'a'), true},
       {"^a{2000}$", false, true, std::string(1999, 'a'), false},
       {"^(ab|cd)+x*[0-9]{1,3}$", false, true, "abcdxx12", true},
       {"^(ab|cd)+x*[0-9]{1,3}$", false, true, "abcdxx1234", false},
       {"[[:alpha:]]{2}(\\{|\\+)+", false, true, "ab{+", true},
       // groups nested deeply (each costs the reader a level of descent) up to the bound
       {std::string(200, '(') + "a" + std::string(200, ')'), false, true, "a", true},
       {std::string(MAX_EXPRESSION_GROUP_DEPTH + 1, '(') + "a" + std::string(MAX_EXPRESSION_GROUP_DEPTH + 1, ')'),
        false, false, "a", false},
       // too large for the bound: written out too long, or a program over MAX_EXPRESSION_PROGRAM_SIZE
       {"((a{100}){100}){100}", false, false, "a", false},
       {"(x|(y{50}){50}){50}", false, false, "x", false},
       {"(ab){32767}", false, false, "ab", false},
       {"~([ab]c){9000}", true, false, "ac", false},
   };
   for (const auto& c : cases)
   {
      // Created before SetPattern so that a refusal line is caught, and anew for each row so that
      // a line from an earlier row cannot satisfy this one.
      LogCapture log;
      StringMatcher m;
      const status_t ret = m.SetPattern(c.pattern.c_str(), c.simple);
      EXPECT_EQ(ret, c.compiles ? B_NO_ERROR : B_BAD_ARGUMENT) << c.pattern;
      EXPECT_EQ(m.Match(c.text.c_str()), c.expected) << c.pattern;
      // Ties the log to the status in both directions: a refused pattern must say so, and an
      // accepted one must not.
      EXPECT_EQ(log.Contains("refused"), !c.compiles) << c.pattern;
      if (c.compiles)
      {
         EXPECT_LE(m.GetProgramSize(), MAX_EXPRESSION_PROGRAM_SIZE) << c.pattern;
      }
      // Plain wildcards such as the long name list are matched without the engine, so compile work
      // is demanded of bare expressions only.
      if (!c.simple)
      {
         EXPECT_GT(m.GetCompileWork(), 0u) << c.pattern; // refused or not, compiling took work, which is told
      }
   }
}

TEST(StringMatcherTest, RangesFlagsAndDisplay)
{
   StringMatcher reversed("<7-3>");
   // Stops the test here if the count is wrong, because the next line reads item 0.
   ASSERT_EQ(reversed.GetNumericRanges().GetNumItems(), 1u);
   EXPECT_EQ(reversed.GetNumericRanges()[0], StringMatcher::IDRange(3, 7));
   EXPECT_TRUE(reversed.IsCompiled());
   // The text is rebuilt from the stored range, so "<7-3>" reads back with its bounds in order.
   EXPECT_EQ(reversed.ToString(), "<3-7>");

   // The empty item after the comma counts as a range open at both ends, 0 to 0xFFFFFFFF, which
   // makes two items.
   StringMatcher open("<5,>");
   ASSERT_EQ(open.GetNumericRanges().GetNumItems(), 2u);
   EXPECT_EQ(open.GetNumericRanges()[1], StringMatcher::IDRange(0, 0xFFFFFFFF));

   // Blanks are dropped but the items keep the order they were written in, and a range of one
   // value is shown as a single number.
   EXPECT_EQ(StringMatcher("< 5 , 1-3 >").ToString(), "<5,1-3>");
   EXPECT_EQ(StringMatcher("~<3, 1-2>").ToString(), "~<3,1-2>");
   EXPECT_EQ(StringMatcher("~foo").ToString(), "~foo");
   EXPECT_TRUE(StringMatcher("~foo").IsPatternNegated());
   EXPECT_FALSE(StringMatcher("~foo", false).IsPatternNegated()); // negation is simple-mode syntax

   const struct
   {
      const char* pattern;
      // The second flag asks for more than the first: a comma list made of fixed texts only. "a*"
      // can match many texts but is no list, "~a,b" is negated and "<1,2>" holds numbers, so these
      // have only the first flag. The dash in "a-b,c" does not spoil it.
      bool multiple, literals;
   } flags[] = {
       {"abc", false, false}, {"a,b", true, true},    {"a*", true, false},   {"a\\,b", false, false},
       {"~a,b", true, false}, {"<1,2>", true, false}, {"a-b,c", true, true},
   };
   for (const auto& f : flags)
   {
      const StringMatcher m(f.pattern);
      EXPECT_EQ(m.CanMatchMultipleValues(), f.multiple) << f.pattern;
      EXPECT_EQ(m.IsPatternListOfLiterals(), f.literals) << f.pattern;
   }
   EXPECT_FALSE(StringMatcher("abc", false).CanMatchMultipleValues());
   EXPECT_TRUE(StringMatcher("a|b", false).CanMatchMultipleValues());
}

TEST(StringMatcherTest, PatternHelpers)
{
   const struct
   {
      const char* text;
      // withOut chooses whether the optional output is passed at all; where it is false, the row's
      // onlyCommas value is not looked at and the call must cope with a null pointer.
      bool withOut, expected, onlyCommas;
   } multi[] = {
       {"", true, false, false},     {"abc", true, false, false}, {"a-b", true, false, false},
       {"a\\*", true, false, false}, {"a,b", true, true, true},   {"a*", true, true, false},
       {"a,b*", true, true, false},  {"`x", true, true, false},   {"a,b", false, true, false},
       {"~a", false, true, false},
   };
   for (const auto& c : multi)
   {
      // Starts as true, so a row such as "abc" that expects false also proves that the output is
      // written when the answer is no.
      bool onlyCommas = true;
      EXPECT_EQ(CanWildcardStringMatchMultipleValues(c.text, c.withOut ? &onlyCommas : nullptr), c.expected) << c.text;
      if (c.withOut)
      {
         EXPECT_EQ(onlyCommas, c.onlyCommas) << c.text;
      }
   }

   // The second argument tells whether the character stands first in the pattern. "<" and "~" are
   // special only there, which is why "a~b<c.d" below has no tokens while "~ab" has one.
   EXPECT_TRUE(IsRegexToken('<', true));
   EXPECT_FALSE(IsRegexToken('<', false));
   EXPECT_TRUE(IsRegexToken('~', true));
   EXPECT_FALSE(IsRegexToken('~', false));
   EXPECT_FALSE(IsRegexToken('.', true));
   EXPECT_FALSE(IsRegexToken('`', true));
   for (const char* p = "$()*+,-=?[\\]^{|}"; *p; p++) EXPECT_TRUE(IsRegexToken(*p, false)) << *p;
   EXPECT_FALSE(HasRegexTokens("a~b<c.d"));
   EXPECT_TRUE(HasRegexTokens("~ab"));

   // The string is changed in place and the result tells whether anything changed. Each letter
   // becomes a set with the original case first, and the digit stays as it is.
   String s("Ab1");
   EXPECT_TRUE(MakeRegexCaseInsensitive(s));
   EXPECT_EQ(s, "[Aa][bB]1");
   s = "123";
   EXPECT_FALSE(MakeRegexCaseInsensitive(s));
   EXPECT_EQ(s, "123");
   // The star must survive the rewriting as a wildcard: the string becomes "[xX]*[Yy]", which also
   // accepts "xy" with nothing between the letters.
   String mixed("x*Y");
   ASSERT_TRUE(MakeRegexCaseInsensitive(mixed));
   EXPECT_TRUE(StringMatcher(mixed).Match("XabcY"));
   EXPECT_TRUE(StringMatcher(mixed).Match("xy"));

   EXPECT_EQ(RemoveEscapeChars("a\\*b"), "a*b");
   EXPECT_EQ(RemoveEscapeChars("a\\\\b"), "a\\b");
   EXPECT_EQ(EscapeRegexTokens("a*b.c"), "a\\*b.c");
   // Only the "~" in first place negates, so the one at the end needs no backslash.
   EXPECT_EQ(EscapeRegexTokens("~a~"), "\\~a~");
   // The second argument names the characters to escape, so the dot that was left alone above now
   // gets a backslash.
   EXPECT_EQ(EscapeRegexTokens("a.b", "."), "a\\.b");
   // An escaped path matches itself literally.
   EXPECT_TRUE(StringMatcher(EscapeRegexTokens("x/[1]*")).Match("x/[1]*"));
   // Unescaped, "[1]" would be a set and "*" could be empty, so "x/1" would match.
   EXPECT_FALSE(StringMatcher(EscapeRegexTokens("x/[1]*")).Match("x/1"));
}

TEST(StringMatcherTest, CopiesAndPool)
{
   // A default matcher copies as one that matches nothing (containers reset their slots this way).
   const StringMatcher empty;
   StringMatcher copy(empty);
   EXPECT_FALSE(copy.Match(""));
   EXPECT_FALSE(copy.Match("x"));

   StringMatcher compiled("a*,b");
   // Assignment has to carry over a matcher that is ready for use, not just the pattern text.
   copy = compiled;
   EXPECT_TRUE(copy.Match("axx"));
   EXPECT_TRUE(copy.Match("b"));
   EXPECT_FALSE(copy.Match("c"));
   // Assigning a default matcher must clear the old pattern as well: "axx" matched a few lines
   // earlier.
   copy = empty;
   EXPECT_FALSE(copy.Match("axx"));
   EXPECT_TRUE(copy.GetPattern().IsEmpty());

   StringMatcher moved(std::move(compiled));
   EXPECT_TRUE(moved.Match("axx"));

   // A pattern that does not compile yields an invalid reference, so callers must test IsValid
   // before using it.
   EXPECT_FALSE(GetStringMatcherFromPool("[", true).IsValid());
   {
      // The inner scope drops this reference before the loop below asks for matchers, so this one
      // may come back from the pool.
      Ref<StringMatcher> m = GetStringMatcherFromPool("<1-3>", true);
      ASSERT_TRUE(m.IsValid());
      EXPECT_TRUE(m()->Match("2"));
   }
   // Whatever the pool hands out next is back in the default state.
   for (int i = 0; i < 3; i++)
   {
      Ref<StringMatcher> m = GetStringMatcherFromPool();
      ASSERT_TRUE(m.IsValid());
      EXPECT_TRUE(m()->GetPattern().IsEmpty());
      EXPECT_TRUE(m()->GetNumericRanges().IsEmpty());
      // Would match if the range 1 to 3 from the earlier use had survived.
      EXPECT_FALSE(m()->Match("2"));
      // Differs from SetPattern(""), which matches the empty text: a matcher in the default state
      // matches nothing.
      EXPECT_FALSE(m()->Match(""));
   }
}
