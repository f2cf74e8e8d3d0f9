// The rate of the plug-in's own lines that outside input causes: a source's first line goes out at once, then the
// rest of a burst, then a few a second, each after the line saying how many were left out; each source has a rate of
// its own, and what is not yet said when the rate goes is said then: every line is accounted for.
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "source/support/SpdlogCapture.h"
#include "util/LogRate.h"

namespace
{

/** The lines that hold part, and the lines saying what was left out, with the count they name. */
struct RatedLines
{
   int lines = 0;
   int leftOutLines = 0;
   std::uint64_t leftOut = 0;
};

RatedLines countRatedLines(const SpdlogCapture& log, const std::string& part)
{
   RatedLines r;
   for (const SpdlogCapture::Line& line : log.lines())
   {
      if (line.text.find(part) != std::string::npos) r.lines++;
      if (line.text.find(" left out") != std::string::npos)
      {
         r.leftOutLines++;
         r.leftOut += std::strtoull(line.text.c_str(), nullptr, 10);
      }
   }
   return r;
}

} // namespace

TEST(LogRateTest, ASourceWritesABurstThenAFewLinesASecondAndEveryLineIsAccountedFor)
{
   SpdlogCapture log;
   std::uint64_t now = 1000000000;
   int floodLine = 0;
   size_t phaseTwo = 0;
   {
      LogRate rate([&] { return now; });
      const auto flood = [&](int i)
      {
         floodLine = __LINE__ + 1;
         TESSERIX_LOG_RATED_WARN(rate, "flood {}", i);
      };

      // 1000 lines at once: the first goes out at once, a burst in all.
      for (int i = 0; i < 1000; ++i) flood(i);
      ASSERT_FALSE(log.lines().empty());
      EXPECT_EQ(log.lines()[0].text, "flood 0");
      EXPECT_EQ(countRatedLines(log, "flood").lines, static_cast<int>(LogRate::burst));
      EXPECT_EQ(rate.getNumLinesLeftOut(), 1000u - LogRate::burst);

      // Another source has its own rate: its first line goes out at once.
      TESSERIX_LOG_RATED_ERROR(rate, "another source");
      EXPECT_EQ(countRatedLines(log, "another source").lines, 1);

      // 1000 more over ten seconds: a few a second, each after the line saying how many were left out, at the
      // level and the source position of the lines left out.
      phaseTwo = log.lines().size();
      for (int i = 0; i < 1000; ++i)
      {
         now += 10000;
         flood(1000 + i);
      }
      const std::vector<SpdlogCapture::Line> lines = log.lines();
      const RatedLines all = countRatedLines(log, "flood");
      const int passed = all.lines - static_cast<int>(LogRate::burst);
      EXPECT_GE(passed, 9);
      EXPECT_LE(passed + all.leftOutLines, static_cast<int>(LogRate::linesPerSecond * 10));
      EXPECT_EQ(all.leftOutLines, passed);
      ASSERT_EQ(lines.size(), phaseTwo + static_cast<size_t>(passed + all.leftOutLines));
      const std::regex leftOutText(
          "[0-9]+ log lines like the next left out \\(a source writes at most 10 lines at once, then 2 a second\\)");
      for (size_t i = phaseTwo; i < lines.size(); i += 2)
      {
         EXPECT_TRUE(std::regex_match(lines[i].text, leftOutText)) << lines[i].text;
         EXPECT_EQ(lines[i].level, PluginLog::Level::warn);
         EXPECT_EQ(lines[i].line, floodLine);
         EXPECT_EQ(lines[i].file, lines[i + 1].file);
         EXPECT_EQ(lines[i + 1].line, floodLine);
         EXPECT_EQ(lines[i + 1].text.rfind("flood ", 0), 0u);
      }
   }
   // Gone: what was left out and not yet said is said, at the source's position; every line is accounted for.
   const std::vector<SpdlogCapture::Line> lines = log.lines();
   ASSERT_FALSE(lines.empty());
   EXPECT_NE(lines.back().text.find("log lines from here left out and not yet reported"), std::string::npos)
       << lines.back().text;
   EXPECT_EQ(lines.back().line, floodLine);
   const RatedLines all = countRatedLines(log, "flood");
   EXPECT_EQ(static_cast<std::uint64_t>(all.lines) + all.leftOut, 2000u);
}
