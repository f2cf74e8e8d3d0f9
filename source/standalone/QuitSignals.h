// SIGINT, SIGTERM and SIGHUP, in the Standalone program, as the user's own request to quit: its state is saved and it
// ends with status 0, as when its window is closed (Ctrl-C in its terminal, a session's end, `kill`, or `make run`
// stopping it). JUCE's message manager has a SIGINT handler of its own in a standalone application, installed as the
// message manager is made (before the application's initialise()): its loop then calls quit() directly when it next
// wakes, so the application's systemRequestedQuit(), which saves the state, never runs. This one replaces it while
// it lives; the Standalone is a process of its own, whose signal dispositions are its own to set. A signal that was
// ignored when the program started stays ignored (`nohup` ignores SIGHUP so that the program outlives its terminal, a
// shell ignores SIGINT in a background job), SIGINT too, which JUCE's handler would otherwise take.
#pragma once

#include <functional>

class QuitSignals
{
public:
   /** From now until destruction each of the three signals calls onQuit on the message thread (a signal handler only
    *  writes to a pipe that the message loop reads), but for those ignored at the program's start, which are ignored.
    *  The signals' earlier dispositions (JUCE's for SIGINT) come back at destruction. */
   explicit QuitSignals(std::function<void()> onQuit);
   ~QuitSignals();

   QuitSignals(const QuitSignals&) = delete;
   QuitSignals& operator=(const QuitSignals&) = delete;

private:
   std::function<void()> onQuit;
};
