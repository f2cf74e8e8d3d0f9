/*
 * Checks how a table of status texts is split into values and levels, and how the result is given
 * out as CSV rows, reports and text for users. ParseStatusValues() replaces what the parser held,
 * and the CSV and report calls then read that state, so they come after it. The free functions for
 * names, values and partition usage need no parser; one test compares their text with the level
 * that Evaluate() gives the same value, since the two must agree.
 */
#include <gtest/gtest.h>

#include <string>

#include "StatusTestSupport.h"
#include "qorvcommon/status/StatusTextParser.h"

using namespace corvid;
using namespace qorvcommon;
using namespace status_test;

namespace
{
// Names are listed in message order with a space after each. A null message gives "null", which
// sets it apart from a message without fields.
std::string FieldNames(const MessageRef& msg)
{
   std::string out;
   if (msg() == nullptr) return "null";
   for (auto it = msg()->GetFieldNameIterator(); it.HasData(); it++) out += std::string(it.GetFieldName().Cstr()) + " ";
   return out;
}
} // namespace

TEST(StatusTextParserTest, PrefixesLevelsAndTables)
{
   StatusTextParser p;
   // The prefix letter may be upper or lower case: "/W90" becomes "90" at level 3. "/x90" has no
   // known letter and "/" has none at all, so both stay whole, while "/c" leaves an empty value at
   // level 1.
   ASSERT_TRUE(
       p.ParseStatusValues(Table({{"a", "/W90"}, {"b", "/x90"}, {"c", "/c"}, {"d", "/"}, {"e", "plain"}}), nullptr, 0)
           .IsOK());
   EXPECT_EQ(p.GetStatusValues().GetWithDefault("a"), String("90"));
   EXPECT_EQ(p.GetStatusLevels().GetWithDefault("a"), 3);
   EXPECT_EQ(p.GetStatusValues().GetWithDefault("b"), String("/x90"));
   EXPECT_FALSE(p.GetStatusLevels().ContainsKey("b")); // level 4 is not kept
   EXPECT_EQ(p.GetStatusValues().GetWithDefault("c"), String(""));
   EXPECT_EQ(p.GetStatusLevels().GetWithDefault("c"), 1);
   EXPECT_EQ(p.GetStatusValues().GetWithDefault("d"), String("/"));
   EXPECT_EQ(p.GetMostSevereLevel(), 1);

   ASSERT_TRUE(p.ParseStatusValues(Table({}), nullptr, 0).IsOK());
   EXPECT_EQ(p.GetMostSevereLevel(), 7);
   EXPECT_TRUE(p.GetStatusValues().IsEmpty());
   EXPECT_EQ(p.GenerateReport(6)(), nullptr);
   EXPECT_EQ(p.GetStatusCSVText(0), String("1970/01/01 00:00:00,???,,,,,,,,,,,,,,,,,,,,,"));
}

TEST(StatusTextParserTest, CSVHeaderRowAndFields)
{
   EXPECT_EQ(StatusTextParser::GetStatusCSVHeaderText(),
             String("Time,Level,modulename,temperature,voltage,xps,cpu,ram,processes,reg,"));

   StatusTextParser p;
   // rodbits is put in first but comes last in the row, because the columns have a fixed order.
   // The row's level "warnings" comes from xps, where 200 gives level 3.
   ASSERT_TRUE(p.ParseStatusValues(Table({{"rodbits", "0"},
                                          {"modulename", "io,1"},
                                          {"cpu", "12"},
                                          {"uptime", "5"},
                                          {"role", "say \"hi\""},
                                          {"iott", "two\nlines"},
                                          {"status", "a\rb"},
                                          {"xps", "200"}}),
                                   nullptr, 0)
                   .IsOK());
   EXPECT_EQ(
       p.GetStatusCSVText(86400000000ull + 3723000000ull),
       String(
           "1970/01/02 01:02:03,warnings,\"io,1\",,,200,12,,,,,5,,,\"a\rb\",\"say \"\"hi\"\"\",,\"two\nlines\",,,,,0"));
   // A line end inside a field is quoted so that the row stays one row.
   EXPECT_EQ(p.GetCSVFieldText("iott"), String("\"two\nlines\""));
   EXPECT_EQ(p.GetCSVFieldText("cpu"), String("12"));
   EXPECT_EQ(p.GetCSVFieldText("missing"), String(""));
}

TEST(StatusTextParserTest, ReportsFilterByLevelAndSortByName)
{
   StatusTextParser p;
   // Levels come from the prefix for temperature (3), cpu (1) and dbg (5), from the rule for ram
   // (85 gives 3), and from the default 4 for role.
   ASSERT_TRUE(
       p.ParseStatusValues(
            Table({{"temperature", "/w40"}, {"ram", "85"}, {"cpu", "/c1"}, {"role", "x"}, {"dbg", "/d1"}}), nullptr, 0)
           .IsOK());
   // A report takes in the keys whose level number is at most the one asked for, so a higher
   // number gives a longer report. With 0 nothing qualifies and the result is null.
   EXPECT_EQ(FieldNames(p.GenerateReport(1)), "cpu ");
   EXPECT_EQ(FieldNames(p.GenerateReport(3)), "cpu ram temperature ");
   EXPECT_EQ(FieldNames(p.GenerateReport(4)), "cpu ram role temperature ");
   EXPECT_EQ(FieldNames(p.GenerateReport(5)), "cpu dbg ram role temperature ");
   EXPECT_EQ(p.GenerateReport(0)(), nullptr);
   Message m;
   EXPECT_EQ(p.GenerateReportAux(m, "nope"), B_DATA_NOT_FOUND);
}

