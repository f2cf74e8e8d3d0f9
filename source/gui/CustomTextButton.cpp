/*
 * Paints the button from its stored Properties rather than through the look-and-feel's button
 * methods.
 */
#include "gui/CustomTextButton.h"

#include "gui/CustomLookAndFeel.h"

void CustomTextButton::setText(const juce::String& text)
{
   setButtonText(text);
   repaint();
}

void CustomTextButton::setRoundedCorners(const Properties::RoundedCorners& corners)
{
   properties.roundedCorners = corners;
   repaint();
}

void CustomTextButton::paintButton(juce::Graphics& g, bool, bool down)
{
   g.setFont(CustomLookAndFeel::getDefaultFont(17.0f));

   const auto clip = g.getClipBounds().toFloat();
   const auto& corners = properties.roundedCorners;
   juce::Path shape;
   // JUCE takes the bottom left corner before the bottom right, unlike the field order of
   // RoundedCorners.
   shape.addRoundedRectangle(clip.getX(), clip.getY(), clip.getWidth(), clip.getHeight(), 10.0f, 10.0f, corners.topLeft,
                             corners.topRight, corners.bottomLeft, corners.bottomRight);
   // Has to precede the fill: fillAll() covers the whole clip region and gets its rounded outline
   // only from this.
   g.reduceClipRegion(shape);

   g.fillAll(down ? properties.backgroundDownColour : properties.backgroundColour);
   g.setColour(properties.textColour);
   g.drawFittedText(getButtonText(), getLocalBounds(), properties.justification, 1);
}
