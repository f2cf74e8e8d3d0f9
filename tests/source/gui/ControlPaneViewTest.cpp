/*
 * Tests the pane that controls one channel, with a fake client and a recording gateway in place of
 * the system. A test opens the pane on a channel, feeds it reports as the system would, works its
 * sliders, buttons and pad, and compares what the pane shows with what it sent. Two rules run
 * through the tests: a user's action is sent in the system's units, and a report moves the
 * controls without being sent back. Reports are handed to the pane by a direct call and take
 * effect at once; only button clicks need the message loop. One test also paints the rate slider
 * to compare pixels.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/Constants.h"
#include "gui/ControlPaneView.h"
#include "gui/CustomLookAndFeel.h"
#include "source/support/ChannelSubscriberTestSupport.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/ShownChannel.h"
#include "source/support/SyntheticMouse.h"

using namespace channel_test;

namespace
{

using Subject = TesseraTouch::Subject;
using TouchEvent = FakeTesseraClient::TouchEvent;
using ModuleSent = AddressRecordingMixerGateway::Sent;

class ControlPaneViewTest : public ::testing::Test
{
protected:
   /** The pane of a connected editor following the channel. */
   ControlPaneView& openPane(int channel)
   {
      // The channel is selected and the connection announced before the pane is built, so its
      // constructor finds both. A test that opens a second pane resets the first one beforehand;
      // otherwise the new pane would be built while the old one is still listening. Channel -1
      // means none.
      parameters.setSelectedChannelIndex(channel, nullptr);
      client.announce(module);
      pane = std::make_unique<ControlPaneView>(client, parameters);
      pane->setBounds(6, 6, 788, 394);
      return *pane;
   }

   void deliver(const ControlPointAddress& address, const ControlPointValue& value)
   {
      // Hands the value straight to the pane, past the gateway and on the test's own thread, so
      // the result can be checked in the next line. A pane must be open.
      pane->ControlPointValueUpdated(address, value);
   }

   /** What the pane sent, as address and value. */
   std::vector<std::pair<ControlPointAddress, ControlPointValue>> sent() const
   {
      std::vector<std::pair<ControlPointAddress, ControlPointValue>> result;
      for (const auto& s : module.mixer.sent) result.emplace_back(s.address, s.value);
      return result;
   }

   JuceMessageLoop loop;
   CustomLookAndFeel lookAndFeel; // the editor's
   FakeTesseraClient client;
   FakeConnectionModule module;
   PluginParametersBase parameters;
   SpdlogCapture log;
   std::unique_ptr<ControlPaneView> pane; // goes before the gateways and the state it listens to
};

TEST_F(ControlPaneViewTest, LaysOutThePadAndAColumnOfControls)
{
   ControlPaneView& p = openPane(0);
   // The pad is a square: the pane's height of 394 less 8 pixels above and below leaves 378.
   EXPECT_EQ(p.getPannerView().getBounds(), juce::Rectangle<int>(8, 8, 378, 378));
   // Column (394, 4, 386, 386): 48 pixels of margins, the rest shared 0.68 : 1 : 1 : 1 : 1 : 1.
   const juce::Component* column[] = {&p.getChannelSelectorView(),     &p.getTesseraSelectionView(),
                                      &p.getCrossfadeSliderView(),     &p.getSpreadSliderView(),
                                      &p.getTrajectoryTransportView(), &p.getRateSliderView()};
   // Each control has 4 pixels above and below it, which makes 48 for six. Of the 386, 338 remain
   // for 5.68 shares: about 40 for the selector and 59.5 for each other control. The expected top
   // is taken from the real bottom of the control before, so rounding does not add up down the
   // column.
   int expectedTop = 4;
   for (const juce::Component* c : column)
   {
      EXPECT_EQ(c->getX(), 394);
      EXPECT_EQ(c->getWidth(), 386);
      EXPECT_NEAR(c->getY(), expectedTop + 4, 1);
      expectedTop = c->getBottom() + 4;
   }
   EXPECT_NEAR(p.getChannelSelectorView().getHeight(), 338 * 0.68 / 5.68, 1);
   EXPECT_NEAR(p.getRateSliderView().getHeight(), 338 / 5.68, 1);
   // The column ends at 4 + 386 = 390, and the last margin takes 4 from it.
   EXPECT_NEAR(p.getRateSliderView().getBottom(), 386, 1);
}

