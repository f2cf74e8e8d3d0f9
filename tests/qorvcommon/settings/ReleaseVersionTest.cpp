/*
 * Checks the 64-bit packed release number: packing and unpacking, its text form and the parser for
 * that text, the protocol comparison, and the local build's own number. Pack() and Unpack() carry
 * a Fields value through the library calls, so that tables of fields can be set against a number
 * or a text. The last tests cover the build stamp parser, the title, the command-line hook that
 * writes the version and exits, and the process-wide port and multicast settings, which have to be
 * put back after use.
 */
#include <gtest/gtest.h>

#include <string>

#include "qorvcommon/settings/CorePortDelta.h"
#include "qorvcommon/settings/ReleaseVersion.h"
#include "support/TempFolder.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

constexpr uint64 DAY = MICROS_PER_BUILD_DAY;
constexpr uint64 MARCH_5_2024 = 19787; // days since 1970-01-01

// Members stand in the order of the pack and parse arguments, so the aggregate initialisers in the
// tables read like those calls. The defaulted comparison covers every member, which lets one check
// catch a change in any field.
struct Fields
{
   bool isBeta;
   uint8 major, minor, micro, fourth;
   uint16 pv;
   uint64 buildTime;
   bool operator==(const Fields&) const = default;
};

Fields Unpack(uint64 v)
{
   Fields f{};
   ParseCoreReleaseVersionNumber(v, f.isBeta, f.major, f.minor, f.micro, f.fourth, f.pv, f.buildTime);
   return f;
}

uint64 Pack(const Fields& f)
{
   return MakeCoreReleaseVersionNumber(f.isBeta, f.major, f.minor, f.micro, f.fourth, f.pv, f.buildTime);
}

} // namespace

TEST(ReleaseVersionTest, PackAndUnpack)
{
   // The rows include the extremes: 127 is the largest major that fits its 7 bits, and 65535 the
   // largest protocol version and day count that fit their 16 bits. Build times here are whole
   // days, since a time of day would not survive packing.
   const Fields cases[] = {
       {true, 0, 0, 0, 0, 0, 0},
       {false, 2, 4, 2, 0, 3, MARCH_5_2024 * DAY},
       {false, 127, 255, 255, 255, 65535, 65535 * DAY},
       {true, 1, 0, 9, 7, 1, DAY},
   };
   for (const Fields& f : cases) EXPECT_TRUE(Unpack(Pack(f)) == f) << int(f.major) << "." << int(f.minor);

   // The build time comes back as midnight of its day; a major above 127 keeps its low 7 bits.
   Fields noon = {false, 1, 2, 3, 0, 0, MARCH_5_2024 * DAY + 12 * 3600000000ULL};
   EXPECT_EQ(Unpack(Pack(noon)).buildTime, MARCH_5_2024 * DAY);
   Fields big = {false, 200, 0, 0, 0, 0, 0};
   EXPECT_EQ(Unpack(Pack(big)).major, 200 & 0x7F);

   // Field positions: later version numbers sort later as plain integers.
   EXPECT_EQ(Pack({false, 2, 4, 2, 0, 0, 0}), (2ULL << 57) | (4ULL << 49) | (2ULL << 41) | (1ULL << 32));
   EXPECT_LT(Pack({false, 1, 255, 255, 255, 65535, 65535 * DAY}), Pack({true, 2, 0, 0, 0, 0, 0}));
}

TEST(ReleaseVersionTest, BuildTimesOutsideTheDayFieldDoNotSpillIntoOtherFields)
{
   // One day before 1970 wraps round to nearly 2^64, and its day count would be far above the
   // 65535 that the field can hold.
   const uint64 beforeEpoch = static_cast<uint64>(-static_cast<int64>(DAY));
   const Fields f = Unpack(MakeCoreReleaseVersionNumber(false, 1, 2, 3, 4, 5, beforeEpoch));
   // The build time is compared with itself because no particular value is required for it; what
   // counts is that the other fields come back unchanged.
   EXPECT_TRUE((f == Fields{false, 1, 2, 3, 4, 5, f.buildTime}));
   EXPECT_EQ(Unpack(MakeCoreReleaseVersionNumber(false, 1, 2, 3, 4, 5, 70000 * DAY)).pv, 5);
}

TEST(ReleaseVersionTest, TextForm)
{
   struct Case
   {
      Fields f;
      bool withDate;
      const char* expected;
   };
   // The fourth number, the protocol version and the date are left out of the text when they are
   // zero. The last two rows show that the date also depends on the caller's flag.
   const Case cases[] = {
       {{false, 1, 2, 3, 0, 0, 0}, true, "v1.2.3"},
       {{false, 1, 2, 3, 7, 0, 0}, true, "v1.2.3.7"},
       {{false, 1, 2, 3, 0, 2, 0}, true, "v1.2.3 pv2"},
       {{true, 1, 2, 3, 0, 2, 0}, true, "v1.2.3 BETA pv2"},
       {{true, 2, 4, 2, 0, 3, MARCH_5_2024 * DAY}, true, "v2.4.2 BETA pv3 built March 05, 2024"},
       {{true, 2, 4, 2, 0, 3, MARCH_5_2024 * DAY}, false, "v2.4.2 BETA pv3"},
   };
   for (const Case& c : cases) EXPECT_STREQ(GetCoreReleaseVersionString(Pack(c.f), c.withDate).Cstr(), c.expected);
}

