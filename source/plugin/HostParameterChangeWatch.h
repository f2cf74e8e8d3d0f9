// Tells its owner, on the message thread, that a parameter of the processor changed: a change on the message thread
// tells it at once; on another thread (the audio thread among them) a change only flags the process's parameter
// poller, which hands it over once its watcher runs (any instance's first use starts it). Once told, the owner is not
// told again.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/ParameterChangePoller.h"

class HostParameterChangeWatch : private juce::AudioProcessorParameter::Listener,
                                 private ParameterChangePoller::Receiver
{
public:
   /** Watches every parameter the processor has now; they must outlive the watch. A change handed over reaches the
    *  owner under the gate (the owner's, see ParameterChangePoller). */
   HostParameterChangeWatch(juce::AudioProcessor& processor, std::function<void()> onFirstChange,
                            std::shared_ptr<StepGate> gate = nullptr);
   ~HostParameterChangeWatch() override;

   HostParameterChangeWatch(const HostParameterChangeWatch&) = delete;
   HostParameterChangeWatch& operator=(const HostParameterChangeWatch&) = delete;

   /** Any thread: later changes are no longer handed over (the owner learnt what it waited for by other means). */
   void stop() noexcept { told.store(true, std::memory_order_relaxed); }

   /** The poller that hands the changes over. */
   ParameterChangePoller& getPoller() const { return *poller; }

private:
   /** Any thread: off the message thread atomic stores only. */
   void parameterValueChanged(int parameterIndex, float newValue) override;
   void parameterGestureChanged(int, bool) override {}
   void deliverChange() override;

   juce::AudioProcessor& processor;
   std::function<void()> onFirstChange;
   std::atomic<bool> told{false};
   const std::shared_ptr<ParameterChangePoller> poller = ParameterChangePoller::acquire();
};
