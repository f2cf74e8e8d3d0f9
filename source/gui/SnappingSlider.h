// A slider that draws its value track from the middle, gives the middle of its range more length and, while the
// user drags or clicks, snaps to marked values; each mark is drawn as a tick with its value below.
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

   double snapValue(double attemptedValue, juce::Slider::DragMode dragMode) override;
   void paint(juce::Graphics& g) override;
};
