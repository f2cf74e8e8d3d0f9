/*
 * Tests the crossfade, spread and rate sliders, which share a base view but differ in how they
 * map, snap and display a value. Setting a value from the program moves the slider and updates the
 * readout without a report, whereas a move by the user is reported through the view's callbacks.
 * The tests keep to that split: they call setValue() on the view for the program's side, and move
 * the inner slider or send it synthetic mouse events for the user's side.
 */
#include <vector>

#include <gtest/gtest.h>

#include "gui/Constants.h"
#include "gui/CrossfadeSliderView.h"
#include "gui/CustomLookAndFeel.h"
#include "gui/RateSliderView.h"
#include "gui/SpreadSliderView.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/SyntheticMouse.h"

namespace
{

/** Records what a view reports. */
struct Reports
{
   // The callbacks hold this object's address, so it must not be copied or moved while the view
   // can still report.
   explicit Reports(ValueSliderView& view)
   {
      view.onValueChanged = [this](float v) { values.push_back(v); };
      view.onDragStateChanged = [this](bool d) { drags.push_back(d); };
   }
   std::vector<float> values;
   std::vector<bool> drags;
};

class ValueSliderViewTest : public ::testing::Test
{
protected:
   JuceMessageLoop loop;
   CustomLookAndFeel lookAndFeel; // the editor's, which leaves the rate slider's label strip free
};

TEST_F(ValueSliderViewTest, CrossfadeReadoutSharesBetweenTheMaps)
{
   CrossfadeSliderView view;
   Reports reports(view);
   struct Case
   {
      float value;
      const char* readout;
   };
   // The slider runs from -100 to 100 and B's share is (value + 100) / 2: 40 gives 70 for B, and A
   // gets the remaining 30.
   for (const Case& c : {Case{-100, "A 100 %   B 0 %"}, Case{40, "A 30 %   B 70 %"}, Case{0, "A 50 %   B 50 %"},
                         Case{100, "A 0 %   B 100 %"}})
   {
      view.setValue(c.value);
      EXPECT_DOUBLE_EQ(view.getValue(), c.value);
      EXPECT_EQ(view.getReadoutText(), c.readout);
   }
   EXPECT_TRUE(reports.values.empty());
   EXPECT_TRUE(reports.drags.empty());
}

TEST_F(ValueSliderViewTest, CrossfadeEnablementParksOnTheKnownMap)
{
   const auto& colours = Constants::gui().colours;
   struct Case
   {
      bool a, b;
      bool enabled;
      double value;
      juce::Colour track, background;
   };
   // The third argument, 37, is used only when both maps are there. With one map the slider is
   // disabled and parked at that map's end, -100 for A or 100 for B. With neither it also rests at
   // -100, but loses the two map colours.
   for (const Case& c : {Case{true, false, false, -100, colours.tesseraB, colours.tesseraA},
                         Case{false, true, false, 100, colours.tesseraB, colours.tesseraA},
                         Case{true, true, true, 37, colours.tesseraB, colours.tesseraA},
                         Case{false, false, false, -100, colours.sliderBackground, colours.sliderBackground}})
   {
      SCOPED_TRACE(juce::String(int(c.a)) + juce::String(int(c.b)));
      CrossfadeSliderView view;
      Reports reports(view);
      view.setEnabled(c.a, c.b, 37);
      const juce::Slider& slider = view.getSlider();
      EXPECT_EQ(slider.isEnabled(), c.enabled);
      EXPECT_DOUBLE_EQ(view.getValue(), c.value);
      EXPECT_EQ(slider.findColour(juce::Slider::trackColourId), c.track);
      EXPECT_EQ(slider.findColour(juce::Slider::backgroundColourId), c.background);
      EXPECT_EQ(slider.findColour(juce::Slider::thumbColourId), colours.tesseraA);
      // Parking the slider is not a user's move, so it must not be reported as a new value.
      EXPECT_TRUE(reports.values.empty());
   }
}

TEST_F(ValueSliderViewTest, SpreadMovesAlongTheLogarithmOfItsPercent)
{
   SpreadSliderView view;
   Reports reports(view);
   juce::Slider& slider = view.getSlider();

   view.setValue(100.0f);
   // The values fit log(1 + percent) / log(101): 100 gives 1, and 9 gives log(10) / log(101),
   // about 0.499.
   EXPECT_NEAR(slider.getValue(), 1.0, 1e-5);
   EXPECT_EQ(view.getReadoutText(), "100.0 %");
   view.setValue(9.0f);
   EXPECT_LT(slider.getValue(), 0.5);
   EXPECT_GT(slider.getValue(), 0.49);
   view.setValue(-0.5f); // below 0: the slider's start
   EXPECT_EQ(slider.getValue(), 0.0);
   view.setValue(-1.0f); // no logarithm: shown as none
   EXPECT_EQ(slider.getValue(), 0.0);
   // NaN has no place on the slider either and is shown at the start, without a report.
   view.setValue(std::nanf(""));
   EXPECT_EQ(slider.getValue(), 0.0);
   EXPECT_TRUE(reports.values.empty());

   // The user's moves are reported in percent.
   slider.setValue(0.5, juce::sendNotificationSync);
   // The synchronous notification has already run, so no message loop is needed. Position 0.5 maps
   // back to the square root of 101, less 1, which is about 9.05.
   ASSERT_EQ(reports.values.size(), 1u);
   EXPECT_NEAR(reports.values[0], 9.05f, 0.001f);
   // The unrounded value is about 9.0499, hence 9.0 and not 9.1.
   EXPECT_EQ(view.getReadoutText(), "9.0 %");
   slider.setValue(0.25, juce::sendNotificationSync);
   ASSERT_EQ(reports.values.size(), 2u);
   EXPECT_NEAR(reports.values[1], 2.17f, 0.01f);
   EXPECT_EQ(view.getReadoutText(), "2.2 %");
}

TEST_F(ValueSliderViewTest, RateSnapsOnlyWhileTheUserMovesIt)
{
   RateSliderView view;
   SnappingSlider& slider = view.getSnappingSlider();
   struct Case
   {
      double attempted, snapped;
   };
   // The reach differs by snap point: around 0 a distance of 0.005 still snaps and 0.006 does not;
   // around 1 a distance of 0.2 snaps and 0.25 does not; 9.99 is not pulled to 10.
   for (const Case& c : {Case{0.004, 0.0}, Case{0.006, 0.006}, Case{-1.15, -1.0}, Case{1.25, 1.25}, Case{1.2, 1.0},
                         Case{-0.005, 0.0}, Case{9.99, 9.99}, Case{10.0, 10.0}})
   {
      SCOPED_TRACE(c.attempted);
      EXPECT_DOUBLE_EQ(slider.snapValue(c.attempted, juce::Slider::absoluteDrag), c.snapped);
      EXPECT_DOUBLE_EQ(slider.snapValue(c.attempted, juce::Slider::velocityDrag), c.snapped);
      // Outside a drag the value passes through unchanged, so a rate set by the program, such as
      // 0.004 below, is kept exactly.
      EXPECT_DOUBLE_EQ(slider.snapValue(c.attempted, juce::Slider::notDragging), c.attempted);
   }
   view.setValue(0.004f);
   EXPECT_NEAR(slider.getValue(), 0.004, 1e-9);
   view.setValue(1.0f);
   EXPECT_EQ(view.getReadoutText(), "1.00 x");
   EXPECT_TRUE(slider.getProperties().contains("CustomLookAndFeel_CenterSlider"));
   EXPECT_DOUBLE_EQ(slider.getSkewFactor(), 0.5);
}

TEST_F(ValueSliderViewTest, ClickOnTheRateSnapsAndDoubleClickDoesNotReset)
{
   RateSliderView view;
   view.setBounds(0, 0, 300, 60);
   Reports reports(view);
   SnappingSlider& slider = view.getSnappingSlider();
   view.setValue(5.0f);

   // 0.003 lies within the reach of 0, so a click there must give exactly 0. The slider starts at
   // 5 to make the jump visible.
   const float px = slider.getPositionOfValue(0.003);
   const juce::Point<float> at(px, 20.0f);
   slider.mouseDown(SyntheticMouse::event(slider, at, at));
   slider.mouseUp(SyntheticMouse::event(slider, at, at));
   EXPECT_EQ(slider.getValue(), 0.0);
   ASSERT_FALSE(reports.values.empty());
   EXPECT_EQ(reports.values.back(), 0.0f);
   // Even a click without movement counts as one drag, with its start and its end reported.
   EXPECT_EQ(reports.drags, (std::vector<bool>{true, false}));

   view.setValue(5.0f);
   // The last argument is the click count. The value must stay at 5, neither reset nor moved to
   // the clicked position.
   slider.mouseDoubleClick(SyntheticMouse::event(slider, at, at, 2));
   EXPECT_EQ(slider.getValue(), 5.0);
}

TEST_F(ValueSliderViewTest, SliderSitsUnderTheTitleStrip)
{
   RateSliderView rate;
   SpreadSliderView spread;
   CrossfadeSliderView crossfade;
   // The element type is spelled out because pointers to three different classes give the compiler
   // no common type to deduce.
   for (ValueSliderView* view : std::initializer_list<ValueSliderView*>{&rate, &spread, &crossfade})
   {
      SCOPED_TRACE(view->getTitle());
      view->setBounds(10, 10, 200, 60);
      // Margins of 6 leave 188 of the 200, and the height below the strip is 60 - 22 = 38. In the
      // 8 by 15 view nothing is left: both sizes become 0 and the top stops at the view's height
      // of 15.
      EXPECT_EQ(view->getSlider().getBounds(), juce::Rectangle<int>(6, 22, 188, 38));
      view->setSize(8, 15);
      EXPECT_EQ(view->getSlider().getBounds(), juce::Rectangle<int>(6, 15, 0, 0));
   }
   EXPECT_EQ(rate.getTitle(), "Rate");
   EXPECT_EQ(spread.getTitle(), "Spread");
   EXPECT_EQ(crossfade.getTitle(), "Crossfade");
}

TEST_F(ValueSliderViewTest, RateSliderMarksItsSnapPoints)
{
   RateSliderView view;
   view.setBounds(0, 0, 300, 60);
   juce::Image image(juce::Image::ARGB, 300, 60, true);
   {
      juce::Graphics g(image);
      view.paintEntireComponent(g, false);
   }
   const SnappingSlider& slider = view.getSnappingSlider();
   // The tick of 10 sits at the slider's right end, below the track: drawn in the text colour over the surface.
   const int x = slider.getX() + static_cast<int>(slider.getPositionOfValue(10.0));
   const int y = slider.getY() + slider.getTrackArea().getBottom() - 2;
   const juce::Colour tick = image.getPixelAt(x, y);
   // Compares brightness with some tolerance instead of the exact text colour, since a thin line
   // may be blended with the surface.
   EXPECT_GT(tick.getBrightness(), Constants::gui().colours.surface.getBrightness() + 0.2f);
   // Three pixels to the left the surface is untouched, so the bright pixel belongs to a narrow
   // tick and not to a filled area.
   EXPECT_EQ(image.getPixelAt(x - 3, y), Constants::gui().colours.surface);
   // The last snap point lies at the right end, so a label centred on it would stick out; it is
   // pushed back to end at the slider's edge.
   EXPECT_EQ(slider.getLabelBounds(slider.snapPoints.getLast()).getRight(), slider.getWidth()) << "kept inside";
}

} // namespace
