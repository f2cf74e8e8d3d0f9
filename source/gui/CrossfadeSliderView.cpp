/*
 * Lets the mix be changed only while there are two maps to mix: setEnabled() chooses between the
 * given value and a rest position, and getReadoutText() turns the slider's value into two shares.
 */
#include "gui/CrossfadeSliderView.h"

#include "gui/Constants.h"

CrossfadeSliderView::CrossfadeSliderView()
    : ValueSliderView("Crossfade",
                      std::make_unique<juce::Slider>(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox))
{
   getSlider().setRange(-100.0, 100.0, 0.0);
   getSlider().setColour(juce::Slider::thumbColourId, Constants::gui().colours.tesseraA);
}

void CrossfadeSliderView::setValue(float crossfade)
{
   setSliderValueQuietly(crossfade);
}

void CrossfadeSliderView::setEnabled(bool mapAActive, bool mapBActive, double currentValue)
{
   const auto& colours = Constants::gui().colours;
   juce::Slider& slider = getSlider();
   const bool both = mapAActive && mapBActive;
   parked = !both;
   slider.setEnabled(both);
   setSliderValueQuietly(both ? currentValue : (mapBActive ? 100.0 : -100.0));
   const bool any = mapAActive || mapBActive;
   // The track colour fills from the left up to the value, so B's colour covers B's share: at 50,
   // three quarters of the length.
   slider.setColour(juce::Slider::trackColourId, any ? colours.tesseraB : colours.sliderBackground);
   slider.setColour(juce::Slider::backgroundColourId, any ? colours.tesseraA : colours.sliderBackground);
}

juce::String CrossfadeSliderView::getReadoutText() const
{
   const double v = getValue();
   // The shares add up to 100 before rounding: at 50, A has (100 - 50) / 2 = 25 and B (100 + 50) /
   // 2 = 75.
   return juce::String::formatted("A %1.0f %%   B %1.0f %%", (100.0 - v) / 2.0, (100.0 + v) / 2.0);
}
