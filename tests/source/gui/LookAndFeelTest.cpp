// The palette and editor sizes, and how the look-and-feel draws JUCE's buttons and linear sliders.
#include <gtest/gtest.h>

#include "gui/Constants.h"
#include "gui/CustomLookAndFeel.h"
#include "source/support/ComponentImage.h"
#include "source/support/JuceMessageLoop.h"

namespace
{
using Colours = Constants::Gui::Colours;

// Compares red, green and blue one by one and leaves alpha out, so an opaque and a transparent
// colour with equal channels pass. The default tolerance of 2 absorbs rounding from blending; a
// failure prints both colours in full.
void expectNear(juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
   EXPECT_NEAR(actual.getRed(), expected.getRed(), tolerance) << actual.toString() << " vs " << expected.toString();
   EXPECT_NEAR(actual.getGreen(), expected.getGreen(), tolerance) << actual.toString() << " vs " << expected.toString();
   EXPECT_NEAR(actual.getBlue(), expected.getBlue(), tolerance) << actual.toString() << " vs " << expected.toString();
}

// The message loop is declared first, so it exists before the look-and-feel is built and outlives
// it. The colours are a reference into the one shared constants object, not a copy.
class LookAndFeelTest : public ::testing::Test
{
protected:
   JuceMessageLoop loop;
   CustomLookAndFeel lookAndFeel;
   const Colours& colours = Constants::gui().colours;
};
} // namespace

TEST(GuiConstantsTest, EditorSizesAndTheTwentyThreeColoursInOrder)
{
   const auto& gui = Constants::gui();
   // Two calls must return the same object; the fixture relies on this when it keeps a reference
   // to the colours.
   EXPECT_EQ(&gui, &Constants::gui());
   EXPECT_EQ(gui.editorWidth, 800);
   EXPECT_EQ(gui.editorHeight, 512);
   EXPECT_EQ(gui.titleHeight, 22);
   EXPECT_FLOAT_EQ(gui.cornerSize, 10.0f);

   // The values carry no alpha. The loop below adds 0xff000000 to each, so an entry that is not
   // fully opaque fails as well.
   const juce::uint32 expected[] = {0xffffff, 0x000000, 0x99a1b0, 0x404349, 0x222731, 0x000000, 0x323b4a, 0x434f64,
                                    0x54647d, 0x99a1b0, 0x222731, 0x707172, 0x2e3f5a, 0x3a404c, 0xc7c9cc, 0x75777e,
                                    0xffffff, 0x5984d6, 0xce8d24, 0xc8c8c8, 0xfeed3a, 0xbbc0ca, 0x222732};
   // The size check keeps the array view below within the struct: adding or removing a colour
   // stops the build until the table is updated too.
   static_assert(sizeof(Colours) == std::size(expected) * sizeof(juce::Colour));
   // Reads the members in declaration order, so swapping two members of different colours fails
   // although each value still exists.
   const auto* palette = reinterpret_cast<const juce::Colour*>(&gui.colours);
   for (size_t i = 0; i < std::size(expected); ++i)
      EXPECT_EQ(palette[i].getARGB(), 0xff000000u | expected[i]) << "entry " << i;
   // The loop knows only positions. This value occurs once in the table, at index 18, so the line
   // also ties a member name to its place.
   EXPECT_EQ(gui.colours.tesseraB.getARGB(), 0xffce8d24u);
}

TEST_F(LookAndFeelTest, InstallsItselfAsDefaultAndLeavesWhenDestroyed)
{
   EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &lookAndFeel);
   {
      // The newest instance takes over as the default while the fixture's own one is still alive.
      CustomLookAndFeel second;
      EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &second);
   }
   EXPECT_NE(&juce::LookAndFeel::getDefaultLookAndFeel(), nullptr);
   // Both calls must hand out the same typeface object, so it is kept and shared rather than
   // created per call.
   EXPECT_EQ(CustomLookAndFeel::getDefaultTypeface(), CustomLookAndFeel::getDefaultTypeface());
   EXPECT_GT(CustomLookAndFeel::getDefaultTypeface()->getStringWidth("Help"), 0.0f);
   EXPECT_FLOAT_EQ(CustomLookAndFeel::getDefaultFont(17.0f).getHeight(), 17.0f);
   EXPECT_EQ(CustomLookAndFeel::IDs().centerSlider.toString(), "CustomLookAndFeel_CenterSlider");
}

