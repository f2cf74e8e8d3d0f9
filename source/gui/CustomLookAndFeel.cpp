/*
 * Makes itself the default on construction, so that JUCE widgets without a look-and-feel of their
 * own are painted by the overrides here. The typeface passes from a singleton through
 * getDefaultTypeface() to getDefaultFont(), which the button text and labels use. A linear slider
 * takes two steps: getSliderLayout() settles its bounds, then drawLinearSlider() paints inside
 * them. Both steps read optional component properties, whose names must come from IDs() on the
 * setting side too.
 */
#include "gui/CustomLookAndFeel.h"

#include <algorithm>

#include "BinaryData.h"
#include "gui/Constants.h"

CustomLookAndFeel::CustomLookAndFeel()
{
   const auto& colours = Constants::gui().colours;
   // Fonts that name no typeface, such as the one from getTextButtonFont(), resolve to the
   // embedded one through this.
   setDefaultSansSerifTypeface(getDefaultTypeface());
   juce::LookAndFeel::setDefaultLookAndFeel(this);

   // These are defaults only: a colour set on a widget itself is found first, as with the track of
   // CrossfadeSliderView.
   setColour(juce::ResizableWindow::backgroundColourId, juce::Colours::white);
   setColour(juce::PopupMenu::backgroundColourId, colours.surface);
   setColour(juce::Slider::trackColourId, colours.sliderTrack);
   setColour(juce::Slider::backgroundColourId, colours.sliderBackground);
   setColour(juce::Slider::thumbColourId, colours.sliderBackground);
   setColour(juce::TextButton::textColourOffId, colours.text);
   setColour(juce::TextButton::textColourOnId, colours.black);
}

CustomLookAndFeel::~CustomLookAndFeel()
{
   // JUCE keeps a plain pointer to the default look-and-feel: never leave it pointing at a destroyed one.
   if (&juce::LookAndFeel::getDefaultLookAndFeel() == this) juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

namespace
{
// Holds the embedded typeface for as long as JUCE is up: JUCE deletes it at its shutdown, before its leak checks,
// and the next use after a restart of JUCE (as between test cases) makes it again.
class EmbeddedTypeface : public juce::DeletedAtShutdown
{
public:
   EmbeddedTypeface()
       : typeface(juce::Typeface::createSystemTypefaceFor(BinaryData::DejaVuSans_ttf, BinaryData::DejaVuSans_ttfSize))
   {
   }
   // Without this the singleton's pointer would outlive the object, and getInstance() would return
   // a deleted one.
   ~EmbeddedTypeface() override { clearSingletonInstance(); }

   const juce::Typeface::Ptr typeface;

   // The false allows a new instance after deletion; with true, getInstance() would then return
   // null and getDefaultTypeface() would dereference it.
   JUCE_DECLARE_SINGLETON(EmbeddedTypeface, false)
};

JUCE_IMPLEMENT_SINGLETON(EmbeddedTypeface)
} // namespace

juce::Typeface::Ptr CustomLookAndFeel::getDefaultTypeface()
{
   return EmbeddedTypeface::getInstance()->typeface;
}

juce::Font CustomLookAndFeel::getDefaultFont(float height)
{
   return juce::Font(getDefaultTypeface()).withHeight(height);
}

const CustomLookAndFeel::Identifiers& CustomLookAndFeel::IDs()
{
   static const Identifiers ids;
   return ids;
}

void CustomLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                             bool down)
{
   const bool on = down || (button.getToggleState() && button.isEnabled());
   auto fill = button.findColour(on ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
   // Being disabled overrides both the pressed and the toggled colour.
   if (!button.isEnabled()) fill = Constants::gui().colours.surface.withAlpha(0.5f);
   g.setColour(fill);
   g.fillRoundedRectangle(button.getLocalBounds().toFloat(), Constants::gui().cornerSize);
}

juce::Font CustomLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
   return juce::Font(14.0f);
}

void CustomLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
   auto colour = button.findColour(juce::TextButton::textColourOffId);
   // Full contrast makes the text of a toggled button black if its colour is light and white if it
   // is dark. The disabled colour is tested last and so wins.
   if (button.getToggleState()) colour = colour.contrasting(1.0f);
   if (!button.isEnabled()) colour = Constants::gui().colours.textDisabled;
   g.setFont(getDefaultFont(17.0f));
   g.setColour(colour);
   g.drawFittedText(button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1);
}

// Empty, so that the base class's tick box and text are not drawn.
void CustomLookAndFeel::drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool, bool) {}

void CustomLookAndFeel::fillTextEditorBackground(juce::Graphics&, int, int, juce::TextEditor&) {}

void CustomLookAndFeel::drawTextEditorOutline(juce::Graphics&, int, int, juce::TextEditor&) {}

void CustomLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                     juce::ComboBox& box)
{
   const int middle = height / 2;
   juce::Path arrow;
   // The arrow hangs from the right edge and the middle: a box of 100 by 30 gets the points (77,
   // 13), (83, 18) and (89, 13).
   arrow.startNewSubPath(float(width - 23), float(middle - 2));
   arrow.lineTo(float(width - 17), float(middle + 3));
   arrow.lineTo(float(width - 11), float(middle - 2));
   g.setColour(box.findColour(juce::ComboBox::arrowColourId).withAlpha(box.isEnabled() ? 0.9f : 0.2f));
   g.strokePath(arrow, juce::PathStrokeType(2.0f));
}

