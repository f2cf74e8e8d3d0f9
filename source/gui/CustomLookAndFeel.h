// The editor's look: the embedded typeface, the palette's colours for JUCE's own widgets, flat rounded buttons,
// arrow-only combo boxes and linear sliders that can grow from their centre.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
   struct Identifiers
   {
      /** A component property: a slider carrying it draws its value track from its centre. */
      juce::Identifier centerSlider{"CustomLookAndFeel_CenterSlider"};
      /** A component property: a horizontal slider keeps this many pixels below its track and thumb free (for
       *  labels it draws there itself). */
      juce::Identifier spaceBelowTrack{"CustomLookAndFeel_SpaceBelowTrack"};
   };

   /** Also installs itself as the process's default look-and-feel. */
   CustomLookAndFeel();
   ~CustomLookAndFeel() override;

   /** The embedded typeface, made on first use and kept until the process ends. */
   static juce::Typeface::Ptr getDefaultTypeface();
   static juce::Font getDefaultFont(float height);
   static const Identifiers& IDs();

   void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                             bool highlighted, bool down) override;
   juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
   void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
   void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;
   void fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
   void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
   void drawComboBox(juce::Graphics& g, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                     int buttonH, juce::ComboBox& box) override;
   juce::Font getLabelFont(juce::Label& label) override;
   void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                         float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
   juce::Slider::SliderLayout getSliderLayout(juce::Slider& slider) override;

   /** The diameter of a linear slider's thumb disc. */
   static constexpr float thumbDiameter = 22.0f;
};