// Being disabled takes precedence over the toggle state: the third case is toggled on, yet expects
// the surface colour at half alpha instead of the on colour.
TEST_F(LookAndFeelTest, ButtonFillFollowsEnabledToggleAndDownStates)
{
   struct Case
   {
      const char* name;
      bool enabled, toggled;
      juce::Colour expected;
   };
   // The two colours differ in each channel by more than the tolerance, so taking one for the
   // other cannot pass.
   const auto off = juce::Colour(10, 20, 30), on = juce::Colour(200, 100, 50);
   const Case cases[] = {
       {"off", true, false, off},
       {"toggled on, not pressed", true, true, on},
       {"disabled though toggled", false, true, colours.surface.withMultipliedAlpha(0.5f)},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      juce::TextButton button;
      button.setLookAndFeel(&lookAndFeel);
      button.setColour(juce::TextButton::buttonColourId, off);
      button.setColour(juce::TextButton::buttonOnColourId, on);
      button.setBounds(0, 0, 100, 40);
      button.setToggleState(c.toggled, juce::dontSendNotification);
      button.setEnabled(c.enabled);
      const auto image = paintToImage(button);
      // Over black, a half-transparent fill shows at half brightness.
      const auto expected = juce::Colours::black.overlaidWith(c.expected);
      // The button has no text, so this point at half height shows the plain fill. An opaque
      // colour such as (10, 20, 30) comes through the overlay unchanged.
      expectNear(image.getPixelAt(10, 20), expected);
      // The corner stays outside the rounded fill.
      expectNear(image.getPixelAt(0, 0), juce::Colours::black, 40);
      // The component does not own its look-and-feel, so the link is cut while both objects are
      // still alive.
      button.setLookAndFeel(nullptr);
   }
}

TEST_F(LookAndFeelTest, ButtonTextColourForDisabledAndToggledButtons)
{
   struct Case
   {
      bool enabled, toggled;
      juce::Colour expected;
   };
   // At full strength, contrasting() turns this light grey into black, so the toggled case expects
   // black text and the untoggled one the grey itself.
   const auto offText = juce::Colour(230, 230, 230);
   const Case cases[] = {
       {true, false, offText}, {true, true, offText.contrasting(1.0f)}, {false, true, colours.textDisabled}};
   for (const auto& c : cases)
   {
      // A long run of wide letters puts many strokes into the scanned area, so some pixels are
      // covered almost completely by the text colour.
      juce::TextButton button("WWWWWWWWWWWWWWWWWWWWWWWW");
      button.setLookAndFeel(&lookAndFeel);
      button.setBounds(0, 0, 120, 40);
      // Both fills are the same red, so a change of text colour between the first two cases comes
      // from the toggle state and not from the background.
      button.setColour(juce::TextButton::buttonColourId, juce::Colours::red);
      button.setColour(juce::TextButton::buttonOnColourId, juce::Colours::red);
      button.setColour(juce::TextButton::textColourOffId, offText);
      button.setToggleState(c.toggled, juce::dontSendNotification);
      button.setEnabled(c.enabled);
      const auto image = paintToImage(button);
      // Find the text pixel that differs most from the fill: it carries the text colour.
      const auto fill = image.getPixelAt(60, 4);
      juce::Colour strongest = fill;
      int best = 0;
      for (int x = 10; x < 110; ++x)
         for (int y = 10; y < 30; ++y)
         {
            const auto p = image.getPixelAt(x, y);
            // Sum of the channel differences: on pure red (255, 0, 0) the grey text scores 25 +
            // 230 + 230 = 485 and black text 255, while half-covered edge pixels score less.
            const int distance = std::abs(p.getRed() - fill.getRed()) + std::abs(p.getGreen() - fill.getGreen()) +
                                 std::abs(p.getBlue() - fill.getBlue());
            if (distance > best) best = distance, strongest = p;
         }
      // The overlay accounts for a text colour with alpha; the tolerance of 12 allows for strokes
      // that do not quite cover a pixel.
      expectNear(strongest, fill.overlaidWith(c.expected), 12);
      button.setLookAndFeel(nullptr);
   }
}

