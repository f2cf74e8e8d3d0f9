// What the editor's control pane shows of the followed channel, to compare one pane with another.
#pragma once

#include <ostream>

#include "gui/ControlPaneView.h"

struct ShownChannel
{
   bool puckVisible = false;
   juce::Point<float> puck;
   bool crossfadeEnabled = false;
   double crossfade = 0.0, spread = 0.0, rate = 0.0; // spread in percent
   bool transportVisible = false;
   juce::String mapA;

   static ShownChannel of(ControlPaneView& pane);
   bool operator==(const ShownChannel&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ShownChannel& shown);
