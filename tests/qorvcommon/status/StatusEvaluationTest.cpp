/*
 * Checks how status values are turned into severity levels, warning texts and short summaries. A
 * lower level is more severe, with 1 the worst. Evaluate() judges one key and starts from a
 * default level, which stays when no rule applies; ParseStatusValues() goes through a whole table
 * in order, so an earlier entry can affect a later one. The warnings table belongs to the caller
 * and is added to, not cleared. The summary functions read the same kinds of value but have rules
 * of their own.
 */
#include <gtest/gtest.h>

#include <string>

#include "StatusTestSupport.h"
#include "qorvcommon/status/StatusTextParser.h"
#include "support/AllocationMeter.h"

using namespace corvid;
using namespace qorvcommon;
using namespace status_test;

namespace
{
/** The level of one key and the warnings it writes into an empty table. */
std::string Eval(const char* key, const char* value, int32 defaultLevel = 4, uint32 mode = 0, uint32 moduleType = 0)
{
   // A new parser for each call keeps one case's versions and levels out of the next.
   StatusTextParser p;
   Hashtable<String, String> warnings;
   const int32 level = p.Evaluate(key, value, &warnings, defaultLevel, mode, moduleType);
   const std::string w = Describe(warnings);
   // Gives "1 gPTP=/cgPTP is UNLOCKED" when an entry was written, or just "4" when none was. A
   // label with nothing after "=" was judged and found in order.
   return std::to_string(level) + (w.empty() ? "" : " " + w);
}
} // namespace

