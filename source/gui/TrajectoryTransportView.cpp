/*
 * Reports clicks on two icon buttons through optional callbacks and draws the trajectory's name in
 * the box that holds them. The play/pause icon doubles as the playing state: setPlayButtonState()
 * sets it, and the next click reads it to choose between onPause and onPlay. paint() and resized()
 * take off the same title height, which keeps the buttons inside the painted box.
 */
#include "gui/TrajectoryTransportView.h"

#include "gui/Constants.h"
#include "gui/CustomLookAndFeel.h"

TrajectoryTransportView::TrajectoryTransportView()
{
   playPauseButton.icon = IconButton::Icon::play;
   stopButton.icon = IconButton::Icon::skipToStart;
   playPauseButton.onClick = [this]
   {
      // The click leaves the icon alone, so further clicks report the same request until
      // setPlayButtonState() is called.
      if (playPauseButton.icon != IconButton::Icon::play)
      {
         if (onPause) onPause();
      }
      else if (onPlay)
         onPlay();
   };
   // Stopping does not bring back the play icon either; that too takes a call of
   // setPlayButtonState().
   stopButton.onClick = [this]
   {
      if (onStop) onStop();
   };
   addAndMakeVisible(playPauseButton);
   addAndMakeVisible(stopButton);
}

void TrajectoryTransportView::setPlayButtonState(bool playing)
{
   playPauseButton.icon = playing ? IconButton::Icon::pause : IconButton::Icon::play;
   playPauseButton.repaint();
}

void TrajectoryTransportView::setTrajectoryName(const juce::String& name)
{
   trajectoryName = name;
   repaint();
}

void TrajectoryTransportView::setTrajectoryEnabled(bool enabled)
{
   // Only the visibility changes: a button shown again still has the icon that was set last.
   playPauseButton.setVisible(enabled);
   stopButton.setVisible(enabled);
}

void TrajectoryTransportView::resized()
{
   const juce::Rectangle<int> b = getLocalBounds();
   const int top = std::min(b.getHeight(), Constants::gui().titleHeight);
   const int cx = b.getX() + 6;
   const int cy = b.getY() + top + 6;
   const int cw = std::max(b.getWidth() - 12, 0);
   const int ch = std::max(b.getHeight() - top - 12, 0);

   // The buttons are square where there is room. With ch at 40 and cw at 188 they start at x 6 and
   // 52; with cw at 60 the first keeps its 40 and the second is squeezed to 14.
   const int s = std::min(ch, cw);
   playPauseButton.setBounds(cx, cy, s, ch);
   const int gap = std::min(cw - s, 6);
   stopButton.setBounds(cx + s + gap, cy, std::min(ch, cw - s - gap), ch);
}

void TrajectoryTransportView::paint(juce::Graphics& g)
{
   const Constants::Gui& gui = Constants::gui();
   const juce::Rectangle<int> b = getLocalBounds();
   const int x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
   const int top = std::min(h, gui.titleHeight);

   g.setFont(CustomLookAndFeel::getDefaultFont(17.0f));
   g.setColour(juce::Colours::grey);
   g.drawFittedText("Trajectory", {x + 4, y + 4, std::max(w - 8, 0), std::max(top - 8, 0)},
                    juce::Justification::topLeft, 1);

   g.setColour(gui.colours.surface);
   g.fillRoundedRectangle(juce::Rectangle<int>(x, y + top, w, h - top).toFloat(), gui.cornerSize);

   g.setColour(gui.colours.transportText);
   g.setFont(CustomLookAndFeel::getDefaultFont(16.0f));
   // Aligned to the right, since the buttons start from the left edge of the same box.
   g.drawFittedText(trajectoryName, {x + 10, y + top + 10, std::max(w - 20, 0), std::max(h - top - 20, 0)},
                    juce::Justification::topRight, 1);
}
