// The matcher reads texts and patterns as UTF-8 characters, the same whatever the process's locale; bytes that
// belong to no character are characters of their own. Letters fold in ASCII only, brackets and escapes included.
#include <gtest/gtest.h>

#include <locale.h>

#include <string>
#include <vector>

#include "corvid/regex/StringMatcher.h"
#include "support/EarlierStringMatcher.h"
#include "support/LogCapture.h"

using namespace corvid;

namespace
{

struct CharacterCase
{
   std::string pattern;
   bool simple;
   std::string text;
   bool expected;
};

// UTF-8 of the letters used below.
const std::string kUe = "\xc3\xbc";         // ü
const std::string kEAcute = "\xc3\xa9";     // é
const std::string kEGrave = "\xc3\xa8";     // è
const std::string kSharpS = "\xc3\x9f";     // ß
const std::string kEuro = "\xe2\x82\xac";   // €
const std::string kAGrave = "\xc3\xa0";     // à
const std::string kYDiaeresis = "\xc3\xbf"; // ÿ

const CharacterCase kCharacterCases[] = {
    // a character is a UTF-8 sequence, in both modes
    {"B?hne*", true, "B" + kUe + "hne links", true},
    {"caf?", true, "caf" + kEAcute, true},
    {"Stra?e", true, "Stra" + kSharpS + "e", true},
    {"Stra??e", true, "Stra" + kSharpS + "e", false},
    {"?", true, kEuro, true},
    {"??", true, kEuro, false},
    {"[" + kEAcute + kEGrave + "]tage", true, kEAcute + "tage", true},
    {"[" + kEAcute + kEGrave + "]tage", true, kEGrave + "tage", true},
    {"[" + kEAcute + kEGrave + "]tage", true, "etage", false},
    {"~B?hne*", true, "B" + kUe + "hne", false},
    {"*" + kEAcute, true, "caf" + kEAcute, true},
    {"[^a]", true, kEAcute, true},
    {"[^" + kEAcute + "]", true, kEGrave, true},
    {"[^" + kEAcute + "]", true, kEAcute, false},
    {"^.{5}$", false, kEAcute + "tage", true},
    {"^caf.$", false, "caf" + kEAcute, true},
    {"^.$", false, kEuro, true},
    {"^" + kEAcute + "+$", false, kEAcute + kEAcute, true},
    {"^(" + kEAcute + "|" + kEGrave + "){2}$", false, kEAcute + kEGrave, true},
    {"^[" + kAGrave + "-" + kYDiaeresis + "]$", false, kEAcute, true},
    {"^[" + kAGrave + "-" + kYDiaeresis + "]$", false, "e", false},
    {"^\\W$", false, kEAcute, true},
    {"^\\w$", false, kEAcute, false},
    {"^[^[:alpha:]]$", false, kEAcute, true},   // the classes are ASCII's
    {"\\B", false, "a" + kEAcute + "b", false}, // no place between two characters that is not a word boundary
    {kEAcute + "\\B", false, kEAcute + kEAcute, true},
    // a byte that starts or belongs to no sequence is a character of its own: Latin-1 texts keep matching
    {"B?hne*", true, "B\xfchne", true},
    {"caf\xe9", true, "caf\xe9", true},
    {"caf\xe9", true, "caf" + kEAcute, false},
    {"*\xa9", true, kEAcute, false}, // no character of the text is the byte that ends it
    {"*\xa9", true, "x\xa9", true},
    {"?", true, "\xc3", true},
    {"?", true,
     "\xc3"
     "A",
     false},
    {"??", true,
     "\xc3"
     "A",
     true},
    {"???", true, "\xe2\x82x", true}, // a cut sequence: each byte alone
    {"^\xe9+$", false, "\xe9\xe9", true},
    {"^\xe9+$", false, kEAcute, false},
    {"^[\xe0-\xef]$", false, "\xe9", true},
    {"^[\xe0-\xef]$", false, kEAcute, true}, // a range numbers a stray byte as its Latin-1 character
    {"^[^\xe9]$", false, "\xe8", true},
    {"^[^\xe9]$", false, "\xe9", false},
};

// Runs of bytes that hold no character, so that each byte is a character of its own.
const std::string kStrayRuns[] = {
    // overlong two-, three- and four-byte forms
    "\xc0\x80",
    "\xc0\xaf",
    "\xc1\xbf",
    "\xe0\x80\x80",
    "\xe0\x9f\xbf",
    "\xf0\x80\x80\x80",
    "\xf0\x8f\xbf\xbf",
    // surrogates, and code points past U+10FFFF
    "\xed\xa0\x80",
    "\xed\xbf\xbf",
    "\xf4\x90\x80\x80",
    "\xf7\xbf\xbf\xbf",
    // sequences cut by the end of the text, and by the start of another sequence
    "\xe2\x82",
    "\xf0\x9f\x98",
    "\xf0\x9f\x98\xe2\x82",
};

// The table's rows, then for each stray run of n bytes, in both modes: n characters and not one, the first byte is
// the character of that byte alone, and so is the last.
std::vector<CharacterCase> AllCharacterCases()
{
   std::vector<CharacterCase> cases(std::begin(kCharacterCases), std::end(kCharacterCases));
   for (const std::string& run : kStrayRuns)
   {
      const size_t n = run.size();
      const std::string first = run.substr(0, 1), last = run.substr(n - 1);
      const std::string all = std::to_string(n), rest = std::to_string(n - 1);
      const CharacterCase rows[] = {
          {std::string(n, '?'), true, run, true},
          {"?", true, run, false},
          {first + std::string(n - 1, '?'), true, run, true},
          {"*" + last, true, run, true},
          {"^.{" + all + "}$", false, run, true},
          {"^.$", false, run, false},
          {"^" + first + ".{" + rest + "}$", false, run, true},
          {last + "$", false, run, true},
      };
      cases.insert(cases.end(), std::begin(rows), std::end(rows));
   }
   return cases;
}

// The text for a failure message, its bytes above 0x7F written in hexadecimal.
std::string Escaped(const std::string& s)
{
   std::string out;
   for (const char c : s)
   {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x80)
         out += c;
      else
      {
         static const char hex[] = "0123456789abcdef";
         out += {'\\', 'x', hex[b >> 4], hex[b & 15]};
      }
   }
   return out;
}