TEST(StatusEvaluationTest, RulesByKey)
{
   struct Case
   {
      const char* key;
      const char* value;
      // The level the value has before its rule is applied; cases with 1 or 5 here show whether
      // the rule replaces it or leaves it.
      int32 defaultLevel;
      const char* result;
   };
   // The numbers sit on both sides of each limit. For xps, 190 gives 4, 191 and 220 give 3, 221
   // and 231 give 2, and 232 gives 1. For voltage, 2.0 against 1.8 is 11% off and critical, while
   // 13.25 against 12.0 is 10% off and only a warning. For hbdiff, the sign is dropped and
   // -150000000 is shown as 150mS. For gflags, 1074135043 is 0x40060003: bit 30 reports multiple
   // streams and the 6 above the low 16 bits is the VLan.
   const Case cases[] = {
       {"temperature", "55", 4,
        "1 I/O Module Temperature Sensor=/cI/O Module Temperature Sensor has detected a temperature of 55C."},
       {"temperature", "40/80/50/66", 4,
        "3 CPU Temperature Sensor= | FPGA Temperature Sensor=/wFPGA Temperature Sensor has detected a temperature of "
        "80C. | Analog1 Temperature Sensor= | Analog2 Temperature Sensor=/wAnalog2 Temperature Sensor has detected a "
        "temperature of 66C."},
       {"temperature", "40/F/50/50", 4,
        "1 CPU Temperature Sensor= | FPGA Temperature Sensor=/cFPGA Temperature Sensor is faulty. | Analog1 "
        "Temperature Sensor= | Analog2 Temperature Sensor="},
       {"voltage", "12.5/3.3/9", 4, "4 12v Voltage Sensor= | 3.3v Voltage Sensor="},
       {"voltage", "1.0/1.9", 4, "4 FPGA Main Voltage Sensor= | FPGA Aux Voltage Sensor="},
       {"voltage", "1.0/2.0", 4,
        "1 FPGA Main Voltage Sensor= | FPGA Aux Voltage Sensor=/cFPGA Aux Voltage Sensor has detected a voltage "
        "deviation of 11% (expected 1.8v, measured 2.0v)."},
       {"voltage", "13.25/3.3/1", 4,
        "3 12v Voltage Sensor=/w12v Voltage Sensor has detected a voltage deviation of 10% (expected 12.0v, measured "
        "13.2v). | 3.3v Voltage Sensor="},
       {"voltage", "0/-1", 4, "4 FPGA Main Voltage Sensor="},
       {"xps", "232", 4, "1 Crosspoints=/cMatrix Crosspoints Usage has reached maximum (232/232)"},
       {"xps", "231", 4, "2"},
       {"xps", "221", 4, "2"},
       {"xps", "220", 4, "3"},
       {"xps", "191", 4, "3"},
       {"xps", "190", 4, "4"},
       {"xps", "100", 1, "4"}, // the rule replaces the prefix's level
       {"xps", "", 1, "1"},
       // An unsigned 32-bit count: all bits set says there is nothing to judge; above 2^31 it is counted as sent.
       {"xps", "4294967295", 4, "0 Crosspoints=/cMatrix Crosspoints Usage has reached maximum (4294967295/232)"},
       {"xps", "4294967294", 4, "1 Crosspoints=/cMatrix Crosspoints Usage has reached maximum (4294967294/232)"},
       {"xps", "2147483648", 4, "1 Crosspoints=/cMatrix Crosspoints Usage has reached maximum (2147483648/232)"},
       {"xps", "99999999999", 4, "0 Crosspoints=/cMatrix Crosspoints Usage has reached maximum (4294967295/232)"},
       {"ram", "96", 1, "2 Memory Usage=/cMemory Usage has reached 95%!"},
       {"ram", "80", 4, "3"},
       {"ram", "79.9", 5, "5"},
       {"reg", "10/10", 4, "3"},
       {"reg", "0/0", 4, "3"},
       {"reg", "9/10", 4, "4"},
       {"reg", "10", 4, "4"},
       {"cpu", "90", 4, "3"},
       {"cpu", "89.9", 4, "4"},
       {"fanstalled", "0/1/0/2", 4,
        "1 Fan Sensor #2=/cFan #2 is not functioning! | Fan Sensor #4=/cFan #4 is not functioning!"},
       {"fanstalled", "0/0", 4, "4"},
       {"hbdiff", "-150000000", 4, "2 PTPd=/ePTPd clock is off by 150mS"},
       {"hbdiff", "99999999", 4, "4 PTPd="},
       {"hbdiff", "???", 4, "1 PTPd=/cPTPd offset is unknown"},
       {"hbdiff", "", 4, "4 PTPd="},
       {"gptp", "1", 4, "1 gPTP=/cgPTP is UNLOCKED"},
       {"gptp", "2", 4, "4 gPTP="},
       {"gptp", " +1", 4, "1 gPTP=/cgPTP is UNLOCKED"},
       {"gptp", "-1", 4, "1 gPTP=/cgPTP is UNLOCKED"},
       {"gptp", "4294967296", 4, "4 gPTP="},
       {"status", "Booting up", 4, "3"},
       {"avb_error", "bad stream", 4, "1 AVB Error=/cbad stream"},
       {"avb_error", "", 4, "4 AVB Error="},
       {"acfgerr", "x", 4, "3"},
       {"iostat", "LOCKED", 4, "4 Hardware Status="},
       {"iostat", "unlocked", 4, "2 Hardware Status=/eAudio Clock Domain is:  Unlocked"},
       {"iostat", "", 4, "2 Hardware Status=/eHardware Status is:  "},
       {"gflags", "0", 4, "1 Audio Network=/cBoth AVB Audio Ports are DOWN; No audio on VLan #0"},
       {"gflags", "2147483648", 4, "1 Audio Network=/cBoth AVB Audio Ports are DOWN"},
       {"gflags", "2147483649", 4, "4 Audio Network="},
       {"gflags", "1074135043", 4, "1 Audio Network=/cMultiple audio streams on VLan #6"},
       {"gflags", "+1074135043", 4, "1 Audio Network=/cMultiple audio streams on VLan #6"},
       {"cfg_err", "e", 4, "1"},
       {"cfg_err", "", 4, "4"},
       {"logp", "96/100", 4, "2 logp=/eLog Partition is 96% full"},
       {"userp", "90/100", 4, "3 userp=/wUser Partition is 90% full"},
       {"userp", "89/100", 4, "4 userp="},
       {"rodbits", "1", 4, "2 rodbits=Left Drive is mounted read-only"},
       {"rodbits", "4", 4, "2 rodbits="},
       {"rodbits", "0", 4, "4 rodbits="},
       {"role", "x", 5, "5"},
   };
   for (const Case& c : cases) EXPECT_EQ(Eval(c.key, c.value, c.defaultLevel), c.result) << c.key << " " << c.value;

   // The process count is judged here with mode 1 and module type 0, where 450 gives 3 and 500
   // gives 2. With mode 0, or with module type 0x130B, the same 450 keeps the default 4.
   EXPECT_EQ(Eval("processes", "450", 4, 1, 0), "3");
   EXPECT_EQ(Eval("processes", "500", 4, 1, 0), "2 Process Count=/eProcess Count has reached 500!");
   EXPECT_EQ(Eval("processes", "450", 4, 0, 0), "4");
   EXPECT_EQ(Eval("processes", "450", 4, 1, 0x130B), "4");
}

