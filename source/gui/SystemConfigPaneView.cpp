/*
 * Shows the window context's system name on a button and asks for the discovery page when it is
 * clicked. Both run through the shared context: the name arrives by subscription, and the click
 * does no more than set the selected page.
 */
#include "gui/SystemConfigPaneView.h"

#include "gui/Constants.h"
#include "gui/PaneFrame.h"

SystemConfigPaneView::SystemConfigPaneView(WindowContext& c) : context(c)
{
   const Constants::Gui& gui = Constants::gui();
   CustomTextButton::Properties properties;
   properties.justification = juce::Justification::centred;
   properties.textColour = gui.colours.text;
   properties.backgroundColour = gui.colours.surface;
   properties.backgroundDownColour = gui.colours.surfacePressed;
   properties.cornerSize = gui.cornerSize;
   properties.roundedCorners = {true, true, true, true};
   systemButton.setProperties(properties);
   // Stands only until the subscription below delivers a name.
   systemButton.setText("Virtual-Tessera");
   systemButton.onClick = [this] { context.selectedPage.set(WindowContext::SelectedPage::DISCOVERY); };
   addAndMakeVisible(systemButton);

   systemNameSubscription =
       context.systemName.subscribe([this](const juce::String& name) { systemButton.setText(name); });
}

void SystemConfigPaneView::paint(juce::Graphics& g)
{
   PaneFrame::paint(g, *this, "Tessera System");
}

void SystemConfigPaneView::resized()
{
   const juce::Rectangle<int> b = getLocalBounds();
   // The title's share is capped so that the button's height never drops below 0. With a title
   // height of 20, a pane 80 high has its button at y 28, 44 high.
   const int c = std::min(Constants::gui().titleHeight, std::max(0, b.getHeight() - 8));
   systemButton.setBounds(b.getX() + 8, b.getY() + 8 + c, std::max(0, b.getWidth() - 16),
                          std::max(0, b.getHeight() - 16 - c));
}
