#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvid/util/SysLog.h"

using namespace corvid;

namespace
{

struct Line
{
   std::string text;
   int level;
   int sourceLine;
};

class Collector : public LogLineCallback
{
public:
   void LogLine(const LogCallbackArgs& args) override { lines.push_back({args.text, args.logLevel, args.sourceLine}); }
   std::vector<Line> lines;
};

void Feed(LogCallback& cb, int level, int line, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
void Feed(LogCallback& cb, int level, int line, const char* fmt, ...)
{
   va_list ap;
   va_start(ap, fmt);
   cb.Log(LogCallbackArgs(0, level, "file.cpp", "fn", line, fmt, &ap));
   va_end(ap);
}

} // namespace

TEST(LogLineCallbackTest, JoinsEventsIntoLines)
{
   Collector c;
   Feed(c, LOG_LEVEL_INFO, 1, "a%s", "bc");
   EXPECT_TRUE(c.lines.empty());
   Feed(c, LOG_LEVEL_ERRORS, 2, "def\n");
   ASSERT_EQ(c.lines.size(), 1u);
   EXPECT_EQ(c.lines[0].text, "abcdef");
   EXPECT_EQ(c.lines[0].level, LOG_LEVEL_ERRORS); // the event that completed the line
   EXPECT_EQ(c.lines[0].sourceLine, 2);
}

TEST(LogLineCallbackTest, SplitsAndFlushes)
{
   Collector c;
   Feed(c, LOG_LEVEL_WARNINGS, 9, "one\ntwo\n%s", "three");
   ASSERT_EQ(c.lines.size(), 2u);
   EXPECT_EQ(c.lines[0].text, "one");
   EXPECT_EQ(c.lines[1].text, "two");
   c.Flush();
   ASSERT_EQ(c.lines.size(), 3u);
   EXPECT_EQ(c.lines[2].text, "three");
   EXPECT_EQ(c.lines[2].level, LOG_LEVEL_WARNINGS);
   EXPECT_EQ(c.lines[2].sourceLine, 9);
   c.Flush(); // nothing pending
   EXPECT_EQ(c.lines.size(), 3u);

   Feed(c, LOG_LEVEL_INFO, 1, "\n");
   ASSERT_EQ(c.lines.size(), 4u);
   EXPECT_EQ(c.lines[3].text, "");
}

TEST(LogLineCallbackTest, CutsOverlongText)
{
   const std::string x3000(3000, 'x');
   Collector c;
   Feed(c, LOG_LEVEL_INFO, 1, "%s", x3000.c_str());
   ASSERT_EQ(c.lines.size(), 1u);
   EXPECT_EQ(c.lines[0].text, std::string(2046, 'x'));
   c.Flush(); // the rest was dropped and the buffer is empty
   EXPECT_EQ(c.lines.size(), 1u);

   const std::string p2000(2000, 'p'), n100(100, 'n');
   Feed(c, LOG_LEVEL_INFO, 1, "%s", p2000.c_str());
   EXPECT_EQ(c.lines.size(), 1u);
   Feed(c, LOG_LEVEL_INFO, 1, "%s", n100.c_str());
   ASSERT_EQ(c.lines.size(), 2u);
   EXPECT_EQ(c.lines[1].text, p2000 + std::string(46, 'n'));

   // Complete lines that fit are handed on before the cut part.
   Feed(c, LOG_LEVEL_INFO, 1, "short\n%s", x3000.c_str());
   ASSERT_EQ(c.lines.size(), 4u);
   EXPECT_EQ(c.lines[2].text, "short");
   EXPECT_EQ(c.lines[3].text, std::string(2046 - 6, 'x'));
}
