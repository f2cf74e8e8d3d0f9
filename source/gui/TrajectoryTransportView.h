// The channel's trajectory: its name, a play/pause button and a stop button. Clicks are reported; the play/pause
// icon changes only when its owner says so.
#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/IconButton.h"

class TrajectoryTransportView : public juce::Component
{
public:
   TrajectoryTransportView();

   std::function<void()> onPlay;
   std::function<void()> onPause;
   std::function<void()> onStop;

   /** Shows the pause icon while playing, the play icon otherwise; reports nothing. */
   void setPlayButtonState(bool playing);
   void setTrajectoryName(const juce::String& name);
   /** Shows or hides both buttons; the name stays. */
   void setTrajectoryEnabled(bool enabled);

   const juce::String& getTrajectoryName() const { return trajectoryName; }
   IconButton& getPlayPauseButton() { return playPauseButton; }
   IconButton& getStopButton() { return stopButton; }

   void paint(juce::Graphics& g) override;
   void resized() override;

private:
   IconButton playPauseButton;
   IconButton stopButton;
   juce::String trajectoryName;
};
