// The spread in percent on a logarithmic slider: the slider's position p (0 to 1) stands for 101^p - 1 percent,
// so small spreads take most of its length.
#pragma once

#include "gui/ValueSliderView.h"

class SpreadSliderView : public ValueSliderView
{
public:
   SpreadSliderView();

   /** Shows the percent; nothing is reported. */
   void setValue(float percent);
   void setEnabled(bool enabled) { getSlider().setEnabled(enabled); }

   /** The percent a slider position stands for, and the position of a percent (0 for -1 or less). */
   static double percentForPosition(double position);
   static double positionForPercent(float percent);

   juce::String getReadoutText() const override;

protected:
   float getReportedValue() const override { return static_cast<float>(percentForPosition(getSlider().getValue())); }
};
