// Mouse events made by hand, so tests can press, drag and release on components that are never shown on screen.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace SyntheticMouse
{
/** An event at a point of the component, for a press that began at another point of it. */
juce::MouseEvent event(juce::Component& component, juce::Point<float> position, juce::Point<float> pressPosition,
                       int clicks = 1, juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier);

/** Presses at the point, moves through the others and releases at the last one, calling the component's own
 *  handlers as the framework would. */
void drag(juce::Component& component, juce::Point<float> from, std::initializer_list<juce::Point<float>> through);
} // namespace SyntheticMouse
