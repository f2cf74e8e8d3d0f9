// The matcher's expressions run on an engine of their own since the platform's (regcomp/regexec) let short
// expressions cost seconds: these tests hold the engine to the earlier engine's answers, kept as the reference
// (support/EarlierStringMatcher.h), and to time linear in the text.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "corvid/regex/StringMatcher.h"
#include "support/EarlierStringMatcher.h"
#include "support/LogCapture.h"

using namespace corvid;

namespace
{

enum class Verdict
{
   Match,
   NoMatch,
   Malformed,    // refused by both engines
   Unsupported,  // compiled by the earlier engine, refused (and logged) now
   PosixNoMatch, // no match, as POSIX has it: the earlier engine matched (an anchor inside a repeated group)
};

} // namespace

TEST(StringMatcherEngineTest, ExpressionsKeepTheEarlierAnswers)
{
   String caseFolded("spk*");
   ASSERT_TRUE(MakeRegexCaseInsensitive(caseFolded));
   const struct
   {
      std::string pattern;
      bool simple;
      std::string text;
      Verdict verdict;
   } cases[] = {
       // formerly refused as "too many anchors"
       {"^Input [0-9]+$|^Output [0-9]+$|^Matrix [0-9]+$|^Bus [0-9]+$|^Aux [0-9]+$", false, "Matrix 12", Verdict::Match},
       {"^Input [0-9]+$|^Output [0-9]+$|^Matrix [0-9]+$|^Bus [0-9]+$|^Aux [0-9]+$", false, "Matrix", Verdict::NoMatch},
       {"^Input [0-9]+$|^Output [0-9]+$|^Matrix [0-9]+$|^Bus [0-9]+$|^Aux [0-9]+$", false, "xBus 1", Verdict::NoMatch},
       {"\\bkick\\b|\\bsnare\\b|\\bhat\\b|\\btom\\b|\\bride\\b", false, "big kick drum", Verdict::Match},
       {"\\bkick\\b|\\bsnare\\b|\\bhat\\b|\\btom\\b|\\bride\\b", false, "hi-hat", Verdict::Match},
       {"\\bkick\\b|\\bsnare\\b|\\bhat\\b|\\btom\\b|\\bride\\b", false, "kicks and snared", Verdict::NoMatch},
       // literals, lists, anchors
       {"abc", false, "xabcx", Verdict::Match},
       {"^a.c$", false, "abc", Verdict::Match},
       {"a$b", false, "ab", Verdict::NoMatch},
       {"a$", false, "a\n", Verdict::NoMatch},
       {"^b", false, "a\nb", Verdict::NoMatch},
       {"\\`ab\\'", false, "ab", Verdict::Match},
       {"\\`ab\\'", false, "xab", Verdict::NoMatch},
       {".", false, "\n", Verdict::Match},
       {"a|", false, "b", Verdict::Match}, // an empty alternative matches everywhere
       {"(|a)b", false, "b", Verdict::Match},
       {"a)", false, "a)", Verdict::Match}, // a ")" of its own and a "}" stand for themselves
       {"a)", false, "a", Verdict::NoMatch},
       {"a}", false, "a}", Verdict::Match},
       {"(a|b)*c", false, "ababc", Verdict::Match},
       {"a**", false, "b", Verdict::Match},
       // escapes: GNU classes and anchors, any other escaped character is itself
       {"\\d", false, "d", Verdict::Match},
       {"\\d", false, "5", Verdict::NoMatch},
       {"a\\.b", false, "axb", Verdict::NoMatch},
       {"\\w+\\s\\W", false, "ab ;", Verdict::Match},
       {"\\Bb", false, "ab", Verdict::Match},
       {"\\Bb", false, "b", Verdict::NoMatch},
       // an anchor repeated with its group holds at each repetition
       {"(\\`a){2}", false, "aa", Verdict::PosixNoMatch},
       {"(^a){2}", false, "aa", Verdict::PosixNoMatch},
       {"(\\b\\a){2}", false, "aa", Verdict::PosixNoMatch},
       {"(a$){2}", false, "aa", Verdict::PosixNoMatch},
       // bracket expressions
       {"[\\]", false, "\\", Verdict::Match}, // a backslash in brackets is itself
       {"[\\]", false, "]", Verdict::NoMatch},
       {"[]a]", false, "]", Verdict::Match}, // a first "]" is itself
       {"[^]a]", false, "]", Verdict::NoMatch},
       {"[^]a]", false, "b", Verdict::Match},
       {"[^a]", false, "\n", Verdict::Match},
       {"[a-]", false, "-", Verdict::Match},
       {"[--0]", false, "/", Verdict::Match},
       {"[[:alpha:]]+[[:digit:]]", false, "ab1", Verdict::Match},
       {"[[:alpha:]]+[[:digit:]]", false, "12", Verdict::NoMatch},
       {"[[:space:][:punct:]]", false, "ab", Verdict::NoMatch},
       {"[[:space:][:punct:]]", false, "a;", Verdict::Match},
       // a byte is a character; classes are ASCII
       {"caf\xe9", false, "caf\xe9", Verdict::Match},
       {"[\xe0-\xef]", false, "\xe9", Verdict::Match},
       {"\\w", false, "\xe9", Verdict::NoMatch},
       {"^.$", false, "\xe9", Verdict::Match},
       // counts
       {"^x{2,3}$", false, "xx", Verdict::Match},
       {"^x{2,3}$", false, "xxxx", Verdict::NoMatch},
       {"^a{,2}b$", false, "b", Verdict::Match},
       {"^(ab){2}$", false, "abab", Verdict::Match},
       // stacked repetitions
       {"^(ab)+?$", false, "", Verdict::Match},
       {"^(ab)?+$", false, "abab", Verdict::Match},
       {"^(ab)*+$", false, "", Verdict::Match},
       {"^(ab)++$", false, "", Verdict::NoMatch},
       {"^(ab)??$", false, "abab", Verdict::NoMatch},
       {"^a{0,1}{1,}b$", false, "aab", Verdict::Match},
       {"^a+{2}$", false, "a", Verdict::NoMatch},
       {"^a?{2}$", false, "aaa", Verdict::NoMatch},
       {"^a{2}?$", false, "a", Verdict::NoMatch},
       {"^a{2}?$", false, "", Verdict::Match},
       // simple mode: wildcards, raw expressions, case folding, negation
       {"in*,out*", true, "output", Verdict::Match},
       {"[ab]?", true, "cx", Verdict::NoMatch},
       {"*a[ab]{3}", true, "xxabab", Verdict::Match},
       {"*a[ab]{3}", true, "xxbbab", Verdict::NoMatch},
       {caseFolded.Cstr(), true, "SPK12", Verdict::Match},
       {caseFolded.Cstr(), true, "spx", Verdict::NoMatch},
       {"~in*", true, "output", Verdict::Match},
       {"~[ab]*", true, "abba", Verdict::NoMatch},
       {"`a[bc]$", true, "xac", Verdict::Match},
       // malformed for both engines
       {"{", false, "{", Verdict::Malformed},
       {"a{", false, "a{", Verdict::Malformed},
       {"a{x}", false, "a", Verdict::Malformed},
       {"a{2,1}", false, "a", Verdict::Malformed},
       {"a{32768}", false, "a", Verdict::Malformed},
       {"*a", false, "a", Verdict::Malformed},
       {"^*", false, "", Verdict::Malformed},
       {"a|*b", false, "b", Verdict::Malformed},
       {"(a", false, "a", Verdict::Malformed},
       {"[a", false, "a", Verdict::Malformed},
       {"[z-a]", false, "a", Verdict::Malformed},
       {"[a-z-0]", false, "a", Verdict::Malformed},
       {"[[:word:]]", false, "a", Verdict::Malformed},
       {"a\\", false, "a", Verdict::Malformed},
       {"[", true, "[", Verdict::Malformed},
       // what the engine cannot express
       {"(a)\\1", false, "aa", Verdict::Unsupported},
       {"\\<a", false, "a", Verdict::Unsupported},
       {"a\\>", false, "a", Verdict::Unsupported},
       {"[[=a=]]", false, "a", Verdict::Unsupported},
       {"[[.a.]]", false, "a", Verdict::Unsupported},
       {"a\\1", true, "a", Verdict::Malformed}, // no group 1 open there: refused before as well
   };
   for (const auto& c : cases)
   {
      const std::string what = "pattern [" + c.pattern + "] text [" + c.text + "]";
      LogCapture log;
      StringMatcher m;
      const status_t ret = m.SetPattern(c.pattern.c_str(), c.simple);
      const bool refused = (c.verdict == Verdict::Malformed) || (c.verdict == Verdict::Unsupported);
      EXPECT_EQ(ret, refused ? B_BAD_ARGUMENT : B_NO_ERROR) << what;
      EXPECT_EQ(m.Match(c.text.c_str()), c.verdict == Verdict::Match) << what;
      if (c.verdict == Verdict::Unsupported)
      {
         EXPECT_TRUE(log.Contains("not supported")) << what;
      }

      // The earlier engine gave the same answer, or compiled exactly what is now refused as unsupported.
      const earlier_matcher::EarlierPattern earlier = earlier_matcher::ReadEarlierPattern(c.pattern.c_str(), c.simple);
      const earlier_matcher::PosixExpression reference(earlier.expression.c_str());
      EXPECT_EQ(reference.IsCompiled(), c.verdict != Verdict::Malformed) << what;
      if ((!refused) && (c.verdict != Verdict::PosixNoMatch))
      {
         EXPECT_EQ(reference.Match(c.text.c_str()) != earlier.negated, c.verdict == Verdict::Match) << what;
      }
   }
}

