// The page shown while the plug-in follows a system: the control pane of the channel above a row of the system
// pane and the two panes of switches, and a footer with the version.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/ControlPaneView.h"
#include "gui/SetlistControlsPaneView.h"
#include "gui/SystemConfigPaneView.h"
#include "gui/SystemControlsPaneView.h"
#include "gui/WindowContext.h"

class SingleChannelView : public juce::Component
{
public:
   SingleChannelView(PluginParametersBase& parameters, ITesseraClient& client, WindowContext& context);

   ControlPaneView& getControlPaneView() { return controlPaneView; }
   SystemConfigPaneView& getSystemConfigPaneView() { return systemConfigPaneView; }
   SetlistControlsPaneView& getSetlistControlsPaneView() { return setlistControlsPaneView; }
   SystemControlsPaneView& getSystemControlsPaneView() { return systemControlsPaneView; }
   juce::Label& getFooterLabel() { return footerLabel; }

   /** The build's moment as the page shows it: month, day and year, then the time of day. */
   static juce::String getBuildMoment();

   void paint(juce::Graphics& g) override;
   void resized() override;

private:
   ControlPaneView controlPaneView;
   SystemConfigPaneView systemConfigPaneView;
   SetlistControlsPaneView setlistControlsPaneView;
   SystemControlsPaneView systemControlsPaneView;
   juce::Label footerLabel;
};
