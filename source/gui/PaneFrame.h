// The look shared by the small panes of the single-channel page: a black rounded field with its title at the top
// left.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace PaneFrame
{
void paint(juce::Graphics& g, const juce::Component& pane, const juce::String& title);
}
