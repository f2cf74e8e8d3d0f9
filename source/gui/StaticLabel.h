// A line of text in the editor's typeface that draws and does nothing else.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class StaticLabel : public juce::Component
{
public:
   struct Properties
   {
      juce::Justification justification = juce::Justification::left;
      juce::Font font;
      juce::Colour colour = juce::Colours::white;
   };

   void setText(const juce::String& newText);
   const juce::String& getText() const { return text; }

   /** These store the value; the owner repaints when needed. */
   void setProperties(const Properties& newProperties) { properties = newProperties; }
   void setFont(const juce::Font& font) { properties.font = font; }
   void setJustification(juce::Justification justification) { properties.justification = justification; }
   const Properties& getLabelProperties() const { return properties; }

   void paint(juce::Graphics& g) override;

private:
   Properties properties;
   juce::String text;
};
