#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "source/support/SpdlogCapture.h"
#include "util/PluginLog.h"

TEST(PluginLogTest, LinesAreFormattedAndCarryTheirLevelAndSourcePosition)
{
   SpdlogCapture log;
   const std::string name = "Control Pane";
   TESSERIX_LOG_WARN("Touch for channel {} over released!", -2);
   const int line = __LINE__ + 1;
   TESSERIX_LOG_INFO("MixerGateway for {} {}", name, "connected");

   const auto lines = log.lines();
   ASSERT_EQ(lines.size(), 2u);
   EXPECT_EQ(lines[0].level, PluginLog::Level::warn);
   EXPECT_EQ(lines[0].text, "Touch for channel -2 over released!");
   EXPECT_EQ(lines[1].level, PluginLog::Level::info);
   EXPECT_EQ(lines[1].text, "MixerGateway for Control Pane connected");
   EXPECT_NE(lines[1].file.find("PluginLogTest.cpp"), std::string::npos);
   EXPECT_EQ(lines[1].line, line);
}

// A line's text comes from outside through its string arguments: each kind is escaped, the line's own format text and
// other arguments are not, and the plug-in's own multi-line text passes only when it says so.
TEST(PluginLogTest, StringArgumentsOfEveryKindAreEscapedAndTheRestIsNot)
{
   SpdlogCapture log;
   const std::string name = "Stu\ndio\x1b[2J";
   const std::string_view view = name;
   const char* pointer = name.c_str();
   const char* none = nullptr;
   const fmt::string_view fmtView(name.data(), name.size());
   TESSERIX_LOG_INFO("{}|{}|{}|{}|{}", name, view, pointer, "lit\r", fmtView);
   TESSERIX_LOG_INFO("[{:>8}] [{}] {} {:.1f} {}", "a\tb", none, 42, 0.5, '!');
   TESSERIX_LOG_INFO("Own\r\n{}", PluginLog::ownText("block\r\n  line\r\n"));
   const std::string invalid = "\xc3(\xed\xa0\x80)";
   TESSERIX_LOG_WARN("System [{}] found", invalid);

   const auto lines = log.lines();
   ASSERT_EQ(lines.size(), 4u);
   const std::string written = "Stu\\x0adio\\x1b[2J";
   EXPECT_EQ(lines[0].text, written + "|" + written + "|" + written + "|lit\\x0d|" + written);
   EXPECT_EQ(lines[1].text, "[  a\\x09b] [(null)] 42 0.5 !"); // escaped, then padded to the width
   EXPECT_EQ(lines[2].text, "Own\r\nblock\r\n  line\r\n");
   EXPECT_EQ(lines[3].text, "System [\\xc3(\\xed\\xa0\\x80)] found");
}
