// The small widgets: their layouts, the text box's commit and clear actions, and what the buttons paint.
#include <gtest/gtest.h>

#include "gui/ButtonPaneView.h"
#include "gui/CustomLookAndFeel.h"
#include "gui/CustomTextButton.h"
#include "gui/IconButton.h"
#include "gui/ImagePaneView.h"
#include "gui/TextBox.h"
#include "source/support/ComponentImage.h"
#include "source/support/JuceMessageLoop.h"

namespace
{
// Returns the smallest rectangle around all matching pixels, or an empty one if none match. The
// first match starts the rectangle, as the empty start value must not pull the union towards (0,
// 0).
juce::Rectangle<int> boundsOf(const juce::Image& image, std::function<bool(juce::Colour)> matches)
{
   juce::Rectangle<int> found;
   for (int y = 0; y < image.getHeight(); ++y)
      for (int x = 0; x < image.getWidth(); ++x)
         if (matches(image.getPixelAt(x, y)))
            found = found.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : found.getUnion({x, y, 1, 1});
   return found;
}

class WidgetsTest : public ::testing::Test
{
protected:
   JuceMessageLoop loop;
   CustomLookAndFeel lookAndFeel;
};
} // namespace

TEST_F(WidgetsTest, TextBoxLayoutPutsASquareCrossAtTheRightAndTheLabelOverTheEntry)
{
   struct Case
   {
      juce::Rectangle<int> box, cross, entry;
   };
   // In 300 by 60, margins of 8 leave 284 by 44. The cross takes a square of 44 at 292 - 44 = 248,
   // and after a gap of 8 the entry covers 8 to 240. In 40 by 100 the square would be 84 wide but
   // only 24 are there, so the entry gets none. In 10 by 10 the margins use up everything.
   const Case cases[] = {
       {{0, 0, 300, 60}, {248, 8, 44, 44}, {8, 8, 232, 44}},
       {{0, 0, 40, 100}, {8, 8, 24, 84}, {8, 8, 0, 84}},
       {{0, 0, 10, 10}, {8, 8, 0, 0}, {8, 8, 0, 0}},
   };
   for (const auto& c : cases)
   {
      TextBox box("Address:");
      box.setBounds(c.box);
      EXPECT_EQ(box.clearButton.getBounds(), c.cross) << c.box.toString();
      EXPECT_EQ(box.editor.getBounds(), c.entry) << c.box.toString();
      EXPECT_EQ(box.label.getBounds(), c.entry) << c.box.toString();
   }
}

TEST_F(WidgetsTest, TextBoxReturnCommitsTheTextAndTheCrossClearsCommitsEmptyAndCancels)
{
   TextBox box("Address:");
   box.setBounds(0, 0, 300, 60);
   EXPECT_EQ(box.label.getText(), "Address:");
   EXPECT_EQ(box.editor.getJustificationType().getFlags(), juce::Justification::right);

   // Without actions Return and the cross do nothing more than their own work.
   box.editor.setText("10.0.0.1", false);
   // The editor answers Return through a posted message, so the loop has to run before the test
   // can tell that nothing changed.
   box.editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
   loop.pump();
   EXPECT_EQ(box.editor.getText(), "10.0.0.1");

   std::vector<juce::String> events;
   box.onCommit = [&](const juce::String& text) { events.push_back("commit:" + text); };
   box.onCancel = [&] { events.push_back("cancel"); };
   box.editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
   ASSERT_TRUE(loop.pumpUntil([&] { return !events.empty(); }));
   EXPECT_EQ(events, std::vector<juce::String>{"commit:10.0.0.1"});

   events.clear();
   box.clearButton.triggerClick();
   // The cross causes two events, so waiting for the first alone could end too early. The order is
   // part of the check: the text is cleared first, then the empty text is committed, then the
   // cancel follows.
   ASSERT_TRUE(loop.pumpUntil([&] { return events.size() >= 2; }));
   EXPECT_EQ(box.editor.getText(), "");
   EXPECT_EQ(events, (std::vector<juce::String>{"commit:", "cancel"}));
}

TEST_F(WidgetsTest, TextBoxHidesItsLabelWhileTextIsEnteredOnlyWhenAsked)
{
   TextBox box("Address:");
   box.setBounds(0, 0, 300, 60);
   box.editor.setText("x", true);
   loop.pump();
   // The option is off by default, so entered text leaves the label visible.
   EXPECT_TRUE(box.label.isVisible());

   box.hideLabelWhenNotEmpty = true;
   // The text is changed again after setting the option, because the label is updated on a text
   // change. That notice arrives through the message loop, hence the waiting.
   box.editor.setText("xy", true);
   ASSERT_TRUE(loop.pumpUntil([&] { return !box.label.isVisible(); }));
   box.editor.setText("", true);
   EXPECT_TRUE(loop.pumpUntil([&] { return box.label.isVisible(); }));
}