TEST(StatusTextParserTest, UserVisibleNamesAndValues)
{
   struct Case
   {
      const char* key;
      const char* value;
      const char* name;
      const char* shown;
   };
   // Where the name is empty, the value text stands alone as a whole remark, and an empty value
   // means there is nothing to show. The uptime of 90000000 microseconds is 90 seconds, cut down
   // to "1 minute". For rodbits, 1 is the left drive, 2 the right and 3 both; 4 names neither.
   const Case cases[] = {
       {"xps", "5", "Matrix Crosspoints", "5"},
       {"logp", "50/200", "Log Partition", "is 25% full"},
       {"userp", "1/3", "User Partition", "is 33% full"},
       {"iostat", "Locked", "Hardware Status", "Locked"},
       {"rodbits", "3", "Drive Status", "Both Drives are mounted read-only"},
       {"rodbits", "2", "Drive Status", "Right Drive is mounted read-only"},
       {"rodbits", "1", "Drive Status", "Left Drive is mounted read-only"},
       {"rodbits", "4", "Drive Status", ""},
       {"gptp", "1", "", "gPTP UNLOCKED!"},
       {"gptp", "0", "", ""},
       {"gflags", "0", "", "Disconnected!  No audio on VLan #0!  "},
       {"gflags", "-1", "", ""},
       {"gflags", "2147483649", "", ""},
       {"gflags", "1074135043", "", "Multiple audio streams on VLan #6!  "}, // bit 30, vlan 6, both ports up
       {"uptime", "90000000", "uptime", "1 minute"},
       {"acfgerr", "x", "", "x"},
       {"iott", "t", "", "t"},
       {"temperature", "40", "temperature", "40"},
   };
   for (const Case& c : cases)
   {
      EXPECT_EQ(GetUserVisibleParameterName(c.key), String(c.name)) << c.key;
      EXPECT_EQ(GetUserVisibleParameterValue(c.key, c.value), String(c.shown)) << c.key << " " << c.value;
   }
}

TEST(StatusTextParserTest, FlagsReadAlikeForTheLevelAndTheTextShown)
{
   // White space, one sign and digits up to the first other character, whatever the size: the text shown for a
   // value never contradicts the level it was given.
   const char* const values[] = {"1",
                                 "+1",
                                 " +1",
                                 "\t1",
                                 "-1",
                                 "+0",
                                 "+3x",
                                 "++1",
                                 "2",
                                 "4294967296",
                                 "4294967297",
                                 "-4294967296",
                                 "99999999999999999999"};
   for (const char* v : values)
   {
      StatusTextParser p;
      const bool locked = (p.Evaluate("gptp", v, nullptr, 4, 0, 0) == 4);
      // Text is shown exactly when the value is judged unlocked, so a parse that differed between
      // the two would fail here.
      EXPECT_EQ(GetUserVisibleParameterValue("gptp", v).IsEmpty(), locked) << v;
   }
   for (const char* v : {"+1074135043", " +1074135043", "+2147483649", "+0"})
   {
      // Trimming first puts the plus sign at the front, so dropping one character leaves the bare
      // digits: " +1074135043" becomes "1074135043".
      const String digits(String(v).Trim().Substring(1));
      EXPECT_EQ(GetUserVisibleParameterValue("gflags", v), GetUserVisibleParameterValue("gflags", digits)) << v;
      Hashtable<String, String> signedWarnings, plainWarnings;
      StatusTextParser p;
      EXPECT_EQ(p.Evaluate("gflags", v, &signedWarnings, 4, 0, 0),
                p.Evaluate("gflags", digits, &plainWarnings, 4, 0, 0))
          << v;
      EXPECT_EQ(Describe(signedWarnings), Describe(plainWarnings)) << v;
   }
   // The comparisons above would also hold if both sides were wrong in the same way, so one text
   // is checked in full.
   EXPECT_EQ(GetUserVisibleParameterValue("gflags", "+1074135043"), String("Multiple audio streams on VLan #6!  "));
}

TEST(StatusTextParserTest, PartitionUsage)
{
   struct Case
   {
      const char* text;
      uint32 percent;
   };
   // Percentages are rounded to the nearest whole: 2/3 gives 67, and 1/200, exactly half a
   // percent, gives 1. Use above the total is held at 100, and a zero total or an empty text
   // counts as full.
   const Case cases[] = {{"50/200", 25}, {"1/3", 33}, {"2/3", 67}, {"1/200", 1}, {"300/200", 100},
                         {"5/0", 100},   {"", 100},   {"0/10", 0}, {"7/14", 50}};
   for (const Case& c : cases) EXPECT_EQ(ParsePartitionUsageString(c.text, nullptr, nullptr), c.percent) << c.text;
   uint64 used = 0, total = 0;
   // The used count is the largest 64-bit number, so multiplying it by 100 would overflow. The
   // percentage must still be 100, and both numbers come back as sent.
   EXPECT_EQ(ParsePartitionUsageString("18446744073709551615/3", &used, &total), 100u);
   EXPECT_EQ(used, 18446744073709551615ull);
   EXPECT_EQ(total, 3u);
}