TEST_F(ControlPaneViewTest, ChannelChoiceGoesThroughThePluginState)
{
   ControlPaneView& p = openPane(-1);
   EXPECT_EQ(p.getChannelSelectorView().getComboBox().getText(), "None");
   EXPECT_FALSE(p.getSpreadSliderView().getSlider().isEnabled());
   EXPECT_FALSE(p.getRateSliderView().getSlider().isEnabled());

   // Id 3 is channel index 2. By the time the call returns, the choice is in the plug-in's state
   // and the pane has subscribed to the channel.
   p.getChannelSelectorView().getComboBox().setSelectedId(3, juce::sendNotificationSync);
   EXPECT_EQ(parameters.getSelectedChannelIndex(), 2);
   EXPECT_EQ(p.getCurrentSubscribedChannelIndex(), 2);
   EXPECT_TRUE(p.getSpreadSliderView().getSlider().isEnabled());
   EXPECT_TRUE(p.getRateSliderView().getSlider().isEnabled());
   const auto subscribed = module.mixer.subscribedAddresses();
   EXPECT_NE(std::find(subscribed.begin(), subscribed.end(), position(2)), subscribed.end());

   // Gives the pad, the transport and the spread something to lose. Without these reports the
   // checks after "None" would hold merely because nothing had ever been set.
   deliver(idA(2), i32(7));
   deliver(trajectoryId(2), i32(3));
   deliver(spread(2), f32(0.3f));
   p.getChannelSelectorView().getComboBox().setSelectedId(-1, juce::sendNotificationSync);
   EXPECT_EQ(parameters.getSelectedChannelIndex(), -1);
   EXPECT_FALSE(p.getSpreadSliderView().getSlider().isEnabled());
   EXPECT_FALSE(p.getPannerView().getBullsEye().isVisible());
   EXPECT_EQ(p.getPannerView().getBorderColour(), Constants::gui().colours.pannerBorder);
   EXPECT_FALSE(p.getCrossfadeSliderView().getSlider().isEnabled());
   // -100 is map A's end, where the slider rests when no channel is chosen.
   EXPECT_EQ(p.getCrossfadeSliderView().getValue(), -100.0);
   EXPECT_FALSE(p.getTrajectoryTransportView().getPlayPauseButton().isVisible());
   EXPECT_EQ(p.getSpreadSliderView().getSlider().getValue(), 0.0);
}