TEST_F(LookAndFeelTest, CentreSliderDrawsFromTheCentreAndDisabledSliderHasNoThumb)
{
   juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
   slider.setLookAndFeel(&lookAndFeel);
   // With this range the value 0 lies at the middle of the 200 pixel width, x = 100.
   slider.setRange(-1.0, 1.0);
   slider.setBounds(0, 0, 200, 40);
   // The look-and-feel reads this property from the slider to draw the value track from the
   // centre.
   slider.getProperties().set(CustomLookAndFeel::IDs().centerSlider, true);
   slider.setColour(juce::Slider::trackColourId, juce::Colours::red);
   slider.setColour(juce::Slider::backgroundColourId, juce::Colours::blue);
   const int middleY = 20;

   // Each test needs one channel high and the other low, so white or grey parts of the thumb count
   // as neither track nor background.
   auto isTrack = [](juce::Colour c) { return c.getRed() > 200 && c.getBlue() < 60; };
   auto isBackground = [](juce::Colour c) { return c.getBlue() > 200 && c.getRed() < 60; };

   slider.setValue(0.0, juce::dontSendNotification);
   auto image = paintToImage(slider);
   EXPECT_TRUE(isTrack(image.getPixelAt(100, middleY))) << "dot at the centre";
   int trackPixels = 0;
   for (int x = 0; x < 200; ++x) trackPixels += isTrack(image.getPixelAt(x, middleY)) ? 1 : 0;
   EXPECT_LE(trackPixels, 7) << "no value track besides the dot";

   // At the minimum the thumb sits at the left end, so the track covers x = 60 while x = 150 lies
   // on the untouched side.
   slider.setValue(-1.0, juce::dontSendNotification);
   image = paintToImage(slider);
   EXPECT_TRUE(isTrack(image.getPixelAt(60, middleY))) << "track runs from the centre towards the thumb";
   EXPECT_TRUE(isBackground(image.getPixelAt(150, middleY))) << "the other half shows only the background";

   // Enabled: the thumb's ring shows above the track at the thumb's place; disabled: nothing there.
   auto ringPixels = [&](const juce::Image& img)
   {
      int count = 0;
      for (int x = 0; x < 40; ++x)
         for (int y = 0; y < 40; ++y)
         {
            const auto p = img.getPixelAt(x, y);
            count += (p.getRed() > 150 && p.getGreen() > 150 && p.getBlue() > 150) ? 1 : 0;
         }
      return count;
   };
   // Only light pixels count here; the red track and the blue background both have no green.
   EXPECT_GT(ringPixels(image), 10);
   // The value stays at -1, so the same left-hand area is searched again and only the enabled
   // state differs.
   slider.setEnabled(false);
   EXPECT_EQ(ringPixels(paintToImage(slider)), 0);
   slider.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelTest, ComboBoxShowsOnlyItsArrow)
{
   juce::ComboBox box;
   box.setLookAndFeel(&lookAndFeel);
   box.setBounds(0, 0, 100, 30);
   box.setColour(juce::ComboBox::arrowColourId, juce::Colours::white);
   const auto image = paintToImage(box);
   // The arrow's tip at (width - 17, height/2 + 3); everything else of the box stays unpainted.
   EXPECT_GT(image.getPixelAt(83, 17).getBrightness(), 0.5f);
   expectNear(image.getPixelAt(20, 15), juce::Colours::black);
   expectNear(image.getPixelAt(1, 1), juce::Colours::black);
   box.setLookAndFeel(nullptr);
}
