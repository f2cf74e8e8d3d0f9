// The names of the channel's map A and map B, side by side in the maps' colours.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TesseraSelectionView : public juce::Component
{
public:
   void setTesseraName(bool isMapA, const juce::String& name);
   const juce::String& getTesseraName(bool isMapA) const { return isMapA ? nameA : nameB; }

   void paint(juce::Graphics& g) override;
   void resized() override {}

private:
   juce::String nameA;
   juce::String nameB;
};