juce::Font CustomLookAndFeel::getLabelFont(juce::Label&)
{
   // The label's own font is not consulted, so Label::setFont() does not change what is drawn.
   return getDefaultFont(17.0f);
}

juce::Slider::SliderLayout CustomLookAndFeel::getSliderLayout(juce::Slider& slider)
{
   juce::Slider::SliderLayout layout = LookAndFeel_V4::getSliderLayout(slider);
   // A slider without the property reads 0 here and keeps the base layout. With bounds 50 high and
   // a space of 20, 30 remain, and drawLinearSlider() centres the track at 15 below the top
   // instead of 25.
   const int space = slider.getProperties()[IDs().spaceBelowTrack];
   if (space > 0 && slider.isHorizontal() && !slider.isBar())
      layout.sliderBounds.removeFromBottom(std::min(space, layout.sliderBounds.getHeight()));
   return layout;
}

void CustomLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
   if (slider.isBar())
   {
      LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
      return;
   }

   const bool horizontal = slider.isHorizontal();
   const bool twoValues = style == juce::Slider::TwoValueVertical || style == juce::Slider::TwoValueHorizontal;
   const bool threeValues = style == juce::Slider::ThreeValueVertical || style == juce::Slider::ThreeValueHorizontal;
   const float fx = float(x), fy = float(y), fw = float(width), fh = float(height);
   // A quarter of the slider's thickness, at most 6: a height of 16 gives 4, and from 24 on it
   // stays 6.
   const float trackWidth = juce::jmin(6.0f, horizontal ? fh * 0.25f : fw * 0.25f);
   const juce::PathStrokeType trackStroke(trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

   // A vertical slider starts at the bottom, since its values grow upwards.
   const juce::Point<float> start(horizontal ? fx : fx + fw * 0.5f, horizontal ? fy + fh * 0.5f : fy + fh);
   const juce::Point<float> end(horizontal ? fx + fw : start.x, horizontal ? start.y : fy);
   juce::Path background;
   background.startNewSubPath(start);
   background.lineTo(end);
   g.setColour(slider.findColour(juce::Slider::backgroundColourId));
   g.strokePath(background, trackStroke);

   auto along = [&](float position)
   { return horizontal ? juce::Point<float>(position, fy + fh * 0.5f) : juce::Point<float>(fx + fw * 0.5f, position); };
   juce::Point<float> from, to, thumb;
   // Two values fill the track from minimum to maximum. With three, the thumb sits on the middle
   // value and valueEnd below stops the fill there: positions 20, 50 and 80 fill 20 to 50.
   if (twoValues || threeValues)
   {
      from = along(minSliderPos);
      to = along(maxSliderPos);
      thumb = threeValues ? along(sliderPos) : to;
   }
   else
   {
      from = start;
      to = thumb = along(sliderPos);
   }
   // Replaces the start chosen above: on a track from 0 to 200, a position of 150 fills 100 to
   // 150, and 50 fills 50 to 100.
   if (slider.getProperties().contains(IDs().centerSlider)) from = {fx + fw * 0.5f, fy + fh * 0.5f};

   const auto trackColour = slider.findColour(juce::Slider::trackColourId);
   const auto valueEnd = threeValues ? thumb : to;
   g.setColour(trackColour);
   // A line of no length would leave nothing to see, as on a centred slider at its middle, so a
   // dot marks the value.
   if (from == valueEnd) g.fillEllipse(juce::Rectangle<float>(trackWidth, trackWidth).withCentre(from));
   juce::Path value;
   value.startNewSubPath(from);
   value.lineTo(valueEnd);
   g.strokePath(value, trackStroke);

   // A disabled slider shows its track without a thumb, as the crossfade does while parked.
   if (!twoValues && slider.isEnabled())
   {
      // The ring lies inside the disc, so nothing of the thumb reaches beyond its diameter.
      constexpr float ring = 1.8f;
      const auto disc = juce::Rectangle<float>(thumbDiameter, thumbDiameter).withCentre(thumb);
      g.setColour(juce::Colours::black.withAlpha(0.15f));
      g.fillEllipse(disc);
      g.setColour(Constants::gui().colours.thumbRing);
      g.drawEllipse(disc.reduced(ring * 0.5f), ring);
   }

   if (twoValues || threeValues)
   {
      const float side = juce::jmin(trackWidth, (horizontal ? fh : fw) * 0.4f);
      const auto pointerColour = slider.findColour(juce::Slider::thumbColourId);
      // The last argument of drawPointer() counts quarter turns from pointing up. The minimum's
      // pointer lies above the track pointing down and the maximum's below it pointing up, so both
      // can be told apart when the values meet. At a height of 40 they span 8 to 20 and 20 to 32.
      // Upright sliders use left and right likewise.
      if (horizontal)
      {
         drawPointer(g, minSliderPos - side, juce::jmax(0.0f, fy + fh * 0.5f - trackWidth * 2.0f), trackWidth * 2.0f,
                     pointerColour, 2);
         drawPointer(g, maxSliderPos - trackWidth, juce::jmin(fy + fh - trackWidth * 2.0f, fy + fh * 0.5f),
                     trackWidth * 2.0f, pointerColour, 4);
      }
      else
      {
         drawPointer(g, juce::jmax(0.0f, fx + fw * 0.5f - trackWidth * 2.0f), minSliderPos - trackWidth,
                     trackWidth * 2.0f, pointerColour, 1);
         drawPointer(g, juce::jmin(fx + fw - trackWidth * 2.0f, fx + fw * 0.5f), maxSliderPos - side, trackWidth * 2.0f,
                     pointerColour, 3);
      }
   }
}