// Expressions that cost the earlier engine seconds and hundreds of megabytes on a few kilobytes of text (it built
// states as it read the text), and plain wildcards whose retries cost the text times the pattern, match long texts
// in time linear in the text. Generous deadlines: the sanitized tree takes a few times the optimised time
// (bench/README.md has that figure).
TEST(StringMatcherEngineTest, CostlyPatternsMatchLongTextsInLinearTime)
{
   std::mt19937 random(70);
   std::string ab(64 * 1024, 'a');
   for (char& ch : ab) ch = (random() & 1) ? 'a' : 'b';
   const bool endsWithA61 = (ab[ab.size() - 61] == 'a');
   const std::string aOnly(32 * 1024, 'a');
   const std::string longPiece(16 * 1024, 'a');
   std::string anyBytes; // pieces of "?" past the plain matcher's bound: the engine takes them
   for (int i = 0; i < 200; i++) anyBytes += "?a";

   const struct
   {
      std::string pattern;
      bool simple;
      const std::string& text;
      bool expected;
      bool viaEngine;
   } cases[] = {
       {"[ab]*a[ab]{60}d", false, ab, false, true},
       {"(a|b)*a(a|b){30}d", false, ab, false, true},
       {"[ab]*a[ab]{60}b", false, ab, true, true},
       {"*a[ab]{60}", true, ab, endsWithA61, true},
       {"*" + longPiece + "b", true, aOnly, false, false},
       {"*" + longPiece + "b*", true, aOnly, false, false},
       {"*" + longPiece + "*" + longPiece, true, aOnly, true, false},
       {"*" + anyBytes + "*", true, aOnly, true, true},
       {"*" + anyBytes + "*b", true, aOnly, false, true},
   };
   for (const auto& c : cases)
   {
      StringMatcher m;
      ASSERT_EQ(m.SetPattern(c.pattern.c_str(), c.simple), B_NO_ERROR) << c.pattern.substr(0, 40);
      EXPECT_EQ(m.GetProgramSize() > 0, c.viaEngine) << c.pattern.substr(0, 40);
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(m.Match(c.text.c_str()), c.expected) << c.pattern.substr(0, 40);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_LT(seconds, 2.0) << c.pattern.substr(0, 40);
   }
}