// Another channel chosen: nothing of the one left stays on the pad or the sliders (its position above all). Until the
// new channel reports, its values are unknown; once it has, the pane shows what a pane opened on that channel shows
// (as in a reopened session), a position it never reported as the centre. Back on the first channel, its own values
// show again. Nothing is sent meanwhile.
TEST_F(ControlPaneViewTest, AnotherChannelShowsItsOwnValuesNeverTheOneLeft)
{
   // Puts the channel on both maps, with trajectory id -1, which means it has none. Position,
   // crossfade, spread and rate stay unreported.
   const auto reportMaps = [&](int ch)
   {
      deliver(idA(ch), i32(7));
      deliver(idB(ch), i32(9));
      deliver(trajectoryId(ch), i32(-1));
   };
   // Starts with the maps, then replaces the -1 by trajectory 3, so that the transport shows as
   // well.
   const auto reportAll = [&](int ch)
   {
      reportMaps(ch);
      deliver(position(ch), point(500.0f, -250.0f));
      deliver(crossfade(ch), f32(0.5f));
      deliver(spread(ch), f32(0.3f));
      deliver(rate(ch), f32(-3.0f));
      deliver(trajectoryId(ch), i32(3));
      deliver(trajectoryStatus(ch), i32(2));
   };
   ControlPaneView& p = openPane(2);
   reportAll(2);
   const ShownChannel channel2 = ShownChannel::of(p);
   EXPECT_EQ(channel2.puck, juce::Point<float>(0.5f, -0.25f));

   p.getChannelSelectorView().getComboBox().setSelectedId(5, juce::sendNotificationSync);
   ASSERT_EQ(p.getCurrentSubscribedChannelIndex(), 4);
   // What the pane must look like before the new channel has reported anything: no puck, its
   // position reset to the centre, and the crossfade back at -100.
   const ShownChannel unknown{false, {}, false, -100.0, 0.0, 0.0, false, ""};
   EXPECT_EQ(ShownChannel::of(p), unknown) << "nothing of channel 3 (index 2)";
   // Spread needs only a channel, not a report: its slider can be used although the value is still
   // unknown.
   EXPECT_TRUE(p.getSpreadSliderView().getSlider().isEnabled());

   reportMaps(4); // a channel on both maps, without a trajectory, that has reported no position (nor its other values)
   const ShownChannel switched = ShownChannel::of(p);
   EXPECT_TRUE(switched.puckVisible);
   EXPECT_EQ(switched.puck, juce::Point<float>()) << "at the centre, not where channel 3 stands";

   // The record is copied here and looked at once more at the end; both must be empty, so neither
   // the switching nor the reopening sent anything.
   const std::vector<ModuleSent> sentMeanwhile = module.mixer.sent;
   pane.reset();
   ControlPaneView& reopened = openPane(4);
   reportMaps(4);
   EXPECT_EQ(ShownChannel::of(reopened), switched) << "a pane opened on the channel shows the same";

   reopened.getChannelSelectorView().getComboBox().setSelectedId(3, juce::sendNotificationSync);
   // The pane keeps no values of a channel it has left. Channel index 2 was fully reported
   // earlier, and yet it is unknown until it reports again.
   EXPECT_EQ(ShownChannel::of(reopened), unknown);
   reportAll(2);
   EXPECT_EQ(ShownChannel::of(reopened), channel2);
   EXPECT_TRUE(sentMeanwhile.empty());
   EXPECT_TRUE(module.mixer.sent.empty());
}

TEST_F(ControlPaneViewTest, PadSendsItsRatioInThousandthsAndFollowsTheSystem)
{
   ControlPaneView& p = openPane(4);
   // Puts the channel on map A, without which the pad has no visible puck.
   deliver(idA(4), i32(7));
   module.mixer.sent.clear();

   PannerView& pad = p.getPannerView();
   // Starts at the middle of the 378 pixel pad and ends far outside, up and to the right. The
   // ratio stops at 1 on both axes, so 1000 is sent for each; upwards counts as positive although
   // screen coordinates grow downwards.
   SyntheticMouse::drag(pad, {189, 189}, {{5000, -5000}});
   ASSERT_EQ(module.mixer.sent.size(), 1u);
   EXPECT_EQ(sent()[0].first, position(4));
   EXPECT_TRUE(sent()[0].second == point(1000.0f, 1000.0f));

   module.mixer.sent.clear();
   // The way back: 500 and -250 thousandths become the ratio 0.5 and -0.25, and the pad does not
   // send the new position out again.
   deliver(position(4), point(500.0f, -250.0f));
   EXPECT_EQ(pad.getBullsEyePositionRatio(), juce::Point<float>(0.5f, -0.25f));
   EXPECT_TRUE(module.mixer.sent.empty());
}

