// The editor's constants: its size, the corner radius and title height of its panes, and the palette.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Constants
{
struct Gui
{
   struct Colours
   {
      juce::Colour white{255, 255, 255};
      juce::Colour black{0, 0, 0};
      juce::Colour text{153, 161, 176};
      juce::Colour textDisabled{64, 67, 73};
      juce::Colour pageBackground{34, 39, 49};
      juce::Colour paneBackground{0, 0, 0};
      juce::Colour surface{50, 59, 74};
      juce::Colour surfaceRaised{67, 79, 100};
      juce::Colour surfacePressed{84, 100, 125};
      juce::Colour selectorBackground{153, 161, 176};
      juce::Colour pannerBackground{34, 39, 49};
      juce::Colour pannerBorder{112, 113, 114};
      juce::Colour pannerField{46, 63, 90};
      juce::Colour pannerGrid{58, 64, 76};
      juce::Colour bullsEyeLight{199, 201, 204};
      juce::Colour bullsEyeDark{117, 119, 126};
      juce::Colour transportText{255, 255, 255};
      juce::Colour tesseraA{89, 132, 214};
      juce::Colour tesseraB{206, 141, 36};
      juce::Colour thumbRing{200, 200, 200};
      juce::Colour highlight{254, 237, 58};
      juce::Colour sliderTrack{187, 192, 202};
      juce::Colour sliderBackground{34, 39, 50};
   };

   float cornerSize = 10.0f;
   int titleHeight = 22;
   int editorWidth = 800;
   int editorHeight = 512;
   Colours colours;
};

/** The one process-wide instance, made on first use. */
const Gui& gui();
} // namespace Constants
