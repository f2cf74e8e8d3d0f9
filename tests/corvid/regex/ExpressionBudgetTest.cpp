#include <gtest/gtest.h>

#include <string>

#include "corvid/regex/ExpressionBudget.h"
#include "corvid/regex/StringMatcher.h"

using namespace corvid;

namespace
{

std::string Repeated(const std::string& s, int n)
{
   std::string r;
   for (int i = 0; i < n; i++) r += s;
   return r;
}

bool WithinBudget(const std::string& expr)
{
   return GetExpressionBudgetExcess(EstimateExpressionCost(expr.c_str())) == nullptr;
}

} // namespace

// Each bound, with an expression just within it and one just over it. What is over is refused by the matcher before
// the engine sees it; what is within compiles.
TEST(ExpressionBudgetTest, EachBoundJustWithinAndJustOver)
{
   const struct
   {
      const char* bound;
      std::string within;
      std::string over;
   } cases[] = {
       {"nodes", Repeated("a", 2048), Repeated("a", 2049)},
       {"nodes copied out", "(abc){512}", "(abc){512}d"},
       {"branch points", Repeated("a?", 512), Repeated("a?", 513)},
       {"branch points copied out", "a{0,512}", "a{0,513}"},
       {"alternatives", Repeated("x|", 512) + "x", Repeated("x|", 513) + "x"},
       {"anchors", Repeated("\\b", 8), Repeated("\\b", 9)},
       {"anchors copied out", "(\\<a\\>){4}", "(\\<a\\>){4}$"},
       {"branch points after anchors", "^\\b" + Repeated("a?", 256) + "$", "^\\b" + Repeated("a?", 257) + "$"},
       {"empty repeats", "^(((a*)*)*)*$", "^((((a*)*)*)*)*$"},
       {"empty repeats copied out", "^[0-9]{,1}{,3}$", "^[0-9]{,1}{,4}$"},
       {"empty alternatives", "^" + Repeated("(a?|b?)", 32) + "$", "^" + Repeated("(a?|b?)", 33) + "$"},
       {"empty branches", "^" + Repeated("(a|||)", 16) + "$", "^" + Repeated("(a|||)", 17) + "$"},
       {"repeated empty alternatives", "^(a?|b?|c?|d?|e?|f?|g?|h?|i?)*$", "^(a?|b?|c?|d?|e?|f?|g?|h?|i?|j?)*$"},
       {"anchor in an empty repeat", "(^a|^b)*", "(^|a)*"},
       {"depth", Repeated("(", 63) + "a" + Repeated(")", 63), Repeated("(", 64) + "a" + Repeated(")", 64)},
       {"back-references", "(a)\\\\1[\\1]", "(a)\\1"},
   };
   for (const auto& c : cases)
   {
      EXPECT_TRUE(WithinBudget(c.within)) << c.bound << ": " << c.within;
      EXPECT_FALSE(WithinBudget(c.over)) << c.bound << ": " << c.over;

      StringMatcher within, over;
      EXPECT_EQ(within.SetPattern(c.within.c_str(), false), B_NO_ERROR) << c.bound << ": " << c.within;
      EXPECT_EQ(over.SetPattern(c.over.c_str(), false), B_BAD_ARGUMENT) << c.bound << ": " << c.over;
      EXPECT_FALSE(over.Match("a"));
   }
}

// Expressions that took the engine seconds to gigabytes (found by fuzzing and by a random search over the bounds)
// are refused.
TEST(ExpressionBudgetTest, CostlyExpressionsAreRefused)
{
   const std::string found("^[\xbcN10__cxxabiv117_infoE[0-9]{,1}{,317}$"); // 13 s and 750 MB to compile
   const std::string costly[] = {
       found,
       "^" + Repeated("(a?|b?)", 128) + "$",
       "(^|(\\b|\\b)+)*",
       "^\\b((a*|b*){32})*$",
       "((.*|[ab]{0,11}){18,19})*",
       "^\\b" + Repeated("a?", 1000) + Repeated("\\b", 8),
   };
   for (const std::string& expr : costly)
   {
      EXPECT_FALSE(WithinBudget(expr)) << expr;
      StringMatcher m;
      EXPECT_EQ(m.SetPattern(expr.c_str(), false), B_BAD_ARGUMENT) << expr;
      StringMatcher raw;
      EXPECT_EQ(raw.SetPattern(("`" + expr).c_str(), true), B_BAD_ARGUMENT) << expr;
   }
}

// What users type (names, lists of names with wildcards, ranges, addresses) stays well within the bounds.
TEST(ExpressionBudgetTest, OrdinaryPatternsAreAccepted)
{
   std::string channels;
   for (int i = 0; i < 200; i++) channels += (i ? "," : "") + std::string("ch[0-9]*") + std::to_string(i);
   const struct
   {
      std::string pattern;
      bool simple;
      const char* text;
   } cases[] = {
       {"^/ch/[0-9]+/(gain|mute|pan)$", false, "/ch/12/mute"},
       {"^([0-9]{1,3}\\.){3}[0-9]{1,3}$", false, "192.168.0.1"},
       {"^([0-9]*\\.?){4}$", false, "1.2.3.4"},
       {"\\<(input|output)[[:digit:]]+\\>", false, "an input12 here"},
       {"^[A-Z][a-z]+ [0-9]{1,3}$", false, "Input 12"},
       {"(red|green|blue)?(-[a-z]*)*", false, "green-x"},
       {channels, true, "ch7x199"},
       {"[ab]?", true, "by"},
       {"/rb/*/entry[0-9]", true, "/rb/deck/entry7"},
       {"`^a(b|c)+$", true, "abcb"},
   };
   for (const auto& c : cases)
   {
      StringMatcher m;
      EXPECT_EQ(m.SetPattern(c.pattern.c_str(), c.simple), B_NO_ERROR) << c.pattern;
      EXPECT_TRUE(m.Match(c.text)) << c.pattern << " [" << c.text << "]";
   }
}

// Reading a pattern is linear in its length: a bracket full of "[:" (or "[=", "[.") openings that are never closed
// is read through once, not once more from each opening.
TEST(ExpressionBudgetTest, UnclosedClassOpeningsAreReadOnce)
{
   for (const char* opening : {"[:", "[=", "[."})
   {
      const std::string expr = "[" + Repeated(opening, 1 << 20) + "x]a*";
      const ExpressionCost cost = EstimateExpressionCost(expr.c_str());
      EXPECT_EQ(cost.nodes, 3u) << opening; // the bracket, the "a" and its loop
      EXPECT_EQ(cost.branchPoints, 1u) << opening;
   }
}
