// Paints a component, children included, into an image the test can read pixels from.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The component's whole look over a plain background, at its own size. */
inline juce::Image paintToImage(juce::Component& component, juce::Colour background = juce::Colours::black)
{
   juce::Image image(juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
   juce::Graphics g(image);
   g.fillAll(background);
   component.paintEntireComponent(g, false);
   return image;
}
