// Runs JUCE's message loop on the test's own thread: no display and no application object needed.
#pragma once

#include <functional>

#include <juce_events/juce_events.h>

class JuceMessageLoop
{
public:
   /** Makes the calling thread JUCE's message thread. */
   JuceMessageLoop();

   /** Delivers what is queued and returns after the given time. */
   void pump(int milliseconds = 20);

   /** Pumps until the condition holds or the timeout passes; returns the condition's last answer. The default is
    *  generous: it costs nothing when the condition comes, and a busy machine may take seconds. */
   bool pumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 20000);

private:
   juce::ScopedJuceInitialiser_GUI juceInitialiser;
};
