// The common frame of the value sliders: a title and a readout above a horizontal slider on a rounded surface.
// User changes are reported in the view's own unit; values set from outside are shown without being reported.
#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

class ValueSliderView : public juce::Component
{
public:
   std::function<void(float)> onValueChanged;
   std::function<void(bool)> onDragStateChanged;

   juce::Slider& getSlider() { return *slider; }
   const juce::Slider& getSlider() const { return *slider; }

   const juce::String& getTitle() const { return title; }
   /** The text shown at the top right, formatted from the slider's current value. */
   virtual juce::String getReadoutText() const = 0;

   void paint(juce::Graphics& g) override;
   void resized() override;

protected:
   ValueSliderView(juce::String title, std::unique_ptr<juce::Slider> slider);

   /** The slider's current value in the view's unit. */
   virtual float getReportedValue() const = 0;

   /** Moves the slider without telling anyone, then repaints the readout. */
   void setSliderValueQuietly(double value);

private:
   juce::String title;
   std::unique_ptr<juce::Slider> slider;
};