TEST(ReleaseVersionTest, ParsesTextForms)
{
   struct Case
   {
      const char* text;
      Fields expected;
   };
   // The parser is lenient: missing parts become 0 and letter case does not matter. A build date
   // is read from the numeric month/day/year form, so a month name, a month of 0, an incomplete
   // date or a year before 1970 gives build time 0. Numbers that are too large keep their low
   // bits: 300 becomes 44, 256 becomes 0 and 257 becomes 1.
   const Case cases[] = {
       {"v1.2", {false, 1, 2, 0, 0, 0, 0}},
       {"no digits here", {false, 0, 0, 0, 0, 0, 0}},
       {"Version 3.1.4.1 beta", {true, 3, 1, 4, 1, 0, 0}},
       {"V1.2.3 BETA PV7", {true, 1, 2, 3, 0, 7, 0}},
       {"v2.4.2 pv3 built 3/5/2024", {false, 2, 4, 2, 0, 3, MARCH_5_2024 * DAY}},
       {"v2.4.2 built March 05, 2024", {false, 2, 4, 2, 0, 0, 0}},
       {"v1.0 built 0/5/2024", {false, 1, 0, 0, 0, 0, 0}},
       {"v1.0 built 3/5", {false, 1, 0, 0, 0, 0, 0}},
       {"v1.0 built 3/5/1900", {false, 1, 0, 0, 0, 0, 0}},
       {"v300.256.257", {false, 300 & 0x7F, 0, 1, 0, 0, 0}},
   };
   for (const Case& c : cases) EXPECT_TRUE(Unpack(ParseCoreReleaseVersionString(c.text)) == c.expected) << c.text;
}

TEST(ReleaseVersionTest, TextRoundTrips)
{
   // Build times are 0 and the text is made without a date, because the written form with a month
   // name is not read back as a date.
   const Fields cases[] = {
       {false, 1, 2, 3, 0, 0, 0},
       {true, 9, 8, 7, 6, 5, 0},
       {false, 127, 255, 255, 255, 65535, 0},
       {true, 2, 4, 2, 0, 3, 0},
   };
   for (const Fields& f : cases)
   {
      const String text = GetCoreReleaseVersionString(Pack(f), false);
      EXPECT_EQ(ParseCoreReleaseVersionString(text), Pack(f)) << text.Cstr();
   }
}

TEST(ReleaseVersionTest, CompatibilityLooksAtTheProtocolVersionOnly)
{
   const uint64 base = Pack({false, 2, 4, 2, 0, 3, 100 * DAY});
   EXPECT_TRUE(AreCoreReleaseVersionsCompatible(base, Pack({true, 9, 0, 1, 5, 3, 200 * DAY})));
   EXPECT_FALSE(AreCoreReleaseVersionsCompatible(base, Pack({false, 2, 4, 2, 0, 4, 100 * DAY})));
   // Bit 31 is the top bit of the protocol version, so 3 becomes 0x8003; this shows that the full
   // 16 bits are compared.
   EXPECT_FALSE(AreCoreReleaseVersionsCompatible(base, base ^ (1ULL << 31)));
}

TEST(ReleaseVersionTest, LocalReleaseIsABetaWithProtocolThreeAndTheBuildDay)
{
   const uint64 local = GetLocalCoreReleaseVersion();
   // The mask drops the day, which changes with the build. What remains is 2 << 57, 4 << 49, 2 <<
   // 41 and 3 << 16, with bit 32 clear because the local release is a beta.
   EXPECT_EQ(local & ~0xFFFFULL, 0x408040000030000ULL);
   EXPECT_EQ(local & 0xFFFF, GetBuildTimeStampMicros() / DAY);
   EXPECT_NE(local & 0xFFFF, 0u);
   EXPECT_EQ(GetLocalCoreReleaseVersion(), local);
   EXPECT_FALSE(IsLocalCoreReleaseFullyQualified());

   const std::string text = GetCoreReleaseVersionString(local, true).Cstr();
   // A search from the end limited to position 0 can match at the start alone, so this is a prefix
   // test; the date after it varies.
   EXPECT_EQ(text.rfind("v2.4.2 BETA pv3 built ", 0), 0u) << text;
   EXPECT_TRUE(GetSourceCodeRevisionString().IsEmpty());
}

