// Switches the passing on of the host's mix and channel snapshot recalls. Channel snapshots can be switched only
// while mix snapshots are on; switching mix snapshots off leaves the channel switch as it is.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/PluginParametersBase.h"
#include "util/Subscription.h"

class SetlistControlsPaneView : public juce::Component, public PluginParametersBase::Listener
{
public:
   explicit SetlistControlsPaneView(PluginParametersBase& parameters);

   juce::TextButton& getMixSnapshotsButton() { return mixSnapshotsButton; }
   juce::TextButton& getChannelSnapshotsButton() { return channelSnapshotsButton; }

   void pluginStateMixSnapshotsActiveChanged(bool active) override;
   void pluginStateChannelSnapshotsActiveChanged(bool active) override;

   void paint(juce::Graphics& g) override;
   void resized() override;

private:
   PluginParametersBase& parameters;
   Subscription parametersSubscription;
   juce::TextButton mixSnapshotsButton{"Mix\nSnapshots"};
   juce::TextButton channelSnapshotsButton{"Channel\nSnapshots"};
};
