/*
 * Snaps and draws from one list, snapPoints, so the value a drag jumps to is also the one marked
 * by a tick and a label. The base slider asks snapValue() about attempted values; paint() lets the
 * base slider draw first and puts the marks on top. getTrackArea() divides the height between
 * track and labels, and the base class's position of a value places its mark across the width.
 */
#include "gui/SnappingSlider.h"

#include <algorithm>
#include <cmath>

#include "gui/Constants.h"
#include "gui/CustomLookAndFeel.h"

SnappingSlider::SnappingSlider(juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBoxPosition)
    : juce::Slider(style, textBoxPosition)
{
   // The skew is symmetric about the middle: halfway from the middle to an end, the value has
   // covered only a quarter (0.5 squared) of that half's range.
   setSkewFactor(0.5, true);
   // A double click, or a single click with Alt held, returns the slider to 0.
   setDoubleClickReturnValue(true, 0.0, juce::ModifierKeys::altModifier);
   getProperties().set(CustomLookAndFeel::IDs().centerSlider, true);
   getProperties().set(CustomLookAndFeel::IDs().spaceBelowTrack, labelStripHeight);
}

double SnappingSlider::snapValue(double attemptedValue, juce::Slider::DragMode dragMode)
{
   // Values that do not come from a drag pass unchanged, so a value within a tolerance can still
   // be set exactly.
   if (dragMode == juce::Slider::notDragging) return attemptedValue;
   // Both ends of the tolerance count: for a point at 0 with tolerance 0.5, an attempted 0.5
   // becomes 0 while 0.51 stays.
   for (const SnapPoint& p : snapPoints)
      if (p.value - p.tolerance <= attemptedValue && attemptedValue <= p.value + p.tolerance) return p.value;
   return attemptedValue;
}

juce::Rectangle<int> SnappingSlider::getTrackArea() const
{
   // The cap keeps the track's height at 0, not below, in a slider shorter than the strip.
   return getLocalBounds().withTrimmedBottom(std::min(labelStripHeight, getHeight()));
}

juce::String SnappingSlider::getLabelText(const SnapPoint& point)
{
   return juce::String::formatted("%1.1f", point.value);
}

juce::Rectangle<int> SnappingSlider::getLabelBounds(const SnapPoint& point) const
{
   const juce::Font font = CustomLookAndFeel::getDefaultFont(labelFontHeight);
   const int width = static_cast<int>(std::ceil(font.getStringWidthFloat(getLabelText(point)))) + 2;
   const float px = getPositionOfValue(point.value);
   // In a slider 200 wide, a label 30 wide under a tick at 195 would start at 180 and is moved to
   // 170. A label wider than the slider starts at 0.
   const int x =
       juce::jlimit(0, std::max(getWidth() - width, 0), juce::roundToInt(px - static_cast<float>(width) * 0.5f));
   const juce::Rectangle<int> track = getTrackArea();
   return {x, track.getBottom(), width, getHeight() - track.getHeight()};
}

void SnappingSlider::paint(juce::Graphics& g)
{
   g.setFont(CustomLookAndFeel::getDefaultFont(17.0f));
   juce::Slider::paint(g);

   // Ticks run from just below the track (half of its 6 pixels, and one more) down to the label strip.
   const juce::Rectangle<int> track = getTrackArea();
   const float tickTop = track.toFloat().getCentreY() + 4.0f;
   const float tickLength = static_cast<float>(track.getBottom()) - tickTop;

   g.setColour(Constants::gui().colours.text);
   g.setFont(CustomLookAndFeel::getDefaultFont(labelFontHeight));
   for (const SnapPoint& p : snapPoints)
   {
      // A track 8 pixels high or less leaves no length for a tick; the label is still drawn.
      if (tickLength > 0.0f) g.fillRect(juce::Rectangle<float>(getPositionOfValue(p.value), tickTop, 1.0f, tickLength));
      g.drawText(getLabelText(p), getLabelBounds(p), juce::Justification::centred, false);
   }
}
