// SIGTERM and SIGHUP, in the Standalone program, as the user's own request to quit: its state is saved and it ends
// with status 0, as when its window is closed (a session's end, `kill`, or `make run` stopping it). JUCE takes SIGINT
// the same way by itself.
#pragma once

#include <functional>

class QuitSignals
{
public:
   /** From now until destruction each of the two signals calls onQuit on the message thread (a signal handler only
    *  writes to a pipe that the message loop reads). The signals' earlier dispositions come back at destruction. */
   explicit QuitSignals(std::function<void()> onQuit);
   ~QuitSignals();

   QuitSignals(const QuitSignals&) = delete;
   QuitSignals& operator=(const QuitSignals&) = delete;

private:
   std::function<void()> onQuit;
};