// Each repetition operator stacked on a long part ("(a{32767}){7}???...") once made the translation copy the whole
// part again: a pattern of 20 KB took seconds to refuse. Operators stacked on a part now cost what reading them
// costs, and mean what they meant (the earlier engine's answers above hold for the short ones).
TEST(StringMatcherEngineTest, StackedRepetitionsTranslateInTimeLinearInThePattern)
{
   const struct
   {
      std::string pattern;
      bool compiles;
      std::string text;
      bool expected;
   } cases[] = {
       {"(a{32767}){7}" + std::string(20000, '?'), false, "a", false}, // a program over the bound
       {"^(a{300})" + std::string(20000, '?') + "b$", true, "b", true},
       {"^(a{300})" + std::string(20000, '?') + "b$", true, std::string(300, 'a') + "b", true},
       {"^(a{300})" + std::string(20000, '?') + "b$", true, std::string(299, 'a') + "b", false},
   };
   for (const auto& c : cases)
   {
      StringMatcher m;
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(m.SetPattern(c.pattern.c_str(), false), c.compiles ? B_NO_ERROR : B_BAD_ARGUMENT)
          << c.pattern.substr(0, 40);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_LT(seconds, 2.0) << c.pattern.substr(0, 40);
      EXPECT_EQ(m.Match(c.text.c_str()), c.expected) << c.pattern.substr(0, 40);
   }
}
