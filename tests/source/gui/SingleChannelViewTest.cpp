/*
 * Builds the channel page at the editor's size and checks its layout, its switches and its painted
 * colours without opening a window. The switches are tested in both directions: a click must reach
 * the plugin parameters, and a parameter changed from elsewhere must show on the button. The
 * system button is tied to the shared window context instead, from which it takes its text and
 * into which it writes the selected page. Clicks arrive through the message loop, whereas
 * parameter and context changes are expected to show at once.
 */
#include <memory>

#include <gtest/gtest.h>

#include "gui/Constants.h"
#include "gui/CustomLookAndFeel.h"
#include "gui/SingleChannelView.h"
#include "source/support/FakeTesseraClient.h"
#include "source/support/JuceMessageLoop.h"

namespace
{

class SingleChannelViewTest : public ::testing::Test
{
protected:
   // Called after a test has prepared the parameters, so the page starts from them. Setting the
   // bounds runs the layout, which the position and paint tests rely on.
   SingleChannelView& openPage()
   {
      page = std::make_unique<SingleChannelView>(parameters, client, context);
      page->setBounds(0, 0, 800, 512);
      return *page;
   }

   // triggerClick() only posts a message; without pumping the loop the button's action would not
   // have run when the test looks at the result.
   void click(juce::Button& button)
   {
      button.triggerClick();
      loop.pump();
   }

