/*
 * Checks logging by capturing standard output or writing to a temporary file and then searching
 * the text. The log levels outlive a single test, so the fixture puts them back afterwards, and
 * tests that start from the usual thresholds depend on that. The fixture also sets the time zone,
 * which makes the preamble for a given time predictable. Further tests turn source locations into
 * short keys and back, and inspect stack traces and demangled frames.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "corvid/syslog/DefaultFileLogger.h"
#include "corvid/util/String.h"
#include "corvid/util/SysLog.h"

#include "support/TempFolder.h"

using namespace corvid;

namespace
{

constexpr time_t WHEN = 1700000000; // 2023-11-14 22:13:20 UTC

class SysLogTest : public testing::Test
{
protected:
   void SetUp() override
   {
      setenv("TZ", "UTC", 1);
      // Makes the C library read the changed TZ before times are formatted.
      tzset();
   }
   void TearDown() override
   {
      SetConsoleLogLevel(LOG_LEVEL_INFO);
      SetFileLogLevel(LOG_LEVEL_NONE);
   }
};

std::string Preamble(int level, const char* file, int line)
{
   char buf[128];
   LogCallbackArgs args(WHEN, level, file, "fn", line, "", nullptr);
   GetStandardLogLinePreamble(buf, args);
   // The conversion to std::string copies the text before the local array goes away.
   return buf;
}

// Puts depth further calls on the stack and writes the trace from the innermost one. The result is
// depth + 1 on success and depth on failure.
int Recurse(int depth, FILE* f)
{
   if (depth == 0) return (PrintStackTrace(f, 1000).IsOK()) ? 1 : 0;
   return Recurse(depth - 1, f) + 1; // not a tail call: keeps the frames
}

} // namespace

TEST_F(SysLogTest, PreambleText)
{
   struct Case
   {
      int level;
      const char* file;
      int line;
      const char* expected;
   };
   // The file column holds the part after the last slash, cut to 27 characters, while the line
   // number is kept whole. Levels outside the known range show as '?'.
   const Case cases[] = {
       {LOG_LEVEL_INFO, "/src/corvid/util/Queue.cpp", 42, "[I 11/14 22:13:20] [Queue.cpp:42] "},
       {LOG_LEVEL_CRITICAL, "NoSlash.h", 7, "[C 11/14 22:13:20] [NoSlash.h:7] "},
       {LOG_LEVEL_TRACE, "/a/ThisBaseNameIsLongerThan27Characters.cpp", 123456,
        "[T 11/14 22:13:20] [ThisBaseNameIsLongerThan27C:123456] "},
       {LOG_LEVEL_INFO, "", -1, "[I 11/14 22:13:20] [:-1] "}, // an event of Log()
       {9, "x.c", 1, "[? 11/14 22:13:20] [x.c:1] "},
       {-1, "x.c", 1, "[? 11/14 22:13:20] [x.c:1] "},
   };
   for (const Case& c : cases) EXPECT_EQ(Preamble(c.level, c.file, c.line), c.expected);
}

TEST_F(SysLogTest, LevelNamesKeywordsAndLetters)
{
   // Both tables are indexed by level. The first letter of each name is also the level letter in
   // the preamble, so the two have to change together.
   const char* const names[] = {
       "None", "Critical Errors Only", "Errors Only", "Warnings and Errors Only", "Informational", "Debug", "Trace"};
   const char* const keywords[] = {"none", "critical", "errors", "warnings", "info", "debug", "trace"};
   for (int i = 0; i < NUM_LOG_LEVELS; i++)
   {
      EXPECT_STREQ(GetLogLevelName(i), names[i]);
      EXPECT_STREQ(GetLogLevelKeyword(i), keywords[i]);
      EXPECT_EQ(ParseLogLevelKeyword(keywords[i]), i);
      EXPECT_EQ(Preamble(i, "f", 1)[1], names[i][0]);
   }
   EXPECT_STREQ(GetLogLevelName(9), "???");
   EXPECT_STREQ(GetLogLevelKeyword(-1), "???");
   EXPECT_EQ(ParseLogLevelKeyword("Info"), -1);
   EXPECT_EQ(ParseLogLevelKeyword(""), -1);
   EXPECT_EQ(ParseLogLevelKeyword(nullptr), -1);
}

TEST_F(SysLogTest, ConsoleThresholdAndMaxLevel)
{
   EXPECT_EQ(GetConsoleLogLevel(), LOG_LEVEL_INFO);
   EXPECT_EQ(GetFileLogLevel(), LOG_LEVEL_NONE);

   testing::internal::CaptureStdout();
   // Passing the file and line explicitly makes the end of the preamble predictable.
   _LogTime("/dir/Here.cpp", "Fn", 12, LOG_LEVEL_INFO, "shown %d\n", 4);
   _LogTime("/dir/Here.cpp", "Fn", 13, LOG_LEVEL_DEBUG, "hidden %d\n", 5);
   Log(LOG_LEVEL_WARNINGS, "bare %s\n", "line");
   std::string out = testing::internal::GetCapturedStdout();
   // The search begins at the bracket that closes the time, because the time differs from run to
   // run.
   EXPECT_NE(out.find("] [Here.cpp:12] shown 4\n"), std::string::npos) << out;
   EXPECT_EQ(out.find("hidden"), std::string::npos) << out;
   // The leading newline ends the previous event, so nothing can stand between it and the text.
   EXPECT_NE(out.find("\nbare line\n"), std::string::npos) << out; // no preamble

   SetConsoleLogLevel(LOG_LEVEL_NONE);
   testing::internal::CaptureStdout();
   // At level none even critical events stay silent.
   for (int level = LOG_LEVEL_CRITICAL; level <= LOG_LEVEL_TRACE; level++) LogTime(level, "nothing\n");
   out = testing::internal::GetCapturedStdout();
   EXPECT_EQ(out, "");

   // The file logger opens its file at once (to note the new level): it goes to a folder of the test's own.
   TempFolder tmp;
   SetFileLogName(String((tmp / "%f.log").c_str()));
   SetFileLogLevel(LOG_LEVEL_TRACE);
   // The console is still off here, so the maximum comes from the file level alone.
   EXPECT_EQ(GetMaxLogLevel(), LOG_LEVEL_TRACE);
   SetFileLogLevel(LOG_LEVEL_NONE);
   // The log file is closed while tmp still exists, as tmp goes out of scope at the end of the
   // test.
   CloseCurrentLogFile();
   SetFileLogName(String());
}

TEST_F(SysLogTest, SettingALevelLogsItAtDebugLevel)
{
   testing::internal::CaptureStdout();
   // The message is itself a debug event; it passes because the new level is already in force.
   SetConsoleLogLevel(LOG_LEVEL_DEBUG);
   SetConsoleLogLevel(LOG_LEVEL_INFO); // logged after the store: not shown at level 4
   const std::string out = testing::internal::GetCapturedStdout();
   EXPECT_NE(out.find("Console logging level set to: Debug\n"), std::string::npos) << out;
   EXPECT_EQ(out.find("set to: Informational"), std::string::npos) << out;
}

// A '%' in a source file's name is printed as it stands, never taken for a conversion.
TEST_F(SysLogTest, PreambleIsWrittenAsData)
{
   testing::internal::CaptureStdout();
   _LogTime("/odd/100%s%n%d.cpp", "Fn", 3, LOG_LEVEL_ERRORS, "value %d\n", 17);
   const std::string out = testing::internal::GetCapturedStdout();
   // The format argument is still converted, so 17 appears while the percent signs of the name
   // stay.
   EXPECT_NE(out.find("] [100%s%n%d.cpp:3] value 17\n"), std::string::npos) << out;
}

TEST_F(SysLogTest, SourceCodeLocationKeyTexts)
{
   char buf[8];
   // Keys are four base-26 digits with '2' as zero and '3' as one, so 26 is "2232" and the largest
   // key is 26^4 - 1 = 456975. Zero gives an empty text, and a number past the largest gives
   // question marks.
   const std::pair<uint32, const char*> toText[] = {
       {0, ""}, {1, "2223"}, {26, "2232"}, {456975, "ZZZZ"}, {456976, "????"}};
   for (const auto& [key, text] : toText)
   {
      SourceCodeLocationKeyToString(key, buf);
      EXPECT_STREQ(buf, text) << key;
   }

   // Spaces around the text and letter case do not matter, and 5 reads as S. S is digit 19 in the
   // place worth 26 * 26 = 676. A text of three or five characters gives 0, as does "2222", whose
   // value is zero.
   const std::pair<const char*, uint32> fromText[] = {
       {" zzzz ", 456975}, {"2S22", 19 * 676}, {"2522", 19 * 676}, {"22O2", 0}, {"ABCD", 0},
       {"223", 0},         {"22222", 0},       {"2222", 0},        {"", 0},
   };
   for (const auto& [text, key] : fromText) EXPECT_EQ(SourceCodeLocationKeyFromString(text), key) << text;

   EXPECT_STREQ(SourceCodeLocationKeyToString(456975).Cstr(), "ZZZZ");
   EXPECT_EQ(SourceCodeLocationKeyFromString(String(" zzzz ")), 456975u);

   // The round trip covers the whole key range; FAIL() leaves the test at the first mismatch.
   for (uint32 key = 1; key <= 456975; key++)
   {
      SourceCodeLocationKeyToString(key, buf);
      if (SourceCodeLocationKeyFromString(buf) != key) FAIL() << key;
   }
}

TEST_F(SysLogTest, GeneratedKeysUseTheBaseNameAndLine)
{
   const uint32 k = GenerateSourceCodeLocationKey("/some/dir/Thing.cpp", 100);
   EXPECT_GE(k, 1u);
   EXPECT_LE(k, 456975u);
   // The folder plays no part, so one file gives the same key under different paths.
   EXPECT_EQ(GenerateSourceCodeLocationKey("Thing.cpp", 100), k);
   EXPECT_NE(GenerateSourceCodeLocationKey("Thing.cpp", 101), k);
   for (uint32 line = 0; line < 2000; line++)
   {
      // The factor takes the line number up to 1999 * 7919 = 15830081, far beyond the largest key,
      // so the result has to be brought back into range.
      const uint32 key = GenerateSourceCodeLocationKey("X.h", line * 7919);
      if ((key < 1) || (key > 456975)) FAIL() << line;
   }
}

TEST_F(SysLogTest, StackTraces)
{
   testing::internal::CaptureStdout();
   EXPECT_EQ(LogStackTrace(LOG_LEVEL_INFO, 5), B_NO_ERROR);
   const std::string out = testing::internal::GetCapturedStdout();
   EXPECT_NE(out.find("] --Stack trace follows ("), std::string::npos) << out;
   EXPECT_NE(out.find("] --End Stack trace\n"), std::string::npos) << out;
   size_t lines = 0;
   // Each logged line carries an "[I " preamble, so counting these counts the lines.
   for (size_t p = out.find("[I "); p != std::string::npos; p = out.find("[I ", p + 1)) lines++;
   EXPECT_GE(lines, 3u);
   EXPECT_LE(lines, 7u); // count line, at most 5 frames, closing line

   String text("before\n");
   // The trace is appended, so the text already in the string stays in front.
   EXPECT_EQ(GetStackTrace(text, 3), B_NO_ERROR);
   EXPECT_EQ(text.IndexOf("before\n--Stack trace follows ("), 0);
   EXPECT_TRUE(text.EndsWith("\n--End Stack trace\n"));

   FILE* f = tmpfile();
   ASSERT_NE(f, nullptr);
   // Both the 300 nested calls and the limit of 1000 exceed 256, so the header checked below shows
   // the cap on frames.
   Recurse(300, f);
   rewind(f);
   char first[128] = {};
   ASSERT_NE(fgets(first, sizeof(first), f), nullptr);
   EXPECT_STREQ(first, "--Stack trace follows (256 frames):\n");
   fclose(f);
}

TEST_F(SysLogTest, DemangledFrameTexts)
{
   // Only the mangled name between the parenthesis and the plus sign is replaced. The caller has
   // to free() the returned text; null means that no name was demangled.
   char* d = DemangleStackFrameText("./prog(_ZN6corvid3FooEi+0x1c) [0x55d0c0de]");
   ASSERT_NE(d, nullptr);
   EXPECT_STREQ(d, "./prog(corvid::Foo(int)+0x1c) [0x55d0c0de]");
   free(d);
   EXPECT_EQ(DemangleStackFrameText("./prog(+0x1c) [0x55d0c0de]"), nullptr);
   EXPECT_EQ(DemangleStackFrameText("./prog(main+0x1c) [0x55d0c0de]"), nullptr); // not a mangled name
   EXPECT_EQ(DemangleStackFrameText("[0x55d0c0de]"), nullptr);
   EXPECT_EQ(DemangleStackFrameText("./prog(_ZN6corvid3FooEi"), nullptr); // cut short
}
