// The wildcard index: a wildcard name is compared only with the aliases whose folded names begin with one of its
// literal prefixes, which must hold every name its matcher accepts, and it finds them in the table's order however
// the aliases arrived, changed and left.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TextCommandTestSupport.h"
#include "corvid/regex/StringMatcher.h"
#include "qorvcommon/osc/AliasResolver.h"
#include "qorvcommon/osc/AliasWildcardIndex.h"

using namespace corvid;
using namespace qorvcommon;

namespace alias_wildcard_index_test
{

/** The text with each ASCII letter in either case, at random. */
std::string AnyCase(std::string s, std::mt19937& rnd)
{
   for (char& c : s)
      if ((rnd() % 2) && (((c >= 'a') && (c <= 'z')) || ((c >= 'A') && (c <= 'Z')))) c = static_cast<char>(c ^ 0x20);
   return s;
}

std::vector<std::string> Prefixes(const char* pattern, bool& had)
{
   Queue<String> prefixes;
   had = GetAliasPatternPrefixes(pattern, prefixes);
   std::vector<std::string> ret;
   for (const String& p : prefixes) ret.push_back(p.Cstr());
   return ret;
}

TEST(AliasWildcardIndexTest, APatternsPrefixesEndWhereItsSyntaxBegins)
{
   using V = std::vector<std::string>;
   const struct
   {
      const char* pattern;
      V prefixes; // none: every alias may match
   } cases[] = {
       {"Lin*", {"lin"}},
       {"B\xc3\xbc*", {"b\xc3\xbc"}}, // only ASCII letters fold
       {"spk12_*", {"spk12_"}},
       {"Front Fill ?", {"front fill "}},
       {"a?,B*", {"a", "b"}}, // each alternative
       {"a*|b", {"a", "b"}},
       {"a(b,c)d*", {"a", "c"}}, // cut at every ',' whatever it stands in: more names, never fewer
       {"x$y", {"x"}},
       {"AB.c+d*", {"ab.c+d"}},  // '.' and '+' stand for themselves
       {"ab{2}c", {"a"}},        // the 'b' may repeat, or be left out
       {"a\xc3\xa9{0}*", {"a"}}, // so may a character of several bytes
       {"cue\\*", {"cue"}},
       {"*x", {}},
       {"?abc", {}},
       {"[ab]*", {}},
       {"a,*", {}},    // one alternative has no prefix
       {"a,", {}},     // the empty alternative
       {"~abc*", {}},  // negated
       {"<1-5>", {}},  // a range list
       {"`abc.*", {}}, // an expression
       {"\\<ab*", {}},
   };
   for (const auto& c : cases)
   {
      bool had = false;
      EXPECT_EQ(Prefixes(c.pattern, had), c.prefixes) << c.pattern;
      EXPECT_EQ(had, !c.prefixes.empty()) << c.pattern;
   }
}

// Every name that a pattern's matcher accepts begins, folded, with one of its prefixes: random patterns and names of
// letters in either case, digits, '_', UTF-8 letters, stray Latin-1 bytes and every character of the syntax.
TEST(AliasWildcardIndexTest, EveryNameAPatternMatchesBeginsWithOneOfItsPrefixes)
{
   static const std::vector<std::string> pieces = {
       "a", "A", "b", "B", "1",   "_",     " ",  "\xc3\xa9", "\xc3\x89", "\xe9", "*", "?",  ",",  "|", "(",  ")",
       "[", "]", "{", "}", "{0}", "{1,2}", "\\", "$",        "^",        ".",    "+", "ab", "AB", "-", "\\*"};
   std::mt19937 rnd(41);
   const auto text = [&](int most, bool syntax)
   {
      std::string s;
      const int n = static_cast<int>(rnd() % static_cast<unsigned>(most + 1));
      for (int i = 0; i < n; i++) s += pieces[rnd() % (syntax ? pieces.size() : 10)];
      return s;
   };
   int matched = 0;
   for (int p = 0; p < 3000; p++)
   {
      const std::string pattern = text(6, true);
      bool had = false;
      const std::vector<std::string> prefixes = Prefixes(pattern.c_str(), had);
      if (!had) continue;
      StringMatcher matcher;
      (void)matcher.SetPattern(pattern.c_str(), true, true);
      for (int n = 0; n < 200; n++)
      {
         // Names built from a prefix's letters in either case, so that many of them match.
         std::string name = AnyCase(prefixes[rnd() % prefixes.size()], rnd) + text(4, false);
         if (rnd() % 4 == 0) name = text(6, true);
         if (!matcher.Match(name.c_str())) continue;
         matched++;
         const std::string folded = FoldedAliasName(name.c_str()).Cstr();
         bool begins = false;
         for (const std::string& prefix : prefixes) begins = begins || (folded.compare(0, prefix.size(), prefix) == 0);
         EXPECT_TRUE(begins) << "[" << pattern << "] matches [" << name << "]";
      }
   }
   EXPECT_GT(matched, 10000);
}

// A wildcard's aliases come in the table's order (an alias that changes moves to its end), as when every alias was
// compared in turn: the index keeps up as aliases arrive, change, are disabled and leave, in any number of its blocks.
TEST(AliasWildcardIndexTest, AWildcardFindsItsAliasesInTheTablesOrder)
{
   AliasResolver resolver(nullptr, nullptr);
   std::mt19937 rnd(5);
   const auto put = [&](int id, const std::string& name, bool enabled)
   {
      CoreAlias a;
      a.SetName(name.c_str());
      (void)a.GetValues().AddTail(("v" + std::to_string(id)).c_str());
      a.SetPermissionWord(enabled ? 0x3F : 0);
      MessageRef msg = GetMessageFromPool();
      ASSERT_TRUE(a.SaveToArchive(*msg()).IsOK());
      resolver.AutomationEntryUpdated(resolver.GetSubscriptionPath() + String("%1").Arg(id), msg);
   };
   static const char* const stems[] = {"Spk", "spk", "SPK1", "Sub", "s", "Lin", "lin_", "B\xc3\xbc", "b\xc3\xbc"};
   const auto randomName = [&]
   { return std::string(stems[rnd() % 9]) + std::to_string(rnd() % 300) + ((rnd() % 3) ? "" : " x"); };
   for (int id = 0; id < 3000; id++) put(id, randomName(), true);
   for (int change = 0; change < 4000; change++)
   {
      const int id = static_cast<int>(rnd() % 3500);
      switch (rnd() % 4)
      {
      case 0:
         resolver.AutomationEntryUpdated(resolver.GetSubscriptionPath() + String("%1").Arg(id), MessageRef());
         break;
      case 1:
         put(id, randomName(), false);
         break;
      default:
         put(id, randomName(), true);
         break;
      }
   }

   for (const char* pattern : {"spk1*", "SPK1?", "s*", "lin_2*,Lin2*",
                               "b\xc3\xbc"
                               "1*",
                               "Sub29?", "spk12 x", "*1"})
   {
      // What comparing every alias in the table's order gives.
      StringMatcher matcher;
      (void)matcher.SetPattern(pattern, true, true);
      std::string expected;
      for (auto it = resolver.GetAliases().GetIterator(); it.HasCurrent(); it++)
         if (matcher.Match(it.CurrentValue()()->GetName()))
            expected += (expected.empty() ? "" : ",") + std::string(it.CurrentValue()()->GetValues().Head().Cstr());
      if (expected.empty()) expected = pattern; // a name that matches nothing is its own value

      Hashtable<String, Void> results;
      ASSERT_EQ(resolver.ResolveAddressesFromString(pattern, results), B_NO_ERROR);
      std::string got;
      for (auto it = results.GetIterator(); it.HasCurrent(); it++)
         got += (got.empty() ? "" : ",") + std::string(it.CurrentKey().Cstr());
      EXPECT_EQ(got, expected) << pattern;
   }
}

} // namespace alias_wildcard_index_test
