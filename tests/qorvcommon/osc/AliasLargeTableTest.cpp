// Large alias tables as a show holds them: the index of names follows the table's changes, so that lines, texts and
// script variables resolve however large the table grows, and wildcard values cost what their comparisons cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "TextCommandTestSupport.h"
#include "qorvcommon/osc/AliasResolver.h"
#include "qorvcommon/osc/TextCommandPackets.h"
#include "support/AliasShowTables.h"
#include "support/LogCapture.h"

using namespace corvid;
using namespace qorvcommon;
using namespace textcmd_test;

namespace alias_large_table_test
{

// A name of exactly `length` bytes: a prefix, then the number padded with zeros.
std::string PaddedName(const std::string& prefix, int n, size_t length)
{
   const std::string number = std::to_string(n);
   return prefix + std::string(length - prefix.size() - number.size(), '0') + number;
}

std::vector<std::string> SortedList(const std::string& joined)
{
   std::vector<std::string> items;
   size_t start = 0;
   while (start <= joined.size())
   {
      const size_t comma = std::min(joined.find(',', start), joined.size());
      items.push_back(joined.substr(start, comma - start));
      start = comma + 1;
   }
   std::sort(items.begin(), items.end());
   return items;
}

class AliasLargeTableTest : public ::testing::Test
{
protected:
   void Put(int id, const std::string& name, const std::vector<std::string>& values)
   {
      PutAlias(resolver, id, name, values);
   }

   void Remove(int id)
   {
      resolver.AutomationEntryUpdated(resolver.GetSubscriptionPath() + String("%1").Arg(id), MessageRef());
   }

   std::string Line(const std::string& line) const
   {
      return DescribePacket(GenerateOSCPacketForTextCommand(line.c_str(), &resolver, nullptr));
   }

   void PutShow(const alias_show_tables::ShowTable& show)
   {
      int id = 0;
      for (const alias_show_tables::ShowAlias& a : show) Put(id++, a.name, a.values);
   }

   std::string Resolve(const std::string& name) const
   {
      Hashtable<String, Void> results;
      EXPECT_EQ(resolver.ResolveAddressesFromString(name.c_str(), results), B_NO_ERROR) << name;
      std::string joined;
      for (auto it = results.GetIterator(); it.HasCurrent(); it++)
         joined += (joined.empty() ? "" : ",") + std::string(it.CurrentKey().Cstr());
      return joined;
   }

