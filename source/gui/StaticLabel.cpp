#include "gui/StaticLabel.h"

#include "gui/CustomLookAndFeel.h"

void StaticLabel::setText(const juce::String& newText)
{
   text = newText;
   repaint();
}

void StaticLabel::paint(juce::Graphics& g)
{
   // The editor's typeface at its one text size; the font property is kept for callers but not drawn.
   g.setFont(CustomLookAndFeel::getDefaultFont(17.0f));
   g.setColour(properties.colour);
   g.drawFittedText(text, getLocalBounds(), properties.justification, 1);
}
