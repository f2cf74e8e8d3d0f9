/*
 * Checks how StringTokenizer cuts a text at hard separators, which can produce empty tokens, and
 * at soft ones, which run together. The Tokens() helpers drain a tokenizer until it returns null
 * and put brackets around each token, so a whole result compares as one string. A tokenizer keeps
 * its place between calls, so the order of calls decides what each one returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvid/util/StringTokenizer.h"

using namespace corvid;

namespace
{
// Tokens as "[t]" pieces, so empty tokens show.
std::string Tokens(StringTokenizer& tok)
{
   std::string ret;
   for (const char* t = tok.GetNextToken(); t != nullptr; t = tok.GetNextToken()) ret += "[" + std::string(t) + "]";
   return ret;
}
std::string Tokens(const char* text, const char* hard = ",", const char* soft = " \t\r\n")
{
   StringTokenizer tok(text, hard, soft);
   return Tokens(tok);
}
} // namespace

TEST(StringTokenizerTest, HardAndSoftSeparators)
{
   // In "a, b ,c" the space ends b, and the comma after it then yields an empty token. A hard
   // separator at the very end leaves an empty token due, but soft ones after it cancel that: "a,"
   // gives two tokens and "a, " only one.
   const struct
   {
      const char *text, *hard, *soft, *expected;
   } cases[] = {
       {"a, b ,c", ",", " \t\r\n", "[a][b][][c]"},
       {"a,,b", ",", " \t\r\n", "[a][][b]"},
       {"a,", ",", " \t\r\n", "[a][]"},
       {"a, ", ",", " \t\r\n", "[a]"},
       {",a", ",", " \t\r\n", "[][a]"},
       {"", ",", " \t\r\n", ""},
       {"   \t ", ",", " \t\r\n", ""},
       {"  one   two\tthree\r\n", ",", " \t\r\n", "[one][two][three]"},
       {"1.2.3.", ".", nullptr, "[1][2][3][]"},
       {"a-b", nullptr, nullptr, "[a-b]"},
       {"x;y", ";", ";", "[x][y]"}, // in both sets: skipped before a token like a soft one
       {"x;", ";", ";", "[x][]"},   // ... and leaves an empty token due like a hard one
       {"2021/01/05 13:04:09", "/:", " \t\r\n", "[2021][01][05][13][04][09]"},
   };
   for (const auto& c : cases) EXPECT_EQ(Tokens(c.text, c.hard, c.soft), c.expected) << c.text;
   EXPECT_EQ(Tokens(nullptr), "");
}

TEST(StringTokenizerTest, RemainderOfString)
{
   StringTokenizer tok("a  b  c", nullptr, " ");
   EXPECT_STREQ(tok.GetNextToken(), "a");
   // Looks ahead without consuming: soft separators are skipped, yet the next call still returns
   // b.
   EXPECT_STREQ(tok.GetRemainderOfString(), "b  c");
   EXPECT_STREQ(tok.GetNextToken(), "b");
   EXPECT_STREQ(tok.GetNextToken(), "c");
   EXPECT_EQ(tok.GetRemainderOfString(), nullptr);
   EXPECT_EQ(tok.GetNextToken(), nullptr);
}

TEST(StringTokenizerTest, CopiesCarryOnIndependently)
{
   for (const bool longText : {false, true}) // inline and heap private copies
   {
      std::string text = "first,second,third";
      if (longText) text += "," + std::string(200, 'z');
      StringTokenizer a(text.c_str());
      EXPECT_STREQ(a.GetNextToken(), "first");
      StringTokenizer b(a);
      StringTokenizer c("unrelated");
      c = a;
      // Draining a must not move the place of b and c or cut their texts.
      const std::string rest = Tokens(a);
      EXPECT_EQ(Tokens(b), rest);
      EXPECT_EQ(Tokens(c), rest);
      EXPECT_EQ(rest.substr(0, 15), "[second][third]");
      EXPECT_EQ(rest.size(), longText ? 15u + 202u : 15u);
      const StringTokenizer& sameC = c;
      // c is drained by now, so self-assignment has to keep its place at the end.
      c = sameC;
      EXPECT_EQ(c.GetNextToken(), nullptr);
   }
}

TEST(StringTokenizerTest, LongTextsLikeShortOnes)
{
   std::string text, expected;
   for (int i = 0; i < 50; i++)
   {
      // The space ends the token and the comma then yields an empty one.
      text += "token" + std::to_string(i) + " ,";
      expected += "[token" + std::to_string(i) + "][]";
   }
   EXPECT_GT(text.size(), 128u);
   expected += "[]"; // the last separator is a hard one at the very end: one more empty token comes
   EXPECT_EQ(Tokens(text.c_str()), expected);
}

TEST(StringTokenizerTest, InPlace)
{
   // This is an array because the tokenizer writes into it; a string literal must not be modified.
   char text[] = "k1=v1;k2=v2";
   StringTokenizer tok(true, text, ";", nullptr);
   EXPECT_STREQ(tok.GetNextToken(), "k1=v1");
   EXPECT_STREQ(tok.GetNextToken(), "k2=v2");
   EXPECT_EQ(tok.GetNextToken(), nullptr);
   EXPECT_EQ(text[5], '\0'); // the separator was cut out of the caller's text

   StringTokenizer none(true, nullptr, ",", " ");
   EXPECT_EQ(none.GetNextToken(), nullptr);
   EXPECT_EQ(none.GetRemainderOfString(), nullptr);
}
