// The trajectory's playback rate, -10 to 10, on a snapping slider marked at -10, -1, 0, 1 and 10.
#pragma once

#include "gui/SnappingSlider.h"
#include "gui/ValueSliderView.h"

class RateSliderView : public ValueSliderView
{
public:
   RateSliderView();

   void setValue(float rate);
   void setEnabled(bool enabled) { getSlider().setEnabled(enabled); }

   SnappingSlider& getSnappingSlider() { return static_cast<SnappingSlider&>(getSlider()); }

   juce::String getReadoutText() const override;

protected:
   float getReportedValue() const override { return static_cast<float>(getSlider().getValue()); }
};
