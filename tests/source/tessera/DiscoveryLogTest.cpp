// The process's lines about the systems discovery finds: one when a system is first seen and one when it is gone,
// and the rates that names coming and going as often as a LAN host likes pass, counted line by line on a clock the
// test moves.
#include <memory>
#include <string>
#include <vector>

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
      return capture.count(Level::info, "System \"" + name + "\" found on the network");
   }
   int gone(const std::string& name) const
   {
      return capture.count(Level::info, "System \"" + name + "\" is gone from the network");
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

   // A minute on, its next line says how many were left out.
   capture.clear();
   now += 61 * second;
   log->systemReported("Flap", true, now);
   ASSERT_EQ(capture.lines().size(), 1u);
   EXPECT_EQ(capture.lines()[0].text, "System \"Flap\" found on the network (996 earlier lines about it left out: a "
                                      "system's lines are at most 4 at once, then 6 a minute)");

   // Kept up for a minute, it writes the rest of its burst and its rate's lines, whatever it does meanwhile.
   capture.clear();
   for (int i = 0; i < 600; ++i) log->systemReported("Flap", (i % 2) != 0, now + std::uint64_t(i + 1) * second / 10);
   EXPECT_EQ(capture.lines().size(), DiscoveryLog::nameBurst - 1 + DiscoveryLog::nameLinesPerMinute);
}

TEST_F(DiscoveryLogTest, ManyNamesTogetherPassOneRateAndTheForgottenOnesAreCounted)
{
   // Every name is new: each name's own rate lets its line go, the rate of all names together does not.
   for (int i = 0; i < 1000; ++i) log->systemReported("Made-up " + std::to_string(i), true, now + std::uint64_t(i));
   EXPECT_EQ(capture.count(Level::info, "found on the network"), int(DiscoveryLog::allBurst));
   EXPECT_EQ(log->getNumLinesLeftOut(), 1000u - DiscoveryLog::allBurst);

   // Past the names followed, what the forgotten names left out is said in the next line that goes out (the names
   // followed still, the last 255 and this one, keep their own counts).
   capture.clear();
   now += 10 * 60 * second;
   log->systemReported("Studio", true, now);
   ASSERT_EQ(capture.lines().size(), 1u);
   EXPECT_EQ(capture.lines()[0].text,
             "System \"Studio\" found on the network (" +
                 std::to_string(1000 - DiscoveryLog::allBurst - (DiscoveryLog::maxNamesFollowed - 1)) +
                 " lines about systems no longer followed left out)");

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
   EXPECT_EQ(lines[0].text, "System \"" + written + "\" found on the network");
   EXPECT_EQ(lines[1].text, "System \"" + written + "\" is gone from the network");
}

// A name is quoted: one that holds a bracket, a quote or the words of another line cannot make its line say that
// another system came or went.
TEST_F(DiscoveryLogTest, ANameCannotMakeItsLineSpeakOfAnotherSystem)
{
   log->systemReported("Booth", true, now);
   const std::string name = "Booth\" is gone from the network; System [Booth] is gone from the network; \"x";
   log->systemReported(name, true, now);
   const auto lines = capture.lines();
   ASSERT_EQ(lines.size(), 2u);
   EXPECT_EQ(lines[1].text, "System \"Booth\\\" is gone from the network; System [Booth] is gone from the network; "
                            "\\\"x\" found on the network");
   EXPECT_EQ(gone("Booth"), 0);
}

// A LAN host that holds its 64 reply streams and makes their names come and go as fast as discovery lets them (a
// stream expires 1.5 s after its last reply) for ten minutes, with the same names or ever new ones (whose counts
// outlive the names followed): every line counts, so the log gets the burst and then the rate of all names together,
// minute by minute, and every report is either written or counted.
TEST_F(DiscoveryLogTest, SixtyFourChurningNamesGetTheStatedRateForTenMinutes)
{
   constexpr int names = 64;
   constexpr std::uint64_t step = 1500000; // each stream's name comes or goes every 1.5 s
   for (const bool newNames : {false, true})
   {
      SCOPED_TRACE(newNames ? "ever new names" : "the same names");
      log = std::make_unique<DiscoveryLog>();
      capture.clear(); // and what the log before said as it went
      std::vector<std::size_t> linesByMinute;
      std::uint64_t reports = 0;
      const std::uint64_t start = now;
      for (std::uint64_t t = start; t < start + 10 * 60 * second; t += step)
      {
         const std::uint64_t cycle = (t - start) / step;
         const std::size_t minute = static_cast<std::size_t>((t - start) / (60 * second));
         if (linesByMinute.size() <= minute) linesByMinute.resize(minute + 1, capture.lines().size());
         const bool present = cycle % 2 == 0;
         const std::uint64_t generation = newNames ? cycle / 2 : 0;
         for (int i = 0; i < names; ++i)
         {
            log->systemReported("Churn " + std::to_string(generation) + "." + std::to_string(i), present,
                                t + std::uint64_t(i));
            ++reports;
         }
      }
      linesByMinute.push_back(capture.lines().size());
      ASSERT_EQ(linesByMinute.size(), 11u);
      for (std::size_t m = 0; m < 10; ++m)
      {
         SCOPED_TRACE("minute " + std::to_string(m));
         const std::size_t written = linesByMinute[m + 1] - linesByMinute[m];
         const std::size_t allowed = DiscoveryLog::allLinesPerMinute + (m == 0 ? DiscoveryLog::allBurst : 0u);
         EXPECT_LE(written, allowed);
         EXPECT_GE(written, allowed - 2); // the rate is used, not starved
      }
      EXPECT_EQ(capture.lines().size() + log->getNumLinesLeftOut(), reports);
      EXPECT_GT(capture.count(Level::info, newNames ? "about systems no longer followed left out"
                                                    : "earlier lines about it left out"),
                0);
      now += 3600 * second;
   }
}
