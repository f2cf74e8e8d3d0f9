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