// The answers of the table in the calling thread's current locale.
std::string AnswersOfTheTable()
{
   std::string answers;
   for (const CharacterCase& c : AllCharacterCases())
      answers += StringMatcher(c.pattern.c_str(), c.simple).Match(c.text.c_str()) ? '1' : '0';
   return answers;
}

} // namespace

TEST(StringMatcherCharactersTest, CharactersAreUtf8InBothModes)
{
   for (const CharacterCase& c : AllCharacterCases())
   {
      const std::string what = "pattern [" + Escaped(c.pattern) + "] text [" + Escaped(c.text) + "]";
      StringMatcher m;
      ASSERT_EQ(m.SetPattern(c.pattern.c_str(), c.simple), B_NO_ERROR) << what;
      EXPECT_EQ(m.Match(c.text.c_str()), c.expected) << what;

      // A wildcard matched without the engine answers as its expression does through the engine.
      if (c.simple)
      {
         StringMatcher viaEngine;
         const std::string expression = "`" + earlier_matcher::TranslateWildcard(c.pattern.c_str());
         ASSERT_EQ(viaEngine.SetPattern(expression.c_str(), true), B_NO_ERROR) << what;
         EXPECT_EQ(viaEngine.Match(c.text.c_str()), c.expected) << what << " through the engine";
      }
   }
}

TEST(StringMatcherCharactersTest, AnswersDoNotDependOnTheLocale)
{
   const std::string inC = AnswersOfTheTable();
   locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
   ASSERT_NE(utf8, static_cast<locale_t>(0));
   const locale_t before = uselocale(utf8);
   const std::string inUtf8 = AnswersOfTheTable();
   uselocale(before);
   freelocale(utf8);
   EXPECT_EQ(inUtf8, inC);
}

