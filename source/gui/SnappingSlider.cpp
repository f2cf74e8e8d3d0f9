#include "gui/SnappingSlider.h"

#include "gui/Constants.h"
#include "gui/CustomLookAndFeel.h"

SnappingSlider::SnappingSlider(juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBoxPosition)
    : juce::Slider(style, textBoxPosition)
{
   setSkewFactor(0.5, true);
   setDoubleClickReturnValue(true, 0.0, juce::ModifierKeys::altModifier);
   getProperties().set(CustomLookAndFeel::IDs().centerSlider, true);
}

double SnappingSlider::snapValue(double attemptedValue, juce::Slider::DragMode dragMode)
{
   if (dragMode == juce::Slider::notDragging) return attemptedValue;
   for (const SnapPoint& p : snapPoints)
      if (p.value - p.tolerance <= attemptedValue && attemptedValue <= p.value + p.tolerance) return p.value;
   return attemptedValue;
}

void SnappingSlider::paint(juce::Graphics& g)
{
   g.setFont(CustomLookAndFeel::getDefaultFont(17.0f));
   juce::Slider::paint(g);

   const juce::Rectangle<int> b = getLocalBounds();
   const float hh = static_cast<float>(std::max(b.getHeight() - 8, 0));
   const float a = std::min(hh, std::max(hh * 0.5f - 7.0f, 0.0f)); // tick length
   const float gap = std::min(hh - a, 14.0f);
   const int labelTop = juce::roundToInt(static_cast<float>(b.getY()) + 4.0f + a + gap + (hh - a - gap - 6.0f) * 0.5f);

   g.setColour(Constants::gui().colours.text);
   g.setFont(CustomLookAndFeel::getDefaultFont(12.0f));
   for (const SnapPoint& p : snapPoints)
   {
      const float px = getPositionOfValue(p.value);
      g.drawRect(juce::Rectangle<float>(px, static_cast<float>(b.getY() + 4), 1.0f, a), 1.0f);
      g.drawFittedText(juce::String::formatted("%1.1f", p.value),
                       juce::Rectangle<int>(juce::roundToInt(px - 49.5f), labelTop, 100, 6),
                       juce::Justification::centred, 1);
   }
}
