// A text button with its own colours and a choice of rounded corners; its text and contents are clipped to the
// rounded shape.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/Constants.h"

// Keeps colours, justification and corners in one Properties value, which paintButton() reads at
// each paint in place of JUCE's colour ids. setText() and setRoundedCorners() ask for a repaint;
// the other setters only store, so their change shows at the next paint.
class CustomTextButton : public juce::TextButton
{
public:
   struct Properties
   {
      // The order matters to brace lists: clockwise from the top left, so {false, false, true,
      // true} rounds just the bottom corners.
      struct RoundedCorners
      {
         bool topLeft = true;
         bool topRight = true;
         bool bottomRight = true;
         bool bottomLeft = true;
      };

      juce::Justification justification = juce::Justification::centred;
      juce::Font font;
      juce::Colour textColour = Constants::gui().colours.text;
      juce::Colour backgroundColour = Constants::gui().colours.surface;
      juce::Colour backgroundDownColour = Constants::gui().colours.surfacePressed;
      float cornerSize = Constants::gui().cornerSize;
      RoundedCorners roundedCorners;
   };

   void setText(const juce::String& text);
   void setFont(const juce::Font& font) { properties.font = font; }
   void setJustification(juce::Justification justification) { properties.justification = justification; }
   // Replaces the whole set: fields left out of a brace list return to their defaults.
   void setProperties(const Properties& newProperties) { properties = newProperties; }
   void setRoundedCorners(const Properties::RoundedCorners& corners);
   const Properties& getButtonProperties() const { return properties; }

   void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
   Properties properties;
};
