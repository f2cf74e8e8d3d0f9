/*
 * Draws two names in boxes side by side, A on the left and B on the right, under fixed headings.
 * setTesseraName() only stores a name and asks for a repaint; paint() works out every position
 * from the current bounds, so there is nothing to lay out on a resize.
 */
#include "gui/TesseraSelectionView.h"

#include "gui/Constants.h"
#include "gui/CustomLookAndFeel.h"

void TesseraSelectionView::setTesseraName(bool isMapA, const juce::String& name)
{
   (isMapA ? nameA : nameB) = name;
   repaint();
}

void TesseraSelectionView::paint(juce::Graphics& g)
{
   const Constants::Gui& gui = Constants::gui();
   const juce::Rectangle<int> b = getLocalBounds();
   const int x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
   const int top = std::min(h, gui.titleHeight);
   // An odd width leaves its spare pixel between the halves: at 201 both are 100 wide and the
   // right one starts at 101.
   const int half = getWidth() / 2;
   const int lw = std::min(half, w);
   const int rw = std::min(w - lw, half);
   const int rx = x + w - rw;

   g.setFont(CustomLookAndFeel::getDefaultFont(17.0f));
   g.setColour(juce::Colours::grey);
   const juce::Rectangle<int> header(x + 4, y + 4, std::max(w - 8, 0), std::max(top - 8, 0));
   g.drawFittedText("Tessera A", header, juce::Justification::topLeft, 1);
   g.drawFittedText("Tessera B", header, juce::Justification::topRight, 1);

   g.setColour(gui.colours.surface);
   g.fillRoundedRectangle(juce::Rectangle<int>(x, y + top, std::max(lw - 4, 0), h - top).toFloat(), gui.cornerSize);
   g.fillRoundedRectangle(juce::Rectangle<int>(rx + 4, y + top, std::max(rw - 4, 0), h - top).toFloat(),
                          gui.cornerSize);

   const int nameHeight = std::max(h - top, 0);
   g.setColour(gui.colours.tesseraA);
   // With lw at 100 the box spans 0 to 96 and the name 14 to 82, which leaves 14 pixels on either
   // side; B's name is inset in its box in the same way.
   g.drawFittedText(nameA, {x + 14, y + top, lw > 32 ? lw - 32 : 0, nameHeight}, juce::Justification::centred, 1);
   g.setColour(gui.colours.tesseraB);
   g.drawFittedText(nameB, {rx + 18, y + top, rw > 32 ? rw - 32 : 0, nameHeight}, juce::Justification::centred, 1);
}
