/*
 * Connects two independent toggle buttons to the plug-in parameters. A click has already flipped
 * the button when its action runs, so the action sends the new state. The listener callbacks set
 * the buttons without notification, so a change that came from the parameters is not written back
 * to them.
 */
#include "gui/SystemControlsPaneView.h"

#include "gui/PaneFrame.h"
#include "gui/TogglePane.h"

SystemControlsPaneView::SystemControlsPaneView(PluginParametersBase& p) : parameters(p)
{
   TogglePane::setUpToggleButton(systemSnapshotsButton);
   systemSnapshotsButton.onClick = [this]
   { parameters.setSystemSnapshotsEnabled(systemSnapshotsButton.getToggleState()); };
   addAndMakeVisible(systemSnapshotsButton);

   TogglePane::setUpToggleButton(mixLevelButton);
   mixLevelButton.onClick = [this] { parameters.setMixLevelEnabled(mixLevelButton.getToggleState()); };
   addAndMakeVisible(mixLevelButton);

   // Comes last, so that a callback finds both buttons set up.
   parametersSubscription = parameters.addListener(this, true);
}

void SystemControlsPaneView::pluginStateSystemSnapshotsActiveChanged(bool active)
{
   systemSnapshotsButton.setToggleState(active, juce::dontSendNotification);
}

void SystemControlsPaneView::pluginStateMixLevelActiveChanged(bool active)
{
   mixLevelButton.setToggleState(active, juce::dontSendNotification);
}

void SystemControlsPaneView::paint(juce::Graphics& g)
{
   PaneFrame::paint(g, *this, "System Controls");
}

void SystemControlsPaneView::resized()
{
   TogglePane::layOut(*this, systemSnapshotsButton, mixLevelButton);
}
