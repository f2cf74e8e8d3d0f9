/*
 * Styles a caption and a button once, from Constants::gui(), then places both anew from the pane's
 * current size in resized().
 */
#include "gui/ButtonPaneView.h"

#include "gui/Constants.h"

ButtonPaneView::ButtonPaneView(const juce::String& labelText, const juce::String& buttonText)
{
   const auto& colours = Constants::gui().colours;
   label.setText(labelText, juce::dontSendNotification);
   label.setColour(juce::Label::textColourId, colours.text);
   label.setJustificationType(juce::Justification::centred);
   addAndMakeVisible(label);

   button.setButtonText(buttonText);
   button.setColour(juce::TextButton::buttonColourId, colours.surfaceRaised);
   button.setColour(juce::TextButton::buttonOnColourId, colours.tesseraA);
   addAndMakeVisible(button);
}

void ButtonPaneView::paint(juce::Graphics& g)
{
   g.setColour(Constants::gui().colours.surface);
   g.fillRoundedRectangle(getLocalBounds().toFloat(), Constants::gui().cornerSize);
}

void ButtonPaneView::resized()
{
   const auto bounds = getLocalBounds();
   const int w = bounds.getWidth(), h = bounds.getHeight();
   // At 300 by 200 the label takes 71 and the 260 by 40 button is centred at y = 71 + 129 / 2 =
   // 135. In a pane under 71 high the label takes the full height.
   const int labelHeight = juce::jmin(h, 71);
   label.setBounds(bounds.getX(), bounds.getY(), w, labelHeight);
   button.setSize(juce::jmax(0, w - 40), 40);
   button.setCentrePosition(bounds.getX() + w / 2, bounds.getY() + labelHeight + (h - labelHeight) / 2);
}
