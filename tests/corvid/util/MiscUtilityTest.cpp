/*
 * Feeds hand-picked inputs to string clean-up helpers and compares the results exactly, while the
 * memory reading is checked by range, since its value differs from run to run.
 */
#include <gtest/gtest.h>

#include "corvid/util/MiscUtilityFunctions.h"

using namespace corvid;

TEST(MiscUtilityTest, RemoveANSISequences)
{
   struct Case
   {
      const char* in;
      const char* out;
   };
   const Case cases[] = {
       {"\x1b[1;31mred\x1b[0m", "red"},
       {"a\x1b[Kb", "ab"},
       {"\x1b[=7h", ""},
       {"x\x1b[12", "x"}, // ends inside a sequence
       {"x\x1b[", "x"},
       {"plain [text] \x1b", "plain [text] \x1b"},
       {"", ""},
   };
   for (const Case& c : cases)
   {
      // RemoveANSISequences() edits its argument in place, so each case works on its own String
      // and c.in stays intact for the failure message.
      String s(c.in);
      RemoveANSISequences(s);
      EXPECT_EQ(s, c.out) << c.in;
   }
}

TEST(MiscUtilityTest, CleanupDNSNames)
{
   EXPECT_EQ(CleanupDNSLabel("My Host_Name!"), "My-Host-Name");
   EXPECT_EQ(CleanupDNSLabel("--a--b--"), "a-b");
   EXPECT_EQ(CleanupDNSLabel("(x)"), "x");
   EXPECT_EQ(CleanupDNSLabel("a_b", "_"), "a_b");
   // 70 characters go in and 63 come out, the longest label DNS allows.
   EXPECT_EQ(CleanupDNSLabel(String().Pad(70, false, 'z')).Length(), 63u);
   EXPECT_EQ(CleanupDNSLabel("\xc3\xa9t\xc3\xa9"), "t");

   EXPECT_EQ(CleanupDNSPath("a..b c.d"), "a.b-c.d");
   // Labels left empty by the clean-up vanish along with their dots.
   EXPECT_EQ(CleanupDNSPath("..!!..x."), "x");
}

TEST(MiscUtilityTest, ProgramNameFromArgv0)
{
   EXPECT_EQ(GetHumanReadableProgramNameFromArgv0("/Applications/Tool.app/Contents/MacOS/Tool"), "Tool");
   EXPECT_EQ(GetHumanReadableProgramNameFromArgv0("./bin/prog"), "prog");
   EXPECT_EQ(GetHumanReadableProgramNameFromArgv0("prog"), "prog");
   EXPECT_EQ(GetHumanReadableProgramNameFromArgv0(nullptr), "");
}

TEST(MiscUtilityTest, MemoryUsageIsAFraction)
{
   const float used = GetSystemMemoryUsagePercentage();
   EXPECT_GT(used, 0.0f);
   EXPECT_LT(used, 1.0f);
}
