/*
 * Builds the single-channel page from four panes and a footer and lays them out from the bottom
 * up. The constructor hands each pane the parameters, client or window context it works on; the
 * page itself passes nothing between them afterwards. resized() takes the footer's height first,
 * then that of the row of three small panes, and leaves the rest to the control pane.
 */
#include "gui/SingleChannelView.h"

#include "gui/Constants.h"
#include "gui/CustomLookAndFeel.h"

namespace
{
constexpr const char* rightsNotice = "(c) Tesserix developers.";
constexpr const char* buildNumber = "1";
} // namespace

SingleChannelView::SingleChannelView(PluginParametersBase& parameters, ITesseraClient& client, WindowContext& context)
    : controlPaneView(client, parameters), systemConfigPaneView(context), setlistControlsPaneView(parameters),
      systemControlsPaneView(parameters)
{
   addAndMakeVisible(controlPaneView);
   addAndMakeVisible(systemConfigPaneView);
   addAndMakeVisible(setlistControlsPaneView);
   addAndMakeVisible(systemControlsPaneView);

   footerLabel.setText(juce::String(rightsNotice) + " Version: v1.2.0, Build: " + buildNumber,
                       juce::dontSendNotification);
   footerLabel.setJustificationType(juce::Justification::centredBottom);
   footerLabel.setFont(juce::Font(12.0f));
   footerLabel.setColour(juce::Label::textColourId, Constants::gui().colours.text);
   addAndMakeVisible(footerLabel);
}

juce::String SingleChannelView::getBuildMoment()
{
   // __DATE__ pads a one-digit day with a blank ("Dec  4 2026"); the page separates the parts by one blank.
   juce::StringArray parts = juce::StringArray::fromTokens(__DATE__, " ", "");
   parts.removeEmptyStrings();
   return parts.joinIntoString(" ") + " " + __TIME__;
}

void SingleChannelView::paint(juce::Graphics& g)
{
   g.fillAll(Constants::gui().colours.pageBackground);
   g.setColour(juce::Colours::white);
   g.setFont(CustomLookAndFeel::getDefaultFont(17.0f));
   // Children are painted after their parent, so the panes are drawn over this text.
   g.drawFittedText("Tessera Plugin\n Build on: " + getBuildMoment(), getLocalBounds(), juce::Justification::centred,
                    2);
}

void SingleChannelView::resized()
{
   // In a page of 800 by 600 the inner area is 788 by 588 at (6, 6). The footer starts at y 574
   // and the row at 494; the row's panes start at x 6, 400 and 600, and the control pane gets a
   // height of 482.
   const juce::Rectangle<int> b = getLocalBounds();
   const int x = b.getX() + 6, y = b.getY() + 6;
   const int w = std::max(0, b.getWidth() - 12);
   const int h = std::max(0, b.getHeight() - 12);

   // Each height is capped by what is still left: with h at 50 the footer gets 20, the row 30 and
   // the control pane 0.
   const int footer = std::min(20, h);
   footerLabel.setBounds(x, y + h - footer, w, footer);
   const int rest = h - footer;

   const int rowHeight = std::min(80, rest);
   const int rowTop = y + rest - rowHeight;
   const int systemControlsWidth = std::min(194, w);
   systemControlsPaneView.setBounds(x + w - systemControlsWidth, rowTop, systemControlsWidth, rowHeight);
   // The row fills from the right, so a narrow page shrinks the system pane first: with w at 288
   // the switch panes get 194 and 88, and the system pane 0.
   const int leftOfIt = std::max(0, w - systemControlsWidth - 6);
   const int setlistWidth = std::min(194, leftOfIt);
   setlistControlsPaneView.setBounds(x + leftOfIt - setlistWidth, rowTop, setlistWidth, rowHeight);
   systemConfigPaneView.setBounds(x, rowTop, std::max(0, leftOfIt - setlistWidth - 8), rowHeight);

   controlPaneView.setBounds(x, y, w, std::max(0, rest - rowHeight - 6));
}
