#include <gtest/gtest.h>

#include <string>
#include <utility>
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
   explicit Collector(bool argumentNewlinesInLine = false) : LogLineCallback(argumentNewlinesInLine) {}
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

// A peer's text among an event's arguments may hold newlines: where asked, they stay inside the line, which ends only
// at the format's own newlines; a format with a newline before its end still ends a line at each.
TEST(LogLineCallbackTest, NewlinesFromArgumentsStayInTheLineWhereAsked)
{
   Collector kept(true);
   Collector split;
   for (Collector* c : {&kept, &split})
   {
      Feed(*c, LOG_LEVEL_INFO, 1, "System [%s] found\n", "A\nforged\n");
      Feed(*c, LOG_LEVEL_INFO, 2, "name %s", "B\n"); // no line end yet
      Feed(*c, LOG_LEVEL_INFO, 3, "%s\n\n", "C\nD");
      Feed(*c, LOG_LEVEL_INFO, 4, "one\n%s\n", "E\nF");
   }
   const std::vector<std::string> keptLines = {"System [A\nforged\n] found", "name B\nC\nD", "", "one", "E", "F"};
   const std::vector<std::string> splitLines = {"System [A", "forged", "] found", "name B", "C",
                                                "D",         "",       "one",     "E",      "F"};
   for (const auto& [c, expected] : {std::pair{&kept, keptLines}, std::pair{&split, splitLines}})
   {
      ASSERT_EQ(c->lines.size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(c->lines[i].text, expected[i]) << i;
   }

   // Cut short (its own newline cut off), the event's text goes on as one line, its newlines inside.
   const std::string x3000(3000, 'x');
   Feed(kept, LOG_LEVEL_INFO, 5, "%s %s\n", "G\nH", x3000.c_str());
   ASSERT_EQ(kept.lines.size(), keptLines.size() + 1);
   EXPECT_EQ(kept.lines.back().text, "G\nH " + std::string(2046 - 4, 'x'));
}
