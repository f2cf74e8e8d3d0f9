/*
 * Fills a pane's whole local area with the rounded background and writes its title on one line, 8
 * pixels in from the top left.
 */
#include "gui/PaneFrame.h"

#include "gui/Constants.h"
#include "gui/CustomLookAndFeel.h"

void PaneFrame::paint(juce::Graphics& g, const juce::Component& pane, const juce::String& title)
{
   const Constants::Gui& gui = Constants::gui();
   const juce::Rectangle<int> b = pane.getLocalBounds();
   g.setFont(CustomLookAndFeel::getDefaultFont(17.0f));
   g.setColour(gui.colours.paneBackground);
   g.fillRoundedRectangle(b.toFloat(), gui.cornerSize);
   g.setColour(gui.colours.text);
   // The title's box is measured from the lower of the title height and the pane, so it never
   // reaches below a low pane.
   g.drawFittedText(title,
                    {b.getX() + 8, b.getY() + 8, std::max(0, b.getWidth() - 16),
                     std::max(0, std::min(gui.titleHeight, b.getHeight()) - 16)},
                    juce::Justification::topLeft, 1);
}
