// A slider that draws its value track from the middle, gives the middle of its range more length and, while the
// user drags or clicks, snaps to marked values; each mark is drawn as a tick down from the track to its value,
// labelled in a strip below the thumb's reach, so the thumb never hides a label.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SnappingSlider : public juce::Slider
{
public:
   struct SnapPoint
   {
      double value;
      double tolerance;
   };

   SnappingSlider(juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBoxPosition);

   /** Tried in order; the first whose tolerance holds the value wins. */
   juce::Array<SnapPoint> snapPoints;

   /** The strip below the track that holds the labels, and their font size. */
   static constexpr int labelStripHeight = 15;
   static constexpr float labelFontHeight = 14.0f;

   double snapValue(double attemptedValue, juce::Slider::DragMode dragMode) override;
   void paint(juce::Graphics& g) override;

   /** The track and thumb's area: the local bounds above the label strip. */
   juce::Rectangle<int> getTrackArea() const;
   /** Where the label of the snap point is drawn: centred under its tick, kept inside the slider. */
   juce::Rectangle<int> getLabelBounds(const SnapPoint& point) const;
   static juce::String getLabelText(const SnapPoint& point);
};
