/*
 * Checks how a pad turns the place of its puck into a ratio from -1 to 1 on each axis, with up and
 * right positive, and back again. A ratio set from code moves the puck silently, while mouse drags
 * move it and report through one callback, with a second callback marking the start and end of the
 * drag. The fixture collects both streams in vectors, so the tests can compare what was reported,
 * and how often, with where the puck ended up.
 */
#include <vector>

#include <gtest/gtest.h>

#include "gui/PannerView.h"
#include "source/support/JuceMessageLoop.h"
#include "source/support/SyntheticMouse.h"

namespace
{

// The 300 pixel pad and the 30 pixel puck leave 270 pixels of travel per axis, the number behind
// most expectations below. The callbacks are attached after the sizing, so the first layout cannot
// add entries.
class PannerViewTest : public ::testing::Test
{
protected:
   PannerViewTest()
   {
      pad.setBounds(0, 0, 300, 300);
      pad.onPositionChanged = [this](juce::Point<float> ratio) { reported.push_back(ratio); };
      pad.onDragStateChanged = [this](bool dragging) { dragStates.push_back(dragging); };
   }

   juce::Point<int> puckCentre() const { return pad.getBullsEye().getBounds().getCentre(); }

   JuceMessageLoop loop;
   PannerView pad;
   std::vector<juce::Point<float>> reported;
   std::vector<bool> dragStates;
};

TEST_F(PannerViewTest, RatioPlacesThePuckWithoutReporting)
{
   struct Case
   {
      int width, height;
      juce::Point<float> ratio;
      juce::Point<int> centre;
   };
   // Centre = 15 + (ratio + 1) / 2 * travel, with y negated. For 0.5 and -0.25 that gives 217.5
   // and 183.75, rounded to 218 and 184. A ratio of 2 is not clamped: 15 + 1.5 * 270 = 420,
   // outside the pad.
   for (const Case& c : {Case{300, 300, {0, 0}, {150, 150}}, Case{300, 300, {1, 1}, {285, 15}},
                         Case{300, 300, {-1, -1}, {15, 285}}, Case{300, 300, {0.5f, -0.25f}, {218, 184}},
                         Case{400, 200, {1, 0}, {385, 100}}, Case{300, 300, {2, 0}, {420, 150}}})
   {
      SCOPED_TRACE(c.ratio.toString() + " in " + juce::String(c.width) + "x" + juce::String(c.height));
      pad.setSize(c.width, c.height);
      pad.setBullsEyePositionRatio(c.ratio);
      EXPECT_EQ(puckCentre(), c.centre);
      EXPECT_EQ(pad.getBullsEye().getWidth(), 30);
   }
   EXPECT_TRUE(reported.empty());
   EXPECT_TRUE(dragStates.empty());
}

TEST_F(PannerViewTest, PressOnTheFieldMovesThePuckAndStartsADragWithoutReporting)
{
   pad.mouseDown(SyntheticMouse::event(pad, {100, 100}, {100, 100}));
   // The centre goes to (99, 97), slightly off the press point; subtracting half the puck, 15,
   // gives (84, 82).
   EXPECT_EQ(pad.getBullsEye().getPosition(), juce::Point<int>(84, 82));
   EXPECT_EQ(dragStates, std::vector<bool>{true});
   EXPECT_TRUE(reported.empty());

   pad.mouseUp(SyntheticMouse::event(pad, {100, 100}, {100, 100}));
   EXPECT_EQ(dragStates, (std::vector<bool>{true, false}));
   EXPECT_TRUE(reported.empty());
}

TEST_F(PannerViewTest, PressNearAnEdgeKeepsThePuckInside)
{
   pad.mouseDown(SyntheticMouse::event(pad, {2, 298}, {2, 298}));
   // Unlimited, the corner would be at (2 - 16, 298 - 18) = (-14, 280); it is held within 0 to 270
   // on both axes.
   EXPECT_EQ(pad.getBullsEye().getPosition(), juce::Point<int>(0, 270));
}

TEST_F(PannerViewTest, DragsAgainstTheCornersReportTheFullRatio)
{
   SyntheticMouse::drag(pad, {150, 150}, {{200, 120}, {5000, -5000}});
   // Two moves give two reports; the press adds none. The assertion stops the test before the
   // vector is indexed.
   ASSERT_EQ(reported.size(), 2u);
   EXPECT_EQ(reported.back(), juce::Point<float>(1.0f, 1.0f));
   EXPECT_EQ(pad.getBullsEye().getPosition(), juce::Point<int>(270, 0));
   EXPECT_EQ(dragStates, (std::vector<bool>{true, false}));

   // The first move: the puck follows the mouse with the press offset (centre 1 left of and 3 above it).
   EXPECT_NEAR(reported[0].x, (199.0f - 15.0f) / 270.0f * 2.0f - 1.0f, 1e-6f);
   // The minus sign turns screen y, which grows downwards, into a ratio that grows upwards: 102 /
   // 270 * 2 - 1 is about -0.244, reported as 0.244.
   EXPECT_NEAR(reported[0].y, -((117.0f - 15.0f) / 270.0f * 2.0f - 1.0f), 1e-6f);

   reported.clear();
   SyntheticMouse::drag(pad, {150, 150}, {{-800, 900}});
   ASSERT_EQ(reported.size(), 1u);
   EXPECT_EQ(reported.back(), juce::Point<float>(-1.0f, -1.0f));
}

TEST_F(PannerViewTest, DraggingThePuckItselfMovesItByTheMouse)
{
   pad.setBullsEyePositionRatio({0, 0});
   PannerView::BullsEye& puck = const_cast<PannerView::BullsEye&>(pad.getBullsEye());
   // Positions here are relative to the puck. Moving 27 of the 270 pixels changes the ratio by 27
   // / 270 * 2 = 0.2, with no press offset added.
   SyntheticMouse::drag(puck, {15, 15}, {{15 + 27, 15}});
   ASSERT_EQ(reported.size(), 1u);
   EXPECT_NEAR(reported[0].x, 0.2f, 1e-6f);
   EXPECT_NEAR(reported[0].y, 0.0f, 1e-6f);
   EXPECT_EQ(dragStates, (std::vector<bool>{true, false}));
   // A drag does not change the ratio set from outside: a resize puts the puck back there.
   EXPECT_EQ(pad.getBullsEyePositionRatio(), juce::Point<float>(0, 0));
   pad.setSize(200, 200);
   EXPECT_EQ(puckCentre(), juce::Point<int>(100, 100));
}

TEST_F(PannerViewTest, AHiddenPuckStillFollowsPressesOnTheField)
{
   // Hiding affects only the drawing: the drag still reports, and it does not make the puck
   // visible again.
   pad.setBullsEyeVisible(false);
   SyntheticMouse::drag(pad, {150, 150}, {{5000, 5000}});
   ASSERT_EQ(reported.size(), 1u);
   EXPECT_EQ(reported[0], juce::Point<float>(1.0f, -1.0f));
   EXPECT_FALSE(pad.getBullsEye().isVisible());
}

TEST_F(PannerViewTest, BorderRingTakesTheBorderColour)
{
   juce::Image image(juce::Image::ARGB, 300, 300, true);
   {
      // The inner scope ends the graphics context before the pixels are read.
      juce::Graphics g(image);
      pad.paintEntireComponent(g, false);
   }
   EXPECT_EQ(image.getPixelAt(0, 150).getAlpha(), 0) << "transparent before a colour is set";

   const juce::Colour red(200, 30, 30);
   pad.setBorderColour(red);
   EXPECT_EQ(pad.getBorderColour(), red);
   {
      juce::Graphics g(image);
      pad.paintEntireComponent(g, false);
   }
   EXPECT_EQ(image.getPixelAt(0, 150), red);
   EXPECT_NE(image.getPixelAt(3, 150), red) << "the ring is only 1.4 wide";
}

} // namespace

namespace
{

TEST(PannerViewGeometry, PadWithoutRoomForThePuckReportsTheCentreOnThatAxis)
{
   JuceMessageLoop loop;
   PannerView pad;
   std::vector<juce::Point<float>> reported;
   pad.onPositionChanged = [&](juce::Point<float> ratio) { reported.push_back(ratio); };
   // The pad is as wide as the puck, so horizontal travel is 0 and a division by it would have no
   // meaning; x reports 0 while y still reaches 1.
   pad.setBounds(0, 0, 30, 300);
   SyntheticMouse::drag(pad, {15, 150}, {{5000, -5000}});
   ASSERT_EQ(reported.size(), 1u);
   EXPECT_EQ(reported[0], juce::Point<float>(0.0f, 1.0f));
   // Here the pad is smaller than the puck, so the travel is -10 on both axes, which also counts
   // as the centre.
   EXPECT_EQ(PannerView::ratioForBullsEyeTopLeft({0, 0}, {20, 20}, {30, 30}), juce::Point<float>(0.0f, 0.0f));
}

} // namespace
