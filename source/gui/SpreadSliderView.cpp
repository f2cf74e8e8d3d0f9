/*
 * Converts between slider positions and percents. The slider holds only positions: setValue()
 * converts a percent on the way in, and the readout converts back on the way out.
 */
#include "gui/SpreadSliderView.h"

#include <cmath>

namespace
{
constexpr double log10Of101 = 2.0043213737826426;
}

SpreadSliderView::SpreadSliderView()
    : ValueSliderView("Spread", std::make_unique<juce::Slider>(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox))
{
   getSlider().setRange(0.0, 1.0, 0.00001);
}

double SpreadSliderView::percentForPosition(double position)
{
   // Position 0 gives 0 percent, 0.5 about 9 (the square root of 101, less 1) and 1 gives 100.
   return std::pow(10.0, position * log10Of101) - 1.0;
}

double SpreadSliderView::positionForPercent(float percent)
{
   // No logarithm at -1 or below (nor for NaN): such a spread shows as none.
   if (!(percent > -1.0f)) return 0.0;
   return static_cast<double>(std::log10(percent + 1.0f)) / log10Of101;
}

void SpreadSliderView::setValue(float percent)
{
   setSliderValueQuietly(positionForPercent(percent));
}

juce::String SpreadSliderView::getReadoutText() const
{
   return juce::String::formatted("%1.1f %%", percentForPosition(getSlider().getValue()));
}
