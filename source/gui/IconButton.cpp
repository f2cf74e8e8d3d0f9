/*
 * Paints a filled circle and, scaled into its middle, a glyph built as a path in its own 20 unit
 * square. Because glyph returns a shape to be filled, paintButton treats all icons alike, apart
 * from a small shift for play.
 */
#include "gui/IconButton.h"

IconButton::IconButton() : juce::Button("TransportButton") {}

juce::Path IconButton::glyph(Icon icon)
{
   juce::Path path;
   switch (icon)
   {
   case play:
      path.addTriangle(0.0f, 0.0f, 20.0f, 10.0f, 0.0f, 20.0f);
      break;
   case skipToStart:
      path.addRectangle(0.0f, 0.0f, 4.0f, 20.0f);
      path.addTriangle(4.0f, 10.0f, 20.0f, 0.0f, 20.0f, 20.0f);
      break;
   case pause:
      path.addRectangle(0.0f, 0.0f, 6.0f, 20.0f);
      path.addRectangle(12.0f, 0.0f, 6.0f, 20.0f);
      break;
   case cross:
   {
      juce::Path lines;
      // A bare line has no area to fill, so the two diagonals are collected first and then turned
      // into the outline of a stroke 3 units wide.
      lines.addLineSegment({0.0f, 0.0f, 20.0f, 20.0f}, 0.0f);
      lines.addLineSegment({0.0f, 20.0f, 20.0f, 0.0f}, 0.0f);
      juce::PathStrokeType(3.0f).createStrokedPath(path, lines);
      break;
   }
   }
   return path;
}

void IconButton::paintButton(juce::Graphics& g, bool, bool down)
{
   const auto bounds = getLocalBounds().toFloat();
   g.setColour(backgroundColour.brighter(down ? 0.2f : 0.0f));
   g.fillEllipse(bounds);

   auto path = glyph(icon);
   // A value outside the enum gives an empty path, and the button then shows only its circle.
   if (path.isEmpty()) return;

   // The same inset of 0.3 of the width on all four sides.
   const float w = bounds.getWidth(), h = bounds.getHeight(), inset = 0.3f * w;
   // A button 40 pixels wide has an inset of 12, which leaves 16 for the glyph.
   const juce::Rectangle<float> area(bounds.getX() + inset, bounds.getY() + inset, juce::jmax(0.0f, w - 2.0f * inset),
                                     juce::jmax(0.0f, h - 2.0f * inset));
   if (area.isEmpty()) return;
   path.applyTransform(path.getTransformToScaleToFit(area, true, juce::Justification::centred));
   // The triangle has more of its area on the left, so centring its bounding box makes it look off
   // centre; one pixel to the right evens that out.
   if (icon == play) path.applyTransform(juce::AffineTransform::translation(1.0f, 0.0f));
   g.setColour(iconColour);
   g.fillPath(path);
}
