// The callback bridge of the plug-in: library threads ask for a dispatch, and the dispatch runs on JUCE's message
// thread through an asynchronous update.
#pragma once

#include <juce_events/juce_events.h>

#include "corvid/system/CallbackMechanism.h"

namespace corvid
{

class JUCECallbackMechanism : public ICallbackMechanism, public juce::AsyncUpdater
{
public:
   JUCECallbackMechanism() = default;

   /** The pending asynchronous update is cancelled (by the AsyncUpdater part) before the mechanism goes. */
   ~JUCECallbackMechanism() override = default;

   /** Message thread: delivers everything that is pending. */
   void handleAsyncUpdate() override { DispatchCallbacks(); }

protected:
   /** Any thread; several signals before the loop gets to it give one dispatch. */
   void SignalDispatchThread() override { triggerAsyncUpdate(); }
};

} // namespace corvid
