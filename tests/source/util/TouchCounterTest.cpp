/*
 * Checks how TouchCounter turns nested touches of a channel into one activation and one release.
 * The fixture records both callbacks in a single list, so the tests can compare their order across
 * channels as well as their number. A touch lasts as long as the Subscription it returned.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "source/support/SpdlogCapture.h"
#include "util/TouchCounter.h"

namespace
{

class TouchCounterTest : public ::testing::Test
{
protected:
   TouchCounterTest()
   {
      counter.onTouchActivated = [this](int ch) { events.emplace_back('+', ch); };
      counter.onTouchReleased = [this](int ch) { events.emplace_back('-', ch); };
   }

   TouchCounter counter;
   std::vector<std::pair<char, int>> events;
};

} // namespace

TEST_F(TouchCounterTest, FirstTouchAndLastReleaseAreReportedPerChannel)
{
   Subscription a = counter.touch(3);
   Subscription b = counter.touch(3);
   Subscription c = counter.touch(4);
   EXPECT_EQ(counter.getTouchCountForChannel(3), 2);

   // Takes channel 3 from 2 to 1, which reports nothing; only b's release, from 1 to 0, adds '-'.
   a.reset();
   EXPECT_EQ(events, (std::vector<std::pair<char, int>>{{'+', 3}, {'+', 4}}));
   b.reset();
   c.reset();
   EXPECT_EQ(events, (std::vector<std::pair<char, int>>{{'+', 3}, {'+', 4}, {'-', 3}, {'-', 4}}));
   EXPECT_EQ(counter.getTouchCountForChannel(3), 0);
   EXPECT_EQ(counter.getTouchCountForChannel(9), 0);
}

TEST_F(TouchCounterTest, OverReleaseIsLoggedAndTheNextTouchReportsNoActivation)
{
   SpdlogCapture log;
   {
      Subscription handle = counter.touch(5);
   }
   // The handle already brought the count back to 0, so this goes to -1.
   counter.release(5);
   EXPECT_EQ(counter.getTouchCountForChannel(5), -1);
   EXPECT_EQ(log.count(PluginLog::Level::warn, "Touch for channel 5 over released!"), 1);

   // Counts from -1 to 0 and not to 1, so no second '+' is recorded.
   Subscription again = counter.touch(5);
   EXPECT_EQ(counter.getTouchCountForChannel(5), 0);
   EXPECT_EQ(events, (std::vector<std::pair<char, int>>{{'+', 5}, {'-', 5}}));
}
