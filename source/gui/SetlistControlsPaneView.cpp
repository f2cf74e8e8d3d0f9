/*
 * Ties two toggle buttons to the plug-in parameters in both directions: a click writes the
 * button's new state to the parameters, and the listener callbacks bring parameter changes back to
 * the buttons. The mix button's toggle state also decides whether the channel button can be
 * clicked.
 */
#include "gui/SetlistControlsPaneView.h"

#include "gui/PaneFrame.h"
#include "gui/TogglePane.h"

SetlistControlsPaneView::SetlistControlsPaneView(PluginParametersBase& p) : parameters(p)
{
   TogglePane::setUpToggleButton(mixSnapshotsButton);
   // Runs for hover and press changes too, which does no harm because the action only copies the
   // current toggle state.
   mixSnapshotsButton.onStateChange = [this]
   { channelSnapshotsButton.setEnabled(mixSnapshotsButton.getToggleState()); };
   mixSnapshotsButton.onClick = [this] { parameters.setMixSnapshotsEnabled(mixSnapshotsButton.getToggleState()); };
   addAndMakeVisible(mixSnapshotsButton);

   TogglePane::setUpToggleButton(channelSnapshotsButton);
   channelSnapshotsButton.setEnabled(false);
   channelSnapshotsButton.onClick = [this]
   { parameters.setChannelSnapshotsEnabled(channelSnapshotsButton.getToggleState()); };
   addAndMakeVisible(channelSnapshotsButton);

   channelSnapshotsButton.setEnabled(mixSnapshotsButton.getToggleState());
   // Comes last, so that a callback finds both buttons and their actions in place.
   parametersSubscription = parameters.addListener(this, true);
}

void SetlistControlsPaneView::pluginStateMixSnapshotsActiveChanged(bool active)
{
   // With notification: the state-change action then enables or disables the channel button.
   mixSnapshotsButton.setToggleState(active, juce::sendNotification);
}

void SetlistControlsPaneView::pluginStateChannelSnapshotsActiveChanged(bool active)
{
   // No other control depends on this button, so it changes silently and its click action does not
   // run.
   channelSnapshotsButton.setToggleState(active, juce::dontSendNotification);
}

void SetlistControlsPaneView::paint(juce::Graphics& g)
{
   PaneFrame::paint(g, *this, "Setlist Controls");
}

void SetlistControlsPaneView::resized()
{
   TogglePane::layOut(*this, mixSnapshotsButton, channelSnapshotsButton);
}