TEST_F(ControlPaneViewTest, CrossfadeSendsAndColoursTheBorder)
{
   const auto& colours = Constants::gui().colours;
   ControlPaneView& p = openPane(1);
   // The crossfade slider is enabled only while both map ids are known.
   deliver(idA(1), i32(7));
   deliver(idB(1), i32(9));
   ASSERT_TRUE(p.getCrossfadeSliderView().getSlider().isEnabled());
   module.mixer.sent.clear();

   juce::Slider& slider = p.getCrossfadeSliderView().getSlider();
   struct Case
   {
      double value;
      float sent;
      juce::Colour border;
   };
   // The slider's percent is sent as a fraction, -40 as -0.4. The border takes map B's colour as
   // soon as the value is above zero, even at 0.1; zero itself belongs to map A. Zero comes last,
   // so the border also has to change back.
   for (const Case& c :
        {Case{-40, -0.4f, colours.tesseraA}, Case{0.1, 0.001f, colours.tesseraB}, Case{0, 0.0f, colours.tesseraA}})
   {
      SCOPED_TRACE(c.value);
      module.mixer.sent.clear();
      slider.setValue(c.value, juce::sendNotificationSync);
      ASSERT_EQ(module.mixer.sent.size(), 1u);
      EXPECT_EQ(sent()[0].first, crossfade(1));
      EXPECT_NEAR(sent()[0].second.GetValueFloat(), c.sent, 1e-6f);
      EXPECT_EQ(p.getPannerView().getBorderColour(), c.border);
   }

   module.mixer.sent.clear();
   // A report has the same effect on slider and border as a drag, 0.25 giving 25 and map B's
   // colour, but nothing is sent.
   deliver(crossfade(1), f32(0.25f));
   EXPECT_DOUBLE_EQ(p.getCrossfadeSliderView().getValue(), 25.0);
   EXPECT_EQ(p.getPannerView().getBorderColour(), colours.tesseraB);
   EXPECT_TRUE(module.mixer.sent.empty());
}

TEST_F(ControlPaneViewTest, MapIdsDecidePuckBorderAndCrossfade)
{
   const auto& colours = Constants::gui().colours;
   ControlPaneView& p = openPane(2);
   // An id of -1 means the channel is not on that map. With map A alone the puck shows, but there
   // is nothing to fade to, so the slider is disabled at map A's end.
   deliver(idA(2), i32(7));
   deliver(idB(2), i32(-1));
   EXPECT_TRUE(p.getPannerView().getBullsEye().isVisible());
   EXPECT_EQ(p.getPannerView().getBorderColour(), colours.tesseraA);
   EXPECT_FALSE(p.getCrossfadeSliderView().getSlider().isEnabled());
   EXPECT_EQ(p.getCrossfadeSliderView().getValue(), -100.0);

   // The second map enables the slider. It does not move, as no crossfade has been reported yet.
   deliver(idB(2), i32(9));
   EXPECT_TRUE(p.getCrossfadeSliderView().getSlider().isEnabled());
   EXPECT_EQ(p.getCrossfadeSliderView().getValue(), -100.0);

   deliver(idA(2), i32(-1)); // only map B: parked on its end, border unchanged until the next crossfade report
   EXPECT_FALSE(p.getCrossfadeSliderView().getSlider().isEnabled());
   EXPECT_EQ(p.getCrossfadeSliderView().getValue(), 100.0);
   deliver(crossfade(2), f32(1.0f));
   EXPECT_EQ(p.getPannerView().getBorderColour(), colours.tesseraB);
}