TEST(StatusEvaluationTest, WarningsTableKeepsPlacesAndEarlierEntries)
{
   StatusTextParser p;
   Hashtable<String, String> warnings;
   (void)warnings.Put("Fan Sensor #1", "/cFan #1 is not functioning!");
   (void)warnings.Put("FPGA Temperature Sensor", "old");
   (void)warnings.Put("FPGA Voltage Sensor", "kept");
   // Healthy fans write no entry, so the old fan message stays. The "x" is neither a number nor
   // the fault mark "F", so the FPGA temperature entry keeps "old". Sensors without an entry are
   // appended behind those already there, which keep their places.
   ASSERT_TRUE(p.ParseStatusValues(Table({{"fanstalled", "0/0"}, {"temperature", "40/x/50/50"}}), &warnings, 0).IsOK());
   EXPECT_EQ(
       Describe(warnings),
       "Fan Sensor #1=/cFan #1 is not functioning! | FPGA Temperature Sensor=old | FPGA Voltage Sensor=kept | CPU "
       "Temperature Sensor= | Analog1 Temperature Sensor= | Analog2 Temperature Sensor=");
}

TEST(StatusEvaluationTest, FpgaVersionComparesMajorMinorPatch)
{
   struct Case
   {
      const char* fw;
      const char* fpga;
      int32 level;
   };
   // Any difference in the first three numbers is critical, also when the FPGA has the higher
   // version, as with 3.4.1 against 2.4.1. A fourth number is not compared.
   const Case cases[] = {
       {"2.4.1", "2.4.1", 4},     {"2.4.1 beta", "2.4.1", 4}, // only the three numbers count
       {"2.4.1.7", "2.4.1.9", 4}, {"2.4.1", "2.4.2", 1},      {"2.4.1", "2.5.1", 1}, {"2.4.1", "3.4.1", 1},
   };
   for (const Case& c : cases)
   {
      StatusTextParser p;
      Hashtable<String, String> warnings;
      // fw_version has to come first in the table: fpga_version is judged against the firmware
      // version already met. The reversed table after the loop therefore gives level 4 although
      // 1.0.0 and 2.0.0 differ.
      ASSERT_TRUE(p.ParseStatusValues(Table({{"fw_version", c.fw}, {"fpga_version", c.fpga}}), &warnings, 0).IsOK());
      EXPECT_EQ(p.GetMostSevereLevel(), c.level) << c.fw << " vs " << c.fpga;
      // A missing entry reads as an empty string, so this holds both for no entry and for one
      // without text.
      EXPECT_EQ(warnings.GetWithDefault("FPGA Version").HasChars(), c.level == 1) << c.fw << " vs " << c.fpga;
   }
   StatusTextParser p;
   ASSERT_TRUE(p.ParseStatusValues(Table({{"fpga_version", "1.0.0"}, {"fw_version", "2.0.0"}}), nullptr, 0).IsOK());
   EXPECT_EQ(p.GetMostSevereLevel(), 4); // no firmware version seen yet
}

