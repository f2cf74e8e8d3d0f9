// The crossfade between map A (-100) and map B (100), with the share of each map as its readout. It is usable only
// while both maps are known; otherwise it rests on the end of the map that is.
#pragma once

#include "gui/ValueSliderView.h"

class CrossfadeSliderView : public ValueSliderView
{
public:
   CrossfadeSliderView();

   void setValue(float crossfade);
   double getValue() const { return getSlider().getValue(); }

   /** Enabled at the current value with both maps, parked at 100 with only map B, at -100 without map B. */
   void setEnabled(bool mapAActive, bool mapBActive, double currentValue);
   /** Whether the last enablement parked the slider (not both maps known). */
   bool isParked() const { return parked; }

   juce::String getReadoutText() const override;

protected:
   float getReportedValue() const override { return static_cast<float>(getValue()); }

private:
   bool parked = false;
};
