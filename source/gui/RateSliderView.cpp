/*
 * Sets up a slider for rates from -10 to 10 in steps of 0.001 and formats its value for the
 * readout.
 */
#include "gui/RateSliderView.h"

RateSliderView::RateSliderView()
    : ValueSliderView("Rate", std::make_unique<SnappingSlider>(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox))
{
   // The cast behind this call is unchecked, so the slider handed to the base class above must be
   // a SnappingSlider.
   SnappingSlider& slider = getSnappingSlider();
   slider.setRange(-10.0, 10.0, 0.001);
   for (const SnappingSlider::SnapPoint point :
        {SnappingSlider::SnapPoint{-10.0, 0.0}, SnappingSlider::SnapPoint{-1.0, 0.2},
         SnappingSlider::SnapPoint{0.0, 0.005}, SnappingSlider::SnapPoint{1.0, 0.2},
         SnappingSlider::SnapPoint{10.0, 0.0}})
      slider.snapPoints.add(point);
   // A stray double-click must not stop a trajectory by resetting its rate.
   slider.setDoubleClickReturnValue(false, 1.0, juce::ModifierKeys::altModifier);
}

void RateSliderView::setValue(float rate)
{
   setSliderValueQuietly(rate);
}

juce::String RateSliderView::getReadoutText() const
{
   // Two decimals are coarser than the slider's step: 0.126 reads as 0.13 x.
   return juce::String::formatted("%1.2f x", getSlider().getValue());
}
