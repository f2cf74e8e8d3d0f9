// The page that shows while there is no usable connection: the systems found, and beside them the support and
// help panes above the logo, each opening its web page.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/ButtonPaneView.h"
#include "gui/DiscoveredSystemsListView.h"
#include "gui/ImagePaneView.h"
#include "gui/WindowContext.h"
#include "tessera/ITesseraClient.h"

class DiscoveryView : public juce::Component
{
public:
   DiscoveryView(ITesseraClient& client, WindowContext& windowContext);

   void paint(juce::Graphics& g) override;
   void resized() override;

   DiscoveredSystemsListView listView;
   ImagePaneView logoPane;
   ButtonPaneView helpPane{"Do you have a question?\nVisit Tesserix Plugin Help", "Help"};
   ButtonPaneView supportPane{"Do you have feedback?\nContact Technical Support", "Support"};
};
