// What the two panes of toggle buttons share: the buttons' set-up and the layout of two buttons side by side
// under the pane's title.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TogglePane
{
/** A button that toggles when clicked, in `surface` when off and in map A's colour when on. */
void setUpToggleButton(juce::TextButton& button);

void layOut(const juce::Component& pane, juce::TextButton& left, juce::TextButton& right);
} // namespace TogglePane
