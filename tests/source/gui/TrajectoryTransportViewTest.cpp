/*
 * Checks the play/pause and stop buttons of the transport view: where they sit, what they report
 * and when they are hidden. The view keeps no playback state through clicks: a click calls the
 * callback that matches the icon shown, and only setPlayButtonState() changes that icon. The
 * fixture writes all callbacks into one list, so the tests see their order as well as their
 * number.
 */
#include <vector>

#include <gtest/gtest.h>

#include "gui/TrajectoryTransportView.h"
#include "source/support/JuceMessageLoop.h"

namespace
{

class TrajectoryTransportViewTest : public ::testing::Test
{
protected:
   TrajectoryTransportViewTest()
   {
      view.onPlay = [this] { clicks.push_back("play"); };
      view.onPause = [this] { clicks.push_back("pause"); };
      view.onStop = [this] { clicks.push_back("stop"); };
   }

   // The click is only posted as a message, so the loop has to run before its callback can be
   // seen.
   void click(juce::Button& button)
   {
      button.triggerClick();
      loop.pump();
   }

   JuceMessageLoop loop;
   TrajectoryTransportView view;
   std::vector<std::string> clicks;
};

TEST_F(TrajectoryTransportViewTest, ButtonsAreSquaresBelowTheTitleStrip)
{
   struct Case
   {
      juce::Rectangle<int> bounds;
      juce::Rectangle<int> playPause, stop;
   };
   // Below the strip, 80 - 28 - 6 leaves a height of 46, which is also the wanted width. Stop
   // starts at 6 + 46 + 6 = 58. At a width of 70 the usable area ends at 64, so stop keeps 6; at
   // 40 it ends at 34, so play shrinks to 28 and stop to 0. The view's own position has no
   // influence.
   for (const Case& c : {Case{{0, 0, 200, 80}, {6, 28, 46, 46}, {58, 28, 46, 46}},
                         Case{{30, 10, 200, 80}, {6, 28, 46, 46}, {58, 28, 46, 46}},
                         Case{{0, 0, 70, 80}, {6, 28, 46, 46}, {58, 28, 6, 46}},
                         Case{{0, 0, 40, 80}, {6, 28, 28, 46}, {34, 28, 0, 46}}})
   {
      SCOPED_TRACE(c.bounds.toString());
      view.setBounds(c.bounds);
      EXPECT_EQ(view.getPlayPauseButton().getBounds(), c.playPause);
      EXPECT_EQ(view.getStopButton().getBounds(), c.stop);
   }
}

TEST_F(TrajectoryTransportViewTest, PlayPauseReportsByTheIconShownAndLeavesItAlone)
{
   view.setBounds(0, 0, 200, 80);
   EXPECT_EQ(view.getPlayPauseButton().icon, IconButton::play);
   EXPECT_EQ(view.getStopButton().icon, IconButton::skipToStart);

   click(view.getPlayPauseButton());
   EXPECT_EQ(view.getPlayPauseButton().icon, IconButton::play) << "a click does not change the icon";
   view.setPlayButtonState(true);
   EXPECT_EQ(view.getPlayPauseButton().icon, IconButton::pause);
   click(view.getPlayPauseButton());
   click(view.getStopButton());
   EXPECT_EQ(clicks, (std::vector<std::string>{"play", "pause", "stop"}));
   view.setPlayButtonState(false);
   EXPECT_EQ(view.getPlayPauseButton().icon, IconButton::play);
   EXPECT_EQ(clicks.size(), 3u) << "setting the state reports nothing";

   TrajectoryTransportView unwired;
   unwired.getPlayPauseButton().triggerClick();
   unwired.getStopButton().triggerClick();
   loop.pump(); // nothing to call, nothing happens
}

TEST_F(TrajectoryTransportViewTest, DisablingHidesTheButtonsButKeepsTheName)
{
   view.setTrajectoryName("Orbit");
   view.setTrajectoryEnabled(false);
   EXPECT_FALSE(view.getPlayPauseButton().isVisible());
   EXPECT_FALSE(view.getStopButton().isVisible());
   EXPECT_EQ(view.getTrajectoryName(), "Orbit");
   view.setTrajectoryEnabled(true);
   EXPECT_TRUE(view.getPlayPauseButton().isVisible());
   EXPECT_TRUE(view.getStopButton().isVisible());
}

} // namespace