TEST(ReleaseVersionTest, BuildStampTexts)
{
   struct Case
   {
      const char* date;
      const char* time;
      uint64 expected;
   };
   // The date has the form of __DATE__, which pads a one-digit day with a space. A result of 0
   // means the text was refused, so the earliest valid row uses one second past midnight to stay
   // distinct from a failure.
   const Case cases[] = {
       {"Mar  5 2024", "17:02:44", 1709658164ULL * 1000000},
       {"Jan  1 1970", "00:00:01", 1000000},
       {"Xyz  5 2024", "17:02:44", 0},
       {"Mar 2024", "17:02:44", 0},
       {"Mar  0 2024", "17:02:44", 0},
       {"Mar  5 2024", "17:02", 0},
   };
   for (const Case& c : cases) EXPECT_EQ(ParseBuildTimeStamp(c.date, c.time), c.expected) << c.date << " " << c.time;
}

TEST(ReleaseVersionTest, Title)
{
   const uint64 v = Pack({false, 1, 2, 3, 0, 0, 0});
   EXPECT_STREQ(GetCoreReleaseVersionTitle("Tool", v, false).Cstr(), "Tool v1.2.3");
   // An empty name must not leave a leading space before the version.
   EXPECT_STREQ(GetCoreReleaseVersionTitle("", v, false).Cstr(), "v1.2.3");
   const String withMaker = GetCoreReleaseVersionTitle("Tool", v, true);
   EXPECT_TRUE(withMaker.StartsWith("Tool v1.2.3 ")) << withMaker.Cstr();
   EXPECT_GT(withMaker.Length(), strlen("Tool v1.2.3 "));
}

TEST(ReleaseVersionTest, WriteVersionHook)
{
   GTEST_FLAG_SET(death_test_style, "fast"); // the child must see this test's temporary folder
   TempFolder tmp;
   const std::string file = tmp / "version.txt";
   const std::string expected = std::string(GetCoreReleaseVersionString(GetLocalCoreReleaseVersion(), true).Cstr());

   // Arguments are writable arrays and strings because argv holds char*, not const char*. The
   // strings have to stay unchanged while the pointer arrays below refer to their buffers.
   char prog[] = "tool", cmd[] = "writeversion", other[] = "run";
   std::string fileArg = file, badArg = tmp / "missing/version.txt";
   char* toFile[] = {prog, cmd, fileArg.data()};
   char* toBadFile[] = {prog, cmd, badArg.data()};
   char* toStdout[] = {prog, cmd};
   char* notOurs[] = {prog, other};

   EXPECT_EXIT(DoWriteVersionFileCheck(3, toFile), testing::ExitedWithCode(0), "");
   EXPECT_EQ(TempFolder::ReadFile(file), expected + "\n");
   // The last argument is a regular expression, hence the escaped brackets around the path.
   EXPECT_EXIT(DoWriteVersionFileCheck(3, toBadFile), testing::ExitedWithCode(10),
               "Error, could not open version output file \\[" + badArg + "\\]");
   // If the hook returned instead of exiting, the child would end with code 1 and the check for
   // code 0 would fail.
   EXPECT_EXIT(
       {
          DoWriteVersionFileCheck(2, toStdout);
          _exit(1);
       },
       testing::ExitedWithCode(0), "");

   // These calls run in the test process itself, so an exit here would end the whole test program
   // rather than one child.
   DoWriteVersionFileCheck(2, notOurs);
   DoWriteVersionFileCheck(1, notOurs);
   SUCCEED() << "returned for other commands";
}

TEST(PortDeltaTest, SwitchesAndProtocolVersions)
{
   EXPECT_EQ(GetCorePortDelta(), 0);
   // The delta and the multicast switch are shared by the whole process. Both are put back to
   // their initial values so that later tests do not inherit them.
   SetCorePortDelta(-100);
   EXPECT_EQ(GetCorePortDelta(), -100);
   SetCorePortDelta(0);

   EXPECT_FALSE(IsForceAllMulticastToLocalNodeOnly());
   SetForceAllMulticastToLocalNodeOnly(true);
   EXPECT_TRUE(IsForceAllMulticastToLocalNodeOnly());
   SetForceAllMulticastToLocalNodeOnly(false);

   EXPECT_EQ(GetLocalCoreProtocolVersion(), 3);
   const char* const expected[] = {"2.3.0", "2.3.1", "2.3.3"};
   for (uint16 pv = 0; pv < 3; pv++) EXPECT_STREQ(GetNominalFirmwareVersionForProtocolVersion(pv), expected[pv]);
   // The table covers versions 0 to 2. The local version, 3, already has no nominal firmware
   // version, so callers must be ready for null.
   EXPECT_EQ(GetNominalFirmwareVersionForProtocolVersion(3), nullptr);
   EXPECT_EQ(GetNominalFirmwareVersionForProtocolVersion(65535), nullptr);
}