// A restored state brings the map reports and the crossfade report in another order than a channel picked by
// hand: a parked slider stays parked either way, and shows the reported crossfade once both maps are known.
TEST_F(ControlPaneViewTest, AParkedCrossfadeStaysParkedWhateverOrderTheReportsComeIn)
{
   // One report together with a short name, from which the trace of a failing case spells out the
   // order.
   struct Report
   {
      const char* name;
      ControlPointAddress address;
      ControlPointValue value;
   };
   const Report a{"A", idA(3), i32(7)}, noB{"no B", idB(3), i32(-1)}, b{"B", idB(3), i32(9)},
       noA{"no A", idA(3), i32(-1)};
   const Report fade{"crossfade", crossfade(3), f32(0.2f)};
   struct Case
   {
      std::vector<Report> reports;
      double parkedAt;
      const char* readout;
   };
   // The crossfade report of 0.2 comes first, in the middle or last. Its value must not show while
   // one map is missing: with map A alone the slider stays at -100, with map B alone at 100.
   const std::vector<Case> cases = {
       {{a, noB, fade}, -100.0, "A 100 %   B 0 %"}, {{fade, a, noB}, -100.0, "A 100 %   B 0 %"},
       {{a, fade, noB}, -100.0, "A 100 %   B 0 %"}, {{noA, b, fade}, 100.0, "A 0 %   B 100 %"},
       {{fade, noA, b}, 100.0, "A 0 %   B 100 %"},
   };
   for (const Case& c : cases)
   {
      std::string order;
      for (const Report& r : c.reports) order += std::string(r.name) + ", ";
      SCOPED_TRACE(order);
      // A fresh pane for each case, so no map or crossfade is left from the one before.
      pane.reset();
      ControlPaneView& p = openPane(3);
      for (const Report& r : c.reports) deliver(r.address, r.value);
      CrossfadeSliderView& slider = p.getCrossfadeSliderView();
      EXPECT_FALSE(slider.getSlider().isEnabled());
      EXPECT_EQ(slider.getValue(), c.parkedAt);
      EXPECT_EQ(slider.getReadoutText(), c.readout);

      // Delivers the map that was missing: B if the slider was parked at map A's end, otherwise A.
      // The slider then shows 20, so the crossfade reported while it was parked has been kept.
      deliver(c.parkedAt < 0 ? b.address : a.address, c.parkedAt < 0 ? b.value : a.value); // both maps known
      EXPECT_TRUE(slider.getSlider().isEnabled());
      EXPECT_NEAR(slider.getValue(), 20.0, 1e-4);
   }
   EXPECT_TRUE(module.mixer.sent.empty());
}

// The rate slider at the size the editor gives it: wherever the thumb is, it covers no tick label, and the labels
// are set in a readable size.
TEST_F(ControlPaneViewTest, RateLabelsStayClearOfTheThumbAtTheEditorsSize)
{
   ControlPaneView& p = openPane(0);
   RateSliderView& view = p.getRateSliderView();
   SnappingSlider& slider = view.getSnappingSlider();
   // Makes sure the layout has given the slider a size; with an empty one the checks below would
   // say nothing.
   ASSERT_GT(slider.getHeight(), 0);
   EXPECT_GE(SnappingSlider::labelFontHeight, 14.0f);
   const juce::Rectangle<int> track = slider.getTrackArea();

   // Paints the slider at the given rate and cuts out the strip below the track, where the labels
   // are. The graphics context is closed before the pixels are used, and the clipped image is
   // copied because it would otherwise share the pixels of the whole one.
   const auto stripPixels = [&](float rate)
   {
      view.setValue(rate);
      juce::Image image(juce::Image::ARGB, slider.getWidth(), slider.getHeight(), true);
      {
         juce::Graphics g(image);
         slider.paintEntireComponent(g, false);
      }
      return image.getClippedImage({0, track.getBottom(), slider.getWidth(), slider.getHeight() - track.getBottom()})
          .createCopy();
   };
   // The strip with the thumb at the far left, against which every other rate is compared.
   const juce::Image labelsAlone = stripPixels(-10.0f);
   for (const float rate : {-10.0f, -5.0f, -1.0f, -0.2f, 0.0f, 0.5f, 1.0f, 2.0f, 10.0f})
   {
      SCOPED_TRACE(rate);
      view.setValue(rate);
      // The thumb's square is worked out from the slider's own position for the rate and the
      // middle of the track, so it is checked against the labels independently of the painting.
      const auto thumb = juce::Rectangle<float>(CustomLookAndFeel::thumbDiameter, CustomLookAndFeel::thumbDiameter)
                             .withCentre({slider.getPositionOfValue(rate), track.toFloat().getCentreY()});
      for (const SnappingSlider::SnapPoint& point : slider.snapPoints)
      {
         const juce::Rectangle<int> label = slider.getLabelBounds(point);
         EXPECT_FALSE(label.toFloat().intersects(thumb)) << point.value;
         EXPECT_TRUE(slider.getLocalBounds().contains(label)) << point.value;
         EXPECT_GE(label.getHeight(), static_cast<int>(SnappingSlider::labelFontHeight)) << point.value;
      }
      // What the labels' strip shows does not depend on where the thumb is.
      const juce::Image strip = stripPixels(rate);
      // Both loops stop at the first pixel that differs.
      bool same = true;
      for (int y = 0; y < strip.getHeight() && same; ++y)
         for (int x = 0; x < strip.getWidth() && same; ++x)
            same = strip.getPixelAt(x, y) == labelsAlone.getPixelAt(x, y);
      EXPECT_TRUE(same);
   }
   // Compares each label with the one before it, hence the start at 1.
   for (int i = 1; i < slider.snapPoints.size(); ++i)
      EXPECT_FALSE(
          slider.getLabelBounds(slider.snapPoints[i - 1]).intersects(slider.getLabelBounds(slider.snapPoints[i])));
}

