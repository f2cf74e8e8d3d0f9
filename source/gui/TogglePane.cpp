/*
 * Gives toggle buttons their common colours and behaviour and places two of them next to each
 * other below a pane's title, keeping no state of its own.
 */
#include "gui/TogglePane.h"

#include "gui/Constants.h"

void TogglePane::setUpToggleButton(juce::TextButton& button)
{
   button.setClickingTogglesState(true);
   button.setColour(juce::TextButton::buttonColourId, Constants::gui().colours.surface);
   button.setColour(juce::TextButton::buttonOnColourId, Constants::gui().colours.tesseraA);
}

void TogglePane::layOut(const juce::Component& pane, juce::TextButton& left, juce::TextButton& right)
{
   const juce::Rectangle<int> b = pane.getLocalBounds();
   const int w = std::max(0, b.getWidth() - 8);
   int h = std::max(0, b.getHeight() - 8);
   const int c = std::min(Constants::gui().titleHeight, h);
   h -= c;
   // In a pane 194 wide, w is 186 and l is 97: the left button spans 8 to 97 and the right one 105
   // to 186.
   const int l = std::min(pane.proportionOfWidth(0.5f), w);
   left.setBounds(b.getX() + 8, b.getY() + 8 + c, std::max(0, l - 8), std::max(0, h - 8));
   right.setBounds(b.getX() + 8 + l, b.getY() + 8 + c, std::max(0, w - l - 8), std::max(0, h - 8));
}
