// Tells its owner, on the message thread, that a parameter of the processor changed: on the changing thread (the
// audio thread among them) a change only flags the process's parameter poller, which hands it over. Once told, the
// owner is not told again.
#pragma once

#include <atomic>
#include <functional>

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/ParameterChangePoller.h"

class HostParameterChangeWatch : private juce::AudioProcessorParameter::Listener,
                                 private ParameterChangePoller::Receiver
{
public:
   /** Watches every parameter the processor has now; they must outlive the watch. */
   HostParameterChangeWatch(juce::AudioProcessor& processor, std::function<void()> onFirstChange);
   ~HostParameterChangeWatch() override;

   HostParameterChangeWatch(const HostParameterChangeWatch&) = delete;
   HostParameterChangeWatch& operator=(const HostParameterChangeWatch&) = delete;

   /** Any thread: later changes are no longer handed over (the owner learnt what it waited for by other means). */
   void stop() noexcept { told.store(true, std::memory_order_relaxed); }

private:
   /** Any thread: atomic stores only. */
   void parameterValueChanged(int parameterIndex, float newValue) override;
   void parameterGestureChanged(int, bool) override {}
   void deliverChange() override;

   juce::AudioProcessor& processor;
   std::function<void()> onFirstChange;
   std::atomic<bool> told{false};
   juce::SharedResourcePointer<ParameterChangePoller> poller;
};