TEST_F(ControlPaneViewTest, SpreadAndRateConvertBetweenSliderAndSystem)
{
   ControlPaneView& p = openPane(3);
   module.mixer.sent.clear();
   SpreadSliderView& spreadView = p.getSpreadSliderView();
   // The spread slider's own scale is not percent, so the position for 50 percent is looked up
   // first. What is sent is the fraction 0.5.
   spreadView.getSlider().setValue(SpreadSliderView::positionForPercent(50.0f), juce::sendNotificationSync);
   ASSERT_EQ(module.mixer.sent.size(), 1u);
   EXPECT_EQ(sent()[0].first, spread(3));
   EXPECT_NEAR(sent()[0].second.GetValueFloat(), 0.5f, 1e-4f);

   deliver(spread(3), f32(0.25f));
   EXPECT_EQ(spreadView.getReadoutText(), "25.0 %");

   module.mixer.sent.clear();
   // The rate is the one value that goes out as it stands on the slider: -2.5 is sent as -2.5.
   p.getRateSliderView().getSlider().setValue(-2.5, juce::sendNotificationSync);
   ASSERT_EQ(module.mixer.sent.size(), 1u);
   EXPECT_EQ(sent()[0].first, rate(3));
   EXPECT_TRUE(sent()[0].second == f32(-2.5f));
   deliver(rate(3), f32(4.0f));
   EXPECT_EQ(p.getRateSliderView().getReadoutText(), "4.00 x");
   // Still the one value from the slider; the report of 4.0 was not sent back.
   EXPECT_EQ(module.mixer.sent.size(), 1u);
}

TEST_F(ControlPaneViewTest, TransportShowsTheRequestAtOnceAndFollowsTheSystem)
{
   ControlPaneView& p = openPane(0);
   TrajectoryTransportView& transport = p.getTrajectoryTransportView();
   // A trajectory id other than -1 makes the transport buttons appear.
   deliver(trajectoryId(0), i32(4));
   EXPECT_TRUE(transport.getPlayPauseButton().isVisible());
   module.mixer.sent.clear();

   // JUCE delivers a triggered click through the message loop, so nothing has happened until the
   // loop is pumped.
   transport.getPlayPauseButton().triggerClick();
   loop.pump();
   // The button already offers pause although the system has reported nothing yet. The request
   // sent is status 2.
   EXPECT_EQ(transport.getPlayPauseButton().icon, IconButton::pause);
   ASSERT_EQ(module.mixer.sent.size(), 1u);
   EXPECT_EQ(sent()[0].first, trajectoryStatus(0));
   EXPECT_TRUE(sent()[0].second == i32(2));

   // The system's report overrules what was requested: status 1 brings the play icon back.
   deliver(trajectoryStatus(0), i32(1));
   EXPECT_EQ(transport.getPlayPauseButton().icon, IconButton::play);
   transport.getStopButton().triggerClick();
   loop.pump();
   // The record was not cleared after the first click, so the stop request, status 0, is its
   // second entry.
   ASSERT_EQ(module.mixer.sent.size(), 2u);
   EXPECT_TRUE(sent()[1].second == i32(0));

   // Without a trajectory there is nothing to play or stop, and both buttons disappear.
   deliver(trajectoryId(0), i32(-1));
   EXPECT_FALSE(transport.getPlayPauseButton().isVisible());
   EXPECT_FALSE(transport.getStopButton().isVisible());
}

