// The Standalone program's own connection to its X server, beside JUCE's, for what JUCE's window system leaves out:
// - A window manager's close request. JUCE advertises WM_DELETE_WINDOW only when the atoms of the window manager's
//   protocols already exist on the server when it connects (it looks them up without making them): on a server where
//   no window manager ran yet, its window takes no close request and a window manager can only kill its connection.
//   This connection makes them, before JUCE connects (and connects again when a server that was resetting closed
//   it as it was being set up: the atoms would go with the reset).
// - The window destroyed by another client, which JUCE does not notice: this connection watches it.
// - The connection lost (the server ended, or a window manager or xkill closed JUCE's connection): Xlib would end the
//   program with exit(), whose clean-up then meets the plug-in's objects still in use. It ends with one log line
//   and status 1 instead. A write to a connection that the server closed would end it sooner and without a word, by
//   SIGPIPE: from this watch's start, that signal (unless ignored or caught already) is caught by a handler that does
//   nothing, so that the write fails and Xlib reports the loss (a handler, unlike an ignored signal, is not passed on
//   to a program started from here).
// - An event of JUCE's connection left waiting: JUCE reads its events when its socket turns readable, but its round
//   trips (while painting, say) read what has arrived meanwhile into Xlib's queue, where it waits for the next event
//   to wake the reader. A close request with nothing after it would wait forever; a timer sees it and wakes the
//   reader with a message of this connection's.
#pragma once

#include <functional>

#include <juce_events/juce_events.h>

class DisplayWatch final : private juce::Timer
{
public:
   /** Connects to the display that DISPLAY names (a few attempts) and makes the protocol atoms; nothing more when that
    *  fails. */
   DisplayWatch();
   ~DisplayWatch();

   DisplayWatch(const DisplayWatch&) = delete;
   DisplayWatch& operator=(const DisplayWatch&) = delete;

   /** Once JUCE's connection and the plug-in's log are made: logs a failed or retried connection, and from now on a
    *  lost connection ends the program (JUCE sets its own handler when it connects). */
   void frameworkConnected();

   /** Calls onDestroyed on the message thread once the window is destroyed (not by stopWatching()). */
   void watchWindow(unsigned long window, std::function<void()> onDestroyed);
   void stopWatching();

private:
   void readEvents();
   void timerCallback() override;

   struct _XDisplay* display = nullptr;
   unsigned long watchedWindow = 0;
   unsigned long wakeAtom = 0;
   int failedConnects = 0;
   std::function<void()> onWindowDestroyed;
};
