/*
 * Lays out the page as a list on the left and a column of three panes on the right, and gives each
 * pane a click handler that opens a web page. The constructor connects children and callbacks
 * once; the geometry comes from resized alone, which hands out the column from top to bottom.
 */
#include "gui/DiscoveryView.h"

#include "BinaryData.h"
#include "gui/CustomLookAndFeel.h"
#include "gui/WebLinks.h"

DiscoveryView::DiscoveryView(ITesseraClient& client, WindowContext& windowContext) : listView(client, windowContext)
{
   addAndMakeVisible(listView);

   // An image that does not decode leaves the pane empty.
   logoPane.setImage(juce::ImageFileFormat::loadFrom(BinaryData::logo_png, size_t(BinaryData::logo_pngSize)));
   logoPane.onClick = [] { WebLinks::open(WebLinks::makerSite()); };
   logoPane.setProportionalMargin({0.2f, 0.0f});
   addAndMakeVisible(logoPane);

   supportPane.onClick = [] { WebLinks::open(WebLinks::supportPage()); };
   addAndMakeVisible(supportPane);

   helpPane.onClick = [] { WebLinks::open(WebLinks::helpPage()); };
   addAndMakeVisible(helpPane);
}

void DiscoveryView::paint(juce::Graphics& g)
{
   g.setColour(juce::Colours::white);
   g.setFont(CustomLookAndFeel::getDefaultFont(17.0f));
   g.drawText("Discovery", getLocalBounds(), juce::Justification::centred, false);
}

void DiscoveryView::resized()
{
   const auto bounds = getLocalBounds();
   const int x = bounds.getX(), y = bounds.getY();
   // Both sizes leave a 10 pixel border on each side and stop at 0, so a tiny window gives no
   // negative sizes.
   const int innerWidth = juce::jmax(0, bounds.getWidth() - 20), innerHeight = juce::jmax(0, bounds.getHeight() - 20);

   const int listWidth = juce::jmin(proportionOfWidth(0.7f), innerWidth);
   listView.setBounds(x + 10, y + 10, listWidth, innerHeight);

   const int gap = juce::jmin(10, innerWidth - listWidth);
   const int columnX = x + 10 + listWidth + gap, columnWidth = innerWidth - listWidth - gap;
   // Two gaps of 10 are taken off first. At 800 x 512 the inner height is 492, so each pane gets
   // 472 / 3, rounded to 157.
   const int paneHeight = juce::roundToInt(double(innerHeight - 20) / 3.0);

   int top = y + 10, left = innerHeight;
   // Cuts the next slot from the top of what remains of the column. A request is clamped to
   // between 0 and the remaining height, so in a low window the later slots shrink to nothing
   // instead of running over the border.
   auto take = [&](int wanted)
   {
      const int height = juce::jmax(0, juce::jmin(wanted, left));
      const juce::Rectangle<int> slot(columnX, top, columnWidth, juce::jmax(0, height));
      top += height;
      left -= height;
      return slot;
   };
   supportPane.setBounds(take(paneHeight));
   take(10);
   helpPane.setBounds(take(paneHeight));
   take(10);
   // The last pane takes the rest, which absorbs the rounding: 158 at a height of 512, where the
   // others have 157.
   logoPane.setBounds(take(left));
}