TEST_F(ControlPaneViewTest, DragsHoldTouchesOnTheChosenChannel)
{
   ControlPaneView& p = openPane(5);
   juce::Slider& slider = p.getCrossfadeSliderView().getSlider();
   // The place of value 0 on the slider, in the slider's own coordinates.
   const juce::Point<float> at(slider.getPositionOfValue(0.0), 10.0f);
   slider.mouseDown(SyntheticMouse::event(slider, at, at));
   // Pressing the mouse is enough to begin the touch, with the channel index and what is being
   // touched. Releasing it ends the touch with the same pair.
   EXPECT_EQ(client.touchEvents, (std::vector<TouchEvent>{{true, 5, Subject::CROSSFADE}}));
   slider.mouseUp(SyntheticMouse::event(slider, at, at, 1, {}));
   EXPECT_EQ(client.touchEvents,
             (std::vector<TouchEvent>{{true, 5, Subject::CROSSFADE}, {false, 5, Subject::CROSSFADE}}));

   // Closing the editor in the middle of a drag gives the touch back.
   client.touchEvents.clear();
   p.getPannerView().mouseDown(SyntheticMouse::event(p.getPannerView(), {50, 50}, {50, 50}));
   EXPECT_EQ(client.touchEvents, (std::vector<TouchEvent>{{true, 5, Subject::XY}}));
   // No mouse up ever comes here. Destroying the pane has to end the touch itself, or the channel
   // would stay touched; it must also take its listeners off the client.
   pane.reset();
   EXPECT_EQ(client.touchEvents, (std::vector<TouchEvent>{{true, 5, Subject::XY}, {false, 5, Subject::XY}}));
   EXPECT_TRUE(client.listeners.empty());
}

} // namespace

namespace
{

TEST_F(ControlPaneViewTest, ValuesThatAreNoNumbersLeaveTheControlsWhereTheyAre)
{
   // Both maps and a good value for every control come first, so that a control which took a bad
   // value would visibly move.
   ControlPaneView& p = openPane(0);
   deliver(idA(0), i32(1));
   deliver(idB(0), i32(2));
   deliver(crossfade(0), f32(0.2f));
   deliver(spread(0), f32(0.1f));
   deliver(rate(0), f32(2.0f));
   deliver(position(0), point(500.0f, 500.0f));
   log.clear();
   // A second between lines: each value is a line of its own, none left out by the rate of the lines.
   std::int64_t nowMillis = 0;
   // Each reading of the clock is a second later than the one before, without any real waiting.
   p.setMonotonicClock([&] { return nowMillis += 1000; });

   const float nan = std::numeric_limits<float>::quiet_NaN();
   const float inf = std::numeric_limits<float>::infinity();
   for (float bad : {nan, inf, -inf})
   {
      deliver(crossfade(0), f32(bad));
      deliver(spread(0), f32(bad));
      deliver(rate(0), f32(bad));
      // The position is tried with either coordinate bad. The whole point must be refused: were
      // the good 0 taken over alone, the puck would leave 0.5, 0.5.
      deliver(position(0), point(bad, 0.0f));
      deliver(position(0), point(0.0f, bad));
   }
   EXPECT_DOUBLE_EQ(p.getCrossfadeSliderView().getValue(), 20.0);
   EXPECT_EQ(p.getSpreadSliderView().getReadoutText(), "10.0 %");
   EXPECT_EQ(p.getRateSliderView().getReadoutText(), "2.00 x");
   EXPECT_EQ(p.getPannerView().getBullsEyePositionRatio(), juce::Point<float>(0.5f, 0.5f));
   // Five deliveries for each of the three bad values.
   EXPECT_EQ(log.count(PluginLog::Level::warn, "cannot be shown"), 15);

   // A refused value does not block the control; the next good one is shown as usual.
   deliver(crossfade(0), f32(0.5f));
   EXPECT_DOUBLE_EQ(p.getCrossfadeSliderView().getValue(), 50.0);
}

} // namespace
