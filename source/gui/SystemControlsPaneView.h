// Switches the passing on of the host's system snapshot recalls and of its mix level.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/PluginParametersBase.h"
#include "util/Subscription.h"

// Listens to the same parameters object that its buttons write to, so the buttons can follow
// changes made elsewhere.
class SystemControlsPaneView : public juce::Component, public PluginParametersBase::Listener
{
public:
   explicit SystemControlsPaneView(PluginParametersBase& parameters);

   // These give out the live buttons: a click triggered through them reaches the parameters.
   juce::TextButton& getSystemSnapshotsButton() { return systemSnapshotsButton; }
   juce::TextButton& getMixLevelButton() { return mixLevelButton; }

   void pluginStateSystemSnapshotsActiveChanged(bool active) override;
   void pluginStateMixLevelActiveChanged(bool active) override;

   void paint(juce::Graphics& g) override;
   void resized() override;

private:
   // Held by reference, so the parameters must outlive the pane.
   PluginParametersBase& parameters;
   Subscription parametersSubscription;
   juce::TextButton systemSnapshotsButton{"System\nSnapshots"};
   juce::TextButton mixLevelButton{"Mix\nLevel"};
};