   JuceMessageLoop loop;
   CustomLookAndFeel lookAndFeel;
   FakeTesseraClient client;
   PluginParametersBase parameters;
   WindowContext context;
   // Declared last, so the page is destroyed before the parameters, client and context it was
   // given.
   std::unique_ptr<SingleChannelView> page;
};

TEST_F(SingleChannelViewTest, PanesSitWhereTheEditorPutsThem)
{
   SingleChannelView& p = openPage();
   // The page keeps a margin of 6, so 800 leaves 788. Downwards, 6 + 394 ends at 400, the lower
   // row runs from 406 to 486, and the footer ends at 506. Across, the lower panes cover 6 to 392,
   // 400 to 594 and 600 to 794.
   EXPECT_EQ(p.getControlPaneView().getBounds(), juce::Rectangle<int>(6, 6, 788, 394));
   EXPECT_EQ(p.getSystemConfigPaneView().getBounds(), juce::Rectangle<int>(6, 406, 386, 80));
   EXPECT_EQ(p.getSetlistControlsPaneView().getBounds(), juce::Rectangle<int>(400, 406, 194, 80));
   EXPECT_EQ(p.getSystemControlsPaneView().getBounds(), juce::Rectangle<int>(600, 406, 194, 80));
   EXPECT_EQ(p.getFooterLabel().getBounds(), juce::Rectangle<int>(6, 486, 788, 20));

   // Relative to the pane, and shared by both small panes: in a width of 194 the buttons cover 8
   // to 97 and 105 to 186, leaving 8 at the right edge.
   const juce::Rectangle<int> left(8, 30, 89, 42), right(105, 30, 81, 42);
   EXPECT_EQ(p.getSetlistControlsPaneView().getMixSnapshotsButton().getBounds(), left);
   EXPECT_EQ(p.getSetlistControlsPaneView().getChannelSnapshotsButton().getBounds(), right);
   EXPECT_EQ(p.getSystemControlsPaneView().getSystemSnapshotsButton().getBounds(), left);
   EXPECT_EQ(p.getSystemControlsPaneView().getMixLevelButton().getBounds(), right);
   EXPECT_EQ(p.getSystemConfigPaneView().getSystemButton().getBounds(), juce::Rectangle<int>(8, 30, 370, 42));

   EXPECT_TRUE(p.getFooterLabel().getText().contains(" Version: v1.2.0, Build: "));
   // The star lets the day have one or two digits. The next check makes sure that a one-digit day
   // is not padded with a second space.
   EXPECT_TRUE(SingleChannelView::getBuildMoment().matchesWildcard("??? * ???? ??:??:??", false));
   EXPECT_FALSE(SingleChannelView::getBuildMoment().contains("  "));
}

TEST_F(SingleChannelViewTest, SmallPagesNeverGiveNegativeSizes)
{
   SingleChannelView& p = openPage();
   p.setSize(100, 50);
   for (juce::Component* c : p.getChildren())
   {
      EXPECT_GE(c->getWidth(), 0);
      EXPECT_GE(c->getHeight(), 0);
   }
   // A width of 100 leaves 88 inside the margins. The rightmost pane wants 194 and takes all 88,
   // so the setlist pane gets nothing.
   EXPECT_EQ(p.getSystemControlsPaneView().getWidth(), 88);
   EXPECT_EQ(p.getSetlistControlsPaneView().getWidth(), 0);
}

TEST_F(SingleChannelViewTest, SystemButtonNamesTheSystemAndLeadsToDiscovery)
{
   SingleChannelView& p = openPage();
   CustomTextButton& button = p.getSystemConfigPaneView().getSystemButton();
   EXPECT_EQ(button.getButtonText(), "") << "no module announced yet";
   context.systemName.set("Hall-A");
   EXPECT_EQ(button.getButtonText(), "Hall-A");

   // Starts from the channel page so that the click has a page to leave.
   context.selectedPage.set(WindowContext::SINGLE_CHANNEL);
   click(button);
   EXPECT_EQ(context.selectedPage.get(), WindowContext::DISCOVERY);
}

TEST_F(SingleChannelViewTest, ChannelSnapshotsFollowMixSnapshots)
{
   parameters.setMixSnapshotsEnabled(true);
   parameters.setChannelSnapshotsEnabled(true);
   SingleChannelView& p = openPage();
   juce::TextButton& mix = p.getSetlistControlsPaneView().getMixSnapshotsButton();
   juce::TextButton& channel = p.getSetlistControlsPaneView().getChannelSnapshotsButton();
   EXPECT_TRUE(mix.getToggleState());
   EXPECT_TRUE(channel.getToggleState());
   EXPECT_TRUE(channel.isEnabled());

   // Switching the mix snapshots off only disables the channel button; its toggle state and its
   // parameter keep their value, so switching back on restores the earlier choice.
   click(mix); // off
   EXPECT_FALSE(parameters.isMixSnapshotsEnabled());
   EXPECT_FALSE(channel.isEnabled());
   EXPECT_TRUE(channel.getToggleState());
   EXPECT_TRUE(parameters.isChannelSnapshotsEnabled());

   // No pumping follows: the buttons must take over a parameter change synchronously.
   parameters.setMixSnapshotsEnabled(true); // as a state restore would
   EXPECT_TRUE(mix.getToggleState());
   EXPECT_TRUE(channel.isEnabled());
   EXPECT_TRUE(channel.getToggleState());

   click(channel);
   EXPECT_FALSE(parameters.isChannelSnapshotsEnabled());
   EXPECT_FALSE(channel.getToggleState());
}

TEST_F(SingleChannelViewTest, ChannelSnapshotsStartDisabledWithMixSnapshotsOff)
{
   SingleChannelView& p = openPage();
   EXPECT_FALSE(p.getSetlistControlsPaneView().getMixSnapshotsButton().getToggleState());
   EXPECT_FALSE(p.getSetlistControlsPaneView().getChannelSnapshotsButton().isEnabled());
   EXPECT_TRUE(p.getSystemControlsPaneView().getSystemSnapshotsButton().isEnabled());
   EXPECT_TRUE(p.getSystemControlsPaneView().getMixLevelButton().isEnabled());
}

TEST_F(SingleChannelViewTest, SystemSwitchesWriteAndMirrorThePluginState)
{
   SingleChannelView& p = openPage();
   juce::TextButton& system = p.getSystemControlsPaneView().getSystemSnapshotsButton();
   juce::TextButton& level = p.getSystemControlsPaneView().getMixLevelButton();

   click(system);
   EXPECT_TRUE(parameters.isSystemSnapshotsEnabled());
   EXPECT_TRUE(system.getToggleState());
   EXPECT_FALSE(parameters.isMixLevelEnabled());

   // The parameter changes behind the button's back, so the click below has to switch from the
   // mirrored state, on to off.
   parameters.setMixLevelEnabled(true);
   EXPECT_TRUE(level.getToggleState());
   click(level);
   EXPECT_FALSE(parameters.isMixLevelEnabled());
   EXPECT_FALSE(level.getToggleState());
}

TEST_F(SingleChannelViewTest, PaintsPanesOnThePageBackground)
{
   SingleChannelView& p = openPage();
   parameters.setMixLevelEnabled(true);
   juce::Image image(juce::Image::ARGB, 800, 512, true);
   {
      juce::Graphics g(image);
      // Paints the page together with its child components into the image, so no window is needed.
      p.paintEntireComponent(g, false);
   }
   const auto& colours = Constants::gui().colours;
   EXPECT_EQ(image.getPixelAt(2, 2), colours.pageBackground);
   EXPECT_EQ(image.getPixelAt(396, 450), colours.pageBackground) << "the gap between the system and setlist panes";
   // 9 pixels below the pane's top at 406, and above its button, which starts at 436.
   EXPECT_EQ(image.getPixelAt(300, 415), colours.paneBackground) << "the system pane's title strip";
   // The right button starts at (705, 436), so this point lies just inside its top left, away from
   // the middle of the button.
   EXPECT_EQ(image.getPixelAt(600 + 110, 406 + 32), colours.tesseraA) << "the mix level switch is on";
   EXPECT_EQ(image.getPixelAt(600 + 12, 406 + 32), colours.surface) << "system snapshots are off";
}

} // namespace
