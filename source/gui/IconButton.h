// A round button showing one of the editor's glyphs: play, skip to start, pause or a cross.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/Constants.h"

class IconButton : public juce::Button
{
public:
   enum Icon : int
   {
      play = 0,
      skipToStart = 1,
      pause = 2,
      cross = 3
   };

   IconButton();

   /** The glyph in a 20 x 20 square, y down; empty for a value that names no glyph. */
   static juce::Path glyph(Icon icon);

   void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

   // Set directly by the owner, who repaints afterwards.
   Icon icon = skipToStart;
   juce::Colour backgroundColour = Constants::gui().colours.pageBackground;
   juce::Colour iconColour = Constants::gui().colours.white;
};