TEST_F(WidgetsTest, IconButtonDrawsItsGlyphInsetByThreeTenthsOfTheWidth)
{
   IconButton button;
   EXPECT_EQ(button.getName(), "TransportButton");
   button.setBounds(0, 0, 50, 50);
   button.backgroundColour = juce::Colours::red;
   button.iconColour = juce::Colours::white;
   // White and red differ only in green and blue, so green separates the glyph from the disc. The
   // threshold of 128 assigns blended edge pixels to the nearer colour.
   auto isGlyph = [](juce::Colour c) { return c.getGreen() > 128; };
   auto isDisc = [](juce::Colour c) { return c.getRed() > 128 && c.getGreen() < 128; };

   struct Case
   {
      int icon;
      juce::Rectangle<int> glyph; // empty: no glyph at all
   };
   // Three tenths of 50 is 15 on each side, which leaves a square of 20 at (15, 15) for the glyph.
   const Case cases[] = {
       {IconButton::pause, {15, 15, 18, 20}},       // 18 of 20 wide, centred in (15, 15, 20, 20)
       {IconButton::skipToStart, {15, 15, 20, 20}}, // fills the square
       {IconButton::play, {16, 15, 20, 20}},        // moved one pixel right
       {7, {}},
   };
   for (const auto& c : cases)
   {
      button.icon = static_cast<IconButton::Icon>(c.icon);
      const auto image = paintToImage(button);
      const auto glyph = boundsOf(image, isGlyph);
      // One pixel of difference is allowed on each side for smoothed edges. For the case without a
      // glyph both rectangles are empty and all their edges are 0.
      EXPECT_LE(std::abs(glyph.getX() - c.glyph.getX()), 1) << c.icon << ": " << glyph.toString();
      EXPECT_LE(std::abs(glyph.getRight() - c.glyph.getRight()), 1) << c.icon << ": " << glyph.toString();
      EXPECT_LE(std::abs(glyph.getY() - c.glyph.getY()), 1) << c.icon << ": " << glyph.toString();
      EXPECT_LE(std::abs(glyph.getBottom() - c.glyph.getBottom()), 1) << c.icon << ": " << glyph.toString();
      // The disc must reach all four edges of the button whichever icon is set, also when there is
      // no glyph.
      EXPECT_EQ(boundsOf(image, isDisc), juce::Rectangle<int>(0, 0, 50, 50)) << c.icon;
   }
   EXPECT_FALSE(IconButton::glyph(IconButton::cross).isEmpty());
}

TEST_F(WidgetsTest, CustomTextButtonRoundsOnlyTheCornersAskedForAndPaintsItsOwnColours)
{
   CustomTextButton button;
   button.setBounds(0, 0, 100, 40);
   // This is a copy, so the changed colours take effect only through setProperties(); the other
   // properties keep their values.
   auto properties = button.getButtonProperties();
   properties.backgroundColour = juce::Colours::red;
   properties.backgroundDownColour = juce::Colours::blue;
   button.setProperties(properties);
   // The last two flags are the bottom corners. A rounded corner leaves its outermost pixels
   // unpainted, so the black behind the button shows at (1, 38) and (98, 38).
   button.setRoundedCorners({false, false, true, true});
   auto image = paintToImage(button);
   EXPECT_EQ(image.getPixelAt(1, 1), juce::Colours::red);
   EXPECT_EQ(image.getPixelAt(98, 1), juce::Colours::red);
   EXPECT_EQ(image.getPixelAt(1, 38), juce::Colours::black);
   EXPECT_EQ(image.getPixelAt(98, 38), juce::Colours::black);

   // The first flag is the top left corner. The call replaces the earlier choice, so the bottom
   // corners must be square and red again.
   button.setRoundedCorners({true, false, false, false});
   image = paintToImage(button);
   EXPECT_EQ(image.getPixelAt(1, 1), juce::Colours::black);
   EXPECT_EQ(image.getPixelAt(98, 1), juce::Colours::red);
   EXPECT_EQ(image.getPixelAt(98, 38), juce::Colours::red);
   EXPECT_EQ(image.getPixelAt(1, 38), juce::Colours::red);

   button.setState(juce::Button::buttonDown);
   // Sampled in the middle of the top edge, away from the rounded corner and from the text area.
   EXPECT_EQ(paintToImage(button).getPixelAt(50, 2), juce::Colours::blue);
}

TEST_F(WidgetsTest, PaneLayouts)
{
   ImagePaneView imagePane;
   // The margin is a share of the size and applies to both sides: 0.2 of 100 takes 20 left and
   // right and leaves 60.
   imagePane.setProportionalMargin({0.2f, 0.0f});
   imagePane.setBounds(0, 0, 100, 50);
   EXPECT_EQ(imagePane.image.getBounds(), juce::Rectangle<int>(20, 0, 60, 50));
   bool clicksSelf = true, clicksChildren = true;
   // Fills both flags by reference. The image must not take clicks itself, so that they reach the
   // pane below it.
   imagePane.image.getInterceptsMouseClicks(clicksSelf, clicksChildren);
   EXPECT_FALSE(clicksSelf);

   ButtonPaneView buttonPane("Question?", "Help");
   buttonPane.setBounds(0, 0, 200, 150);
   EXPECT_EQ(buttonPane.label.getBounds(), juce::Rectangle<int>(0, 0, 200, 71));
   // The button keeps 20 free at the left, at the right and below: 200 - 40 = 160, and 90 + 40 =
   // 130 of 150.
   EXPECT_EQ(buttonPane.button.getBounds(), juce::Rectangle<int>(20, 90, 160, 40));
   EXPECT_EQ(buttonPane.button.getButtonText(), "Help");
   int clicks = 0;
   // The callback is set on the pane but the click goes to its inner button, so this checks that
   // the pane passes the click on.
   buttonPane.onClick = [&] { ++clicks; };
   buttonPane.button.triggerClick();
   EXPECT_TRUE(loop.pumpUntil([&] { return clicks == 1; }));
}
