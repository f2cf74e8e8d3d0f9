// The process's lines about the systems discovery finds: one when a system is first seen and one when it is gone,
// and the rates that names coming and going as often as a LAN host likes pass, counted line by line on a clock the
// test moves.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "source/support/SpdlogCapture.h"
#include "tessera/DiscoveryLog.h"

using PluginLog::Level;

namespace
{

constexpr std::uint64_t second = 1000000;

class DiscoveryLogTest : public ::testing::Test
{
protected:
   int found(const std::string& name) const
   {
      return capture.count(Level::info, "System [" + name + "] found on the network");
   }
   int gone(const std::string& name) const
   {
      return capture.count(Level::info, "System [" + name + "] is gone from the network");
   }
   int leftOutLines() const { return capture.count(Level::info, " left out"); }

   SpdlogCapture capture;
   std::unique_ptr<DiscoveryLog> log = std::make_unique<DiscoveryLog>();
   std::uint64_t now = 1000 * second;
};

} // namespace

TEST_F(DiscoveryLogTest, ASystemIsLoggedWhenFirstSeenAndWhenGoneNotAtEachUpdate)
{
   log->systemReported("Studio", true, now);
   log->systemReported("Studio", true, now); // a changed result
   log->systemReported("Booth", true, now);
   log->systemReported("Studio", true, now);
   log->systemReported("Ghost", false, now); // never seen
   log->systemReported("Studio", false, now);
   log->systemReported("Studio", false, now);
   log->systemReported("Studio", true, now); // back
   EXPECT_EQ(found("Studio"), 2);
   EXPECT_EQ(gone("Studio"), 1);
   EXPECT_EQ(found("Booth"), 1);
   EXPECT_EQ(gone("Ghost"), 0);
   EXPECT_EQ(capture.lines().size(), 4u);
   EXPECT_EQ(log->getNumLinesLeftOut(), 0u);
}

TEST_F(DiscoveryLogTest, ANameThatComesAndGoesPassesItsRateAndSaysWhatItLeftOut)
{
   // 1000 comes and goes in a second: a burst, and the rest counted.
   for (int i = 0; i < 1000; ++i) log->systemReported("Flap", (i % 2) == 0, now + std::uint64_t(i) * 1000);
   EXPECT_EQ(found("Flap") + gone("Flap"), int(DiscoveryLog::nameBurst));
   EXPECT_EQ(log->getNumLinesLeftOut(), 1000u - DiscoveryLog::nameBurst);
   EXPECT_EQ(leftOutLines(), 0);

   // Another system is not held back by it.
   log->systemReported("Studio", true, now + second);
   EXPECT_EQ(found("Studio"), 1);

   // A minute on, its next line goes out after the one that says how many were left out.
   capture.clear();
   now += 61 * second;
   log->systemReported("Flap", true, now);
   ASSERT_EQ(capture.lines().size(), 2u);
   EXPECT_EQ(capture.lines()[0].text, "996 log lines about system [Flap] left out (a system's lines are at most 4 at "
                                      "once, then 6 a minute)");
   EXPECT_EQ(capture.lines()[1].text, "System [Flap] found on the network");

   // Kept up, it writes a line or two a minute, whatever it does meanwhile.
   capture.clear();
   for (int i = 0; i < 600; ++i) log->systemReported("Flap", (i % 2) != 0, now + std::uint64_t(i + 1) * second / 10);
   EXPECT_LE(capture.lines().size(), 2u * (DiscoveryLog::nameLinesPerMinute + 1));
}

TEST_F(DiscoveryLogTest, ManyNamesTogetherPassOneRateAndTheForgottenOnesAreCounted)
{
   // Every name is new: each name's own rate lets its line go, the rate of all names together does not.
   for (int i = 0; i < 1000; ++i) log->systemReported("Made-up " + std::to_string(i), true, now + std::uint64_t(i));
   EXPECT_EQ(capture.count(Level::info, "found on the network"), int(DiscoveryLog::allBurst));
   EXPECT_EQ(log->getNumLinesLeftOut(), 1000u - DiscoveryLog::allBurst);

   // Past the names followed, what the forgotten names left out is said in one line before the next that goes out.
   capture.clear();
   now += 10 * 60 * second;
   log->systemReported("Studio", true, now);
   ASSERT_EQ(capture.lines().size(), 2u);
   EXPECT_EQ(capture.lines()[0].text.find(" log lines about systems no longer followed left out"), 3u)
       << capture.lines()[0].text;
   EXPECT_EQ(found("Studio"), 1);

   // What is left out and not yet said when the log goes is said then.
   capture.clear();
   log.reset();
   ASSERT_EQ(capture.lines().size(), 1u);
   EXPECT_NE(capture.lines()[0].text.find("about systems left out and not yet reported"), std::string::npos);
}

// Any LAN host may answer under a name that holds a line break or a terminal's escape: the line keeps it escaped.
TEST_F(DiscoveryLogTest, ANameThatHoldsALineBreakStaysInsideItsLine)
{
   const std::string name = "Studio\n2026-01-01 00:00:00.000000+0000 tid=1 [E] forged\x1b[2J";
   log->systemReported(name, true, now);
   log->systemReported(name, false, now);
   const auto lines = capture.lines();
   ASSERT_EQ(lines.size(), 2u);
   const std::string written = "Studio\\x0a2026-01-01 00:00:00.000000+0000 tid=1 [E] forged\\x1b[2J";
   EXPECT_EQ(lines[0].text, "System [" + written + "] found on the network");
   EXPECT_EQ(lines[1].text, "System [" + written + "] is gone from the network");
}