TEST(StatusEvaluationTest, Summaries)
{
   EXPECT_EQ(GetUserReadableTemperatureErrorString(""), String("OK"));
   // The summary passes over a sensor marked "F" and says OK, while Evaluate() gives the same
   // value level 1.
   EXPECT_EQ(GetUserReadableTemperatureErrorString("40/F/50/50"), String("OK"));
   // The fourth value is not a number and is skipped; its "%1" must not be taken for an argument
   // either.
   EXPECT_EQ(GetUserReadableTemperatureErrorString("72/80/50/%1"), String("CPU overheat (72), FPGA warning (80)"));
   EXPECT_EQ(GetUserReadableTemperatureErrorString("51"), String("I/O Module warning (51)"));
   EXPECT_EQ(GetUserReadableVoltageErrorString(""), String("OK"));
   EXPECT_EQ(GetUserReadableVoltageErrorString("12.0/3.3"), String("OK"));
   // The limits differ by rail: 13.25 is about 10% above 12 and a warning, while 3.0 is about 9%
   // below 3.3 and already a fault.
   EXPECT_EQ(GetUserReadableVoltageErrorString("13.25/3.0"), String("12v warning (13.25), 3.3v fault (3.0)"));
   EXPECT_EQ(GetUserReadableVoltageErrorString("1.0/2.0/1/5.01/1"), String("FPGA Aux fault (2.0)"));
   EXPECT_EQ(GetUserReadableFanStalledErrorString(""), String("OK"));
   // Fans are numbered from 1 by their place, and the unreadable "x" still takes up number 3. Any
   // count above zero is a failure, so 3 reads like 1.
   EXPECT_EQ(GetUserReadableFanStalledErrorString("0/3/x/1"), String("Fan #2 failure, Fan #4 failure"));
}

TEST(StatusEvaluationTest, SubstituteArgsReplacesOnlyNumberedArgumentsThatExist)
{
   // With two arguments, %1 and %2 are replaced while %0, %3 and a lone % stay. In "%1% full" the
   // second % is ordinary text.
   const struct
   {
      const char* format;
      const char* expected;
   } cases[] = {
       {"%1 on VLan #%2", "No audio on VLan #7"},
       {"%2%1", "7No audio"},
       {"is %1% full", "is No audio% full"},
       {"%3 and %0 stay, as does a last %", "%3 and %0 stay, as does a last %"},
       {"", ""},
       {"%1", "No audio"},
   };
   for (const auto& c : cases) EXPECT_EQ(SubstituteArgs(c.format, {"No audio", "7"}), String(c.expected)) << c.format;
   // An argument's own text is not substituted again.
   EXPECT_EQ(SubstituteArgs("(%1) %2", {"%2", "x"}), String("(%2) x"));
}

TEST(StatusEvaluationTest, AFanSummaryCopiesItsTextAFewTimesAtMost)
{
   // 8192 stalled fans in 16 KiB: a text of about 150 KiB. Copying the text for every fan would allocate 600 MiB in
   // all; growing it in place allocates a small multiple of its length (the pieces for each fan included).
   ASSERT_TRUE(test_support::AllocationMeter::IsAvailable());
   std::string value;
   for (int i = 0; i < 8192; i++) value += "1/";
   String summary;
   {
      // Started after the input is built, so that only the summary's own allocations are counted.
      test_support::AllocationMeter meter;
      summary = GetUserReadableFanStalledErrorString(value.c_str());
      // The text is 154539 characters long, so the limit is just under 10 MB: ample for growth in
      // place and far below the cost of a copy for each fan.
      EXPECT_LT(meter.GetTotalBytes(), 64 * summary.Length());
   }
   EXPECT_TRUE(summary.StartsWith("Fan #1 failure, Fan #2 failure, "));
   EXPECT_TRUE(summary.EndsWith(", Fan #8192 failure"));
   EXPECT_EQ(summary.GetNumInstancesOf("failure"), 8192u);
}
