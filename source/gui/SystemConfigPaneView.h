// Names the connected system on a button that leads back to the discovery page, leaving the connection up.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/CustomTextButton.h"
#include "gui/WindowContext.h"
#include "util/Subscription.h"

class SystemConfigPaneView : public juce::Component
{
public:
   explicit SystemConfigPaneView(WindowContext& context);

   CustomTextButton& getSystemButton() { return systemButton; }

   void paint(juce::Graphics& g) override;
   void resized() override;

private:
   WindowContext& context;
   CustomTextButton systemButton;
   Subscription systemNameSubscription;
};