TEST(StringMatcherCharactersTest, IgnoringCaseFoldsAsciiLettersInBracketsAndEscapesToo)
{
   const CharacterCase cases[] = {
       {"[a-c]*", true, "Bravo", true},
       {"[A-C]*", true, "alpha", true},
       {"[a-c]*", true, "delta", false},
       {"*[o]", true, "ECHO", true},
       {"d*", true, "DELTA", true},
       {"spk*,out?", true, "OUT7", true},
       {"[^a]", true, "A", false},
       {"[^a]", true, "b", true},
       {"a\\.b", true, "A.B", true},
       {"a\\.b", true, "AxB", false},
       {"stra?e", true, "STRA" + kSharpS + "E", true},
       {"\xc3\x89*", true, kEAcute, false}, // É and é: folding is ASCII's
       {"^[[:upper:]]+$", false, "abc", true},
       {"^\\w+[[:digit:]]$", false, "Ab1", true},
       {"`^x[y-z]", true, "XZ", true},
   };
   for (const CharacterCase& c : cases)
   {
      const std::string what = "pattern [" + Escaped(c.pattern) + "] text [" + Escaped(c.text) + "]";
      StringMatcher m;
      ASSERT_EQ(m.SetPattern(c.pattern.c_str(), c.simple, true), B_NO_ERROR) << what;
      EXPECT_TRUE(m.IsPatternCaseInsensitive()) << what;
      EXPECT_EQ(m.Match(c.text.c_str()), c.expected) << what;
      const StringMatcher copy(m);
      EXPECT_EQ(copy.Match(c.text.c_str()), c.expected) << what << " (copy)";
   }
   StringMatcher caseSensitive("d*");
   EXPECT_FALSE(caseSensitive.Match("DELTA"));
}

// A list of starred names too long for the engine's program is still matched, without the engine.
TEST(StringMatcherCharactersTest, ListsOfStarredNamesOfAnyLengthAreMatched)
{
   for (const int n : {64, 65, 3000, 4000, 6000, 10000})
   {
      std::string list;
      for (int i = 0; i < n; i++) list += (i ? ",Speaker_" : "Speaker_") + std::to_string(i) + "_*";
      for (const bool ignoreCase : {false, true})
      {
         LogCapture log;
         StringMatcher m;
         ASSERT_EQ(m.SetPattern(list.c_str(), true, ignoreCase), B_NO_ERROR) << n;
         EXPECT_FALSE(log.Contains("refused")) << n << log.text;
         EXPECT_TRUE(m.Match("Speaker_0_front")) << n;
         EXPECT_TRUE(m.Match(("Speaker_" + std::to_string(n - 1) + "_rear").c_str())) << n;
         EXPECT_FALSE(m.Match("Speaker_x_rear")) << n;
         EXPECT_EQ(m.Match(("SPEAKER_" + std::to_string(n / 2) + "_REAR").c_str()), ignoreCase) << n;
      }
   }
}

// What a comparison costs is bounded by the matcher's work figure, whichever path compares: the plain path counts
// its steps, the engine's are bounded by its program.
TEST(StringMatcherCharactersTest, AComparisonTakesNoMoreStepsThanItsWorkFigure)
{
   std::string anyPiece(255, '?'), list, ranges = "<";
   for (int i = 0; i < 200; i++) list += (i ? ",n" : "n") + std::to_string(i) + "*x" + std::string(i % 5, '?') + "*";
   for (int i = 0; i < 300; i++) ranges += std::to_string(2 * i) + ",";
   const std::string patterns[] = {
       "*" + anyPiece + "2*",
       "**" + anyPiece + "2*" + anyPiece + "*",
       "*a*b*c*d*e*f",
       "*?a?*?b?*",
       list,
       "abc,a?c,*c",
       "[ab]*a[ab]{20}c",
       "<1-5>",
       ranges + ">", // each range is read for a number it does not hold
   };
   std::string latin1(3000, '\xe9'), mixed;
   for (int i = 0; i < 500; i++) mixed += "ab2" + kEAcute + "\xc3";
   const std::string texts[] = {"",    "x",  "abc", std::string(3000, 'a'), latin1, mixed, "n17xabcdx" + latin1,
                                "599", "601"};
   for (const std::string& p : patterns)
      for (const bool ignoreCase : {false, true})
      {
         StringMatcher m;
         ASSERT_EQ(m.SetPattern(p.c_str(), true, ignoreCase), B_NO_ERROR) << p.substr(0, 40);
         for (const std::string& t : texts)
         {
            uint64 steps = 0;
            (void)m.Match(t.c_str(), steps);
            EXPECT_GT(steps, 0u) << p.substr(0, 40);
            EXPECT_LE(steps, (t.size() + 1) * m.GetMatchWork()) << p.substr(0, 40) << " / " << t.substr(0, 20);
         }
      }
}