   AliasResolver resolver{nullptr, nullptr};
};

// 70 000 aliases of 60-byte names (4.2 MB of names), one value each. The index of names used to be rebuilt, and
// charged, by the first line after any change: past about 4 MiB of names no line, text or script call resolved. Its
// upkeep is paid by the changes now, a bounded amount each, and a line pays for its own words only.
TEST_F(AliasLargeTableTest, ATableOf70000LongNamesResolvesLinesTextsAndScriptVariables)
{
   constexpr int kAliases = 70000;
   constexpr size_t kNameLength = 60;
   const auto name = [](int n) { return PaddedName("stage/speaker-", n, kNameLength); };
   uint64 mostIndexStepsOfAChange = 0;
   for (int n = 0; n < kAliases; n++)
   {
      const uint64 before = resolver.GetNumIndexSteps();
      Put(n, name(n), {"out" + std::to_string(n)});
      mostIndexStepsOfAChange = std::max(mostIndexStepsOfAChange, resolver.GetNumIndexSteps() - before);
   }
   // Each change costs the indexes a few entries of its name, at the rate of an index of this size, and a binary
   // search of the wildcard index (some 20 readings of the name).
   EXPECT_GT(mostIndexStepsOfAChange, 0u);
   EXPECT_LE(mostIndexStepsOfAChange, 8 * (AliasEntrySteps(kAliases) + kNameLength + 1) + 20 * (kNameLength + 1));

   const uint64 indexSteps = resolver.GetNumIndexSteps();
   const std::string first = name(0), last = name(kAliases - 1);
   const struct
   {
      std::string line, expected;
   } lines[] = {
       {"trigger $" + first, Line("trigger out0")},
       {"trigger $" + last, Line("trigger out" + std::to_string(kAliases - 1))},
       {"trigger $" + first + " $" + last, Line("trigger out0 out" + std::to_string(kAliases - 1))},
   };
   for (const auto& l : lines)
   {
      const uint64 before = resolver.GetNumResolutionSteps();
      EXPECT_EQ(Line(l.line), l.expected) << l.line;
      // A word's steps: its name and value entered, looked up and dropped about eight times.
      EXPECT_LT(resolver.GetNumResolutionSteps() - before, 40 * (ALIAS_STEPS_PER_ENTRY + kNameLength + 1)) << l.line;
   }

   status_t status = B_ERROR;
   const uint64 before = resolver.GetNumResolutionSteps();
   EXPECT_EQ(std::string(resolver.ExpandAliasesInString(("x $" + first).c_str(), &status).Cstr()), "x out0");
   EXPECT_EQ(status, B_NO_ERROR);
   EXPECT_LT(resolver.GetNumResolutionSteps() - before, 40 * (ALIAS_STEPS_PER_ENTRY + kNameLength + 1));

   Hashtable<String, String> vars;
   ASSERT_EQ(resolver.GetEnvironmentVariablesForPythonScript(vars), B_NO_ERROR);
   EXPECT_EQ(vars.GetNumItems(), uint32(kAliases));
   EXPECT_EQ(vars.GetWithDefault(("alias_" + last).c_str()), String(("out" + std::to_string(kAliases - 1)).c_str()));
   EXPECT_EQ(resolver.GetNumIndexSteps(), indexSteps); // no resolution touched the index's upkeep
}

// The index follows every change: an alias that leaves, is renamed, is disabled or comes back is found (or not) by
// the next line, names equal but for letter case each give their values in table order, and a connection change
// drops them all.
TEST_F(AliasLargeTableTest, TheIndexFollowsAliasesAsTheyArriveAndLeave)
{
   for (int n = 0; n < 1000; n++) Put(n, "spk" + std::to_string(n), {"out" + std::to_string(n)});
   const auto disable = [&](int id, const std::string& name)
   {
      CoreAlias a;
      a.SetName(name.c_str());
      (void)a.GetValues().AddTail("hidden");
      a.SetPermissionWord(0);
      MessageRef msg = GetMessageFromPool();
      ASSERT_TRUE(a.SaveToArchive(*msg()).IsOK());
      resolver.AutomationEntryUpdated(resolver.GetSubscriptionPath() + String("%1").Arg(id), msg);
   };
   const struct
   {
      const char* what;
      std::function<void()> change;
      const char* name;
      const char* expected;
      const char* text; // "x $" + name expanded (a text's names are matched in their own case)
   } steps[] = {
       {"present", [] {}, "spk7", "out7", "x out7"},
       {"removed", [&] { Remove(7); }, "spk7", "spk7", "x $spk7"},
       {"back", [&] { Put(7, "spk7", {"again"}); }, "spk7", "again", "x again"},
       {"renamed: the old name", [&] { Put(8, "renamed", {"out8"}); }, "spk8", "spk8", "x $spk8"},
       {"renamed: the new name", [] {}, "RENAMED", "out8", "x $RENAMED"},
       {"same name, other case, later in the table", [&] { Put(5000, "SPK9", {"second"}); }, "spk9", "out9,second",
        "x out9,second"},
       {"the earlier one updated moves behind", [&] { Put(9, "spk9", {"first"}); }, "Spk9", "second,first", "x $Spk9"},
       {"one of the two leaves", [&] { Remove(5000); }, "spk9", "first", "x first"},
       {"disabled: the text finds spk1", [&] { disable(10, "spk10"); }, "spk10", "spk10", "x out10"},
       {"enabled again", [&] { Put(10, "spk10", {"out10"}); }, "spk10", "out10", "x out10"},
       {"a value naming another alias", [&] { Put(11, "spk11", {"spk12"}); }, "spk11", "out12", "x out12"},
       {"whose target leaves", [&] { Remove(12); }, "spk11", "spk12", "x spk12"},
       {"all dropped", [&] { resolver.AutomationGatewayConnectionStateChanged(); }, "spk1", "spk1", "x $spk1"},
       {"a new table", [&] { Put(1, "spk1", {"fresh"}); }, "SPK1", "fresh", "x $SPK1"},
   };
   for (const auto& s : steps)
   {
      s.change();
      EXPECT_EQ(Resolve(s.name), s.expected) << s.what;
      status_t status = B_ERROR;
      EXPECT_EQ(std::string(resolver.ExpandAliasesInString((std::string("x $") + s.name).c_str(), &status).Cstr()),
                s.text)
          << s.what;
      EXPECT_EQ(status, B_NO_ERROR) << s.what;
   }
}

// Groups whose values are wildcards over thousands of speakers, as a large show names them: each comparison of a
// wildcard with an alias name is cheap, and used to be charged as dear as an entry in a table, so that such a line
// or text was refused after a few hundredths of a second of work.
TEST_F(AliasLargeTableTest, AWildcardValuedTableResolves)
{
   constexpr int kZones = 10, kSpeakers = 1000;
   int id = 0;
   for (int z = 0; z < kZones; z++)
      for (int n = 1; n <= kSpeakers; n++)
         Put(id++, "venue/zone" + std::to_string(z) + "/speaker" + std::to_string(n),
             {"out" + std::to_string(z * kSpeakers + n)});
   // Each zone's nine groups gather its speakers by their first digit; "everything" names all the groups.
   std::vector<std::string> groups;
   for (int z = 0; z < kZones; z++)
      for (int d = 1; d <= 9; d++)
      {
         groups.push_back("zone" + std::to_string(z) + "-" + std::to_string(d));
         Put(id++, groups.back(), {"venue/zone" + std::to_string(z) + "/speaker" + std::to_string(d) + "*"});
      }
   Put(id++, "everything", groups);

   std::vector<std::string> all;
   for (int k = 1; k <= kZones * kSpeakers; k++) all.push_back("out" + std::to_string(k));
   std::sort(all.begin(), all.end());

   status_t status = B_ERROR;
   const std::string text = resolver.ExpandAliasesInString("$everything", &status).Cstr();
   EXPECT_EQ(status, B_NO_ERROR);
   EXPECT_TRUE(SortedList(text) == all) << text.substr(0, 200);

   // A line of one group's word per zone: each word gathers the zone's 111 speakers of its digit, and the line is
   // refused only by the commands it would make, not by its resolution.
   std::string line = "nop";
   for (const std::string& g : groups) line += " $" + g;
   LogCapture log;
   EXPECT_EQ(Line(line), "null");
   EXPECT_TRUE(log.Contains("the line expands into more than")) << log.text;
   EXPECT_FALSE(log.Contains("refused")) << log.text;

   Hashtable<String, String> vars;
   ASSERT_EQ(resolver.GetEnvironmentVariablesForPythonScript(vars), B_NO_ERROR);
   EXPECT_EQ(vars.GetNumItems(), uint32(id));
   EXPECT_TRUE(SortedList(vars.GetWithDefault("alias_everything").Cstr()) == all);
}

// 200 groups g<j> = spk<j>_<j>_* among 20 000 speakers spk<j>_<k>, each gathering one of them, and all = g*: the
// answer is 200 names. Each wildcard used to be compared with every alias (4 million comparisons, refused); now only
// with the aliases whose names begin with its literal prefix, found in the wildcard index: some hundreds.
TEST_F(AliasLargeTableTest, NarrowGroupsAreComparedOnlyWithTheNamesTheirPrefixesBegin)
{
   PutShow(alias_show_tables::NarrowGroups(20000));
   const uint64 stepsBefore = resolver.GetNumResolutionSteps(), matchBefore = resolver.GetNumMatchSteps();
   LogCapture log;
   EXPECT_EQ(Line("nop $all"), "null"); // 200 commands: more than one packet holds
   EXPECT_TRUE(log.Contains("the bundle of 200 commands needs")) << log.text;
   EXPECT_FALSE(log.Contains("refused")) << log.text;
   // About 400 names compared (200 beginning with "g", one for each group) and 600 found and handed on.
   EXPECT_LT(resolver.GetNumResolutionSteps() - stepsBefore, 2000000u);
   EXPECT_LT(resolver.GetNumMatchSteps() - matchBefore, 20000u);

   const std::vector<std::string> all = SortedList(Resolve("all"));
   ASSERT_EQ(all.size(), 200u);
   EXPECT_TRUE(std::binary_search(all.begin(), all.end(), "out0"));     // spk0_0_main
   EXPECT_TRUE(std::binary_search(all.begin(), all.end(), "out19999")); // spk199_99_main
   EXPECT_FALSE(std::binary_search(all.begin(), all.end(), "out1"));    // spk0_1
   EXPECT_EQ(Resolve("g7"), "out707");                                  // spk7_7_main
   EXPECT_EQ(Resolve("G7"), "out707");                                  // g7 in either case
   EXPECT_EQ(Resolve("spk7_7_*,SPK8_8_*"), "out707,out808");            // a prefix for each alternative
}

// A show's table of 400 short names (words in either case, spaces, '_' and UTF-8 letters, a number), whose values are
// output paths, other aliases' names in another case and short prefix wildcards ("Lin*", "Bü*"): each variable of the
// script call gathers much of the table, and each wildcard used to be compared with every alias afresh for every
// variable (an 800-alias table was refused after seconds). The call now compares each wildcard once, with the names
// of its prefix, and gives every variable the values that resolving its name alone gives.
TEST_F(AliasLargeTableTest, AShowOfShortNamesGivesItsScriptVariables)
{
   const alias_show_tables::ShowTable show = alias_show_tables::ShortNameShow(400, 1);
   PutShow(show);
   const uint64 before = resolver.GetNumResolutionSteps();
   Hashtable<String, String> vars;
   ASSERT_EQ(resolver.GetEnvironmentVariablesForPythonScript(vars), B_NO_ERROR);
   EXPECT_LT(resolver.GetNumResolutionSteps() - before, 200000000u);
   EXPECT_GT(vars.GetNumItems(), show.size() / 2);
   for (size_t i = 0; i < show.size(); i += 7)
      EXPECT_EQ(std::string(vars.GetWithDefault(("alias_" + show[i].name).c_str()).Cstr()), Resolve(show[i].name))
          << show[i].name;

   // A line of the names that are one word (each gathers too many values for one command each: refused by the
   // commands it would make, not by its work), and a text naming every tenth alias, answer too.
   std::string line = "nop", text;
   for (size_t i = 0; i < show.size(); i++)
   {
      if ((show[i].name.find(' ') == std::string::npos) && (line.size() < 200)) line += " $" + show[i].name;
      if (i % 10 == 0) text += "$" + show[i].name + "; ";
   }
   LogCapture log;
   EXPECT_EQ(Line(line), "null") << line;
   EXPECT_TRUE(log.Contains("the line expands into more than")) << log.text;
   status_t status = B_ERROR;
   (void)resolver.ExpandAliasesInString(text.c_str(), &status);
   EXPECT_EQ(status, B_NO_ERROR);
   EXPECT_FALSE(log.Contains("refused")) << log.text;
}

// A resolver's steps per call bound every call that is given no budget of its own: a line, a text, a script call and
// a resolution on its own are refused alike past them, and answer again once they are back.
TEST_F(AliasLargeTableTest, TheStepsPerCallBoundEveryCallGivenNoBudget)
{
   for (int n = 0; n < 200; n++) Put(n, "c" + std::to_string(n), {"c" + std::to_string(n + 1)});
   const auto calls = [&](bool answered)
   {
      LogCapture log;
      EXPECT_EQ(Line("trigger $c0"), answered ? Line("trigger c200") : "null");
      status_t status = B_ERROR;
      EXPECT_EQ(std::string(resolver.ExpandAliasesInString("x $c0", &status).Cstr()), answered ? "x c200" : "x $c0");
      EXPECT_EQ(status, answered ? B_NO_ERROR : B_ALIAS_RESOLUTION_LIMIT);
      Hashtable<String, String> vars;
      EXPECT_EQ(resolver.GetEnvironmentVariablesForPythonScript(vars),
                answered ? B_NO_ERROR : B_ALIAS_RESOLUTION_LIMIT);
      Hashtable<String, Void> results;
      EXPECT_EQ(resolver.ResolveAddressesFromString("c0", results), answered ? B_NO_ERROR : B_ALIAS_RESOLUTION_LIMIT);
      EXPECT_EQ(log.Contains("takes more than 20000 steps; refused"), !answered) << log.text;
   };
   resolver.SetStepsPerCall(20000); // a chain of 200 takes some 200 entries of each of its names
   calls(false);
   resolver.SetStepsPerCall(MAX_ALIAS_RESOLUTION_STEPS);
   calls(true);
}

} // namespace alias_large_table_test
