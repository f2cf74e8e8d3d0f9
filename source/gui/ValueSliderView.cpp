/*
 * Frames a slider with a title, a readout and a background box. A derived class supplies the
 * readout text and the reported value, so this code passes values on without knowing their unit. A
 * user's change repaints and is reported through onValueChanged, while setSliderValueQuietly()
 * only repaints, so an owner can show a value without having it reported back.
 */
#include "gui/ValueSliderView.h"

#include "gui/Constants.h"
#include "gui/CustomLookAndFeel.h"

// Takes ownership of the slider, which must not be null: it is used at once.
ValueSliderView::ValueSliderView(juce::String t, std::unique_ptr<juce::Slider> s)
    : title(std::move(t)), slider(std::move(s))
{
   // The framework calls these for the user's changes only, never for a value set without notification.
   slider->onValueChange = [this]
   {
      // The readout is drawn by this component, not by the slider, so it needs a repaint of its
      // own.
      repaint();
      if (onValueChanged) onValueChanged(getReportedValue());
   };
   slider->onDragStart = [this]
   {
      if (onDragStateChanged) onDragStateChanged(true);
   };
   slider->onDragEnd = [this]
   {
      if (onDragStateChanged) onDragStateChanged(false);
   };
   addAndMakeVisible(*slider);
}

void ValueSliderView::setSliderValueQuietly(double value)
{
   slider->setValue(value, juce::dontSendNotification);
   // The change action does not run for a quiet set, so the readout is refreshed here.
   repaint();
}

void ValueSliderView::resized()
{
   const juce::Rectangle<int> b = getLocalBounds();
   const int top = std::min(b.getHeight(), Constants::gui().titleHeight);
   slider->setBounds(b.getX() + 6, b.getY() + top, std::max(b.getWidth() - 12, 0), std::max(b.getHeight() - top, 0));
}

void ValueSliderView::paint(juce::Graphics& g)
{
   const Constants::Gui& gui = Constants::gui();
   const juce::Rectangle<int> b = getLocalBounds();
   const int top = std::min(b.getHeight(), gui.titleHeight);

   g.setFont(CustomLookAndFeel::getDefaultFont(17.0f));
   g.setColour(juce::Colours::grey);
   // Title and readout share this rectangle, one aligned to the left and the other to the right.
   const juce::Rectangle<int> header(b.getX() + 4, b.getY() + 4, std::max(b.getWidth() - 8, 0), std::max(top - 8, 0));
   g.drawFittedText(title, header, juce::Justification::topLeft, 1);
   g.drawFittedText(getReadoutText(), header, juce::Justification::topRight, 1);

   g.setColour(gui.colours.surface);
   g.fillRoundedRectangle(juce::Rectangle<int>(b.getX(), b.getY() + top, b.getWidth(), b.getHeight() - top).toFloat(),
                          gui.cornerSize);
}
