// Ties one host parameter to the plug-in's logic both ways. Host changes (on any thread) are handed over to the
// message thread and reach the owner's callback there, in the parameter's own range; values that the owner sets
// reach the host without coming back to the owner as a host change.
#pragma once

#include <atomic>
#include <functional>

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/ParameterChangePoller.h"

class AudioParameterProxy : private juce::AudioProcessorParameter::Listener, private ParameterChangePoller::Receiver
{
public:
   /** Starts listening at once. The parameter is not owned and must outlive the proxy. */
   AudioParameterProxy(juce::RangedAudioParameter& parameter, std::function<void(float)> callback);
   ~AudioParameterProxy() override;

   AudioParameterProxy(const AudioParameterProxy&) = delete;
   AudioParameterProxy& operator=(const AudioParameterProxy&) = delete;

   /** Sets the parameter to the value (in its range) inside one begin/end gesture pair. */
   void setValueAsCompleteGesture(float value);
   /** Sets the parameter to the value (in its range) without opening or closing a gesture. */
   void setValueAsPartOfGesture(float value);

   void beginGesture();
   void endGesture();

   /** The value last seen or set, in the parameter's range. */
   float getValue() const;
   const juce::String& getParamId() const;
   juce::RangedAudioParameter& getParameter() const { return parameter; }

   /** The poller that all proxies of the process share. */
   ParameterChangePoller& getPoller() const { return *poller; }

   static_assert(std::atomic<float>::is_always_lock_free);

private:
   void setValue(float value, bool completeGesture);
   /** Any thread. Off the message thread only atomic operations: no lock, allocation or system call. */
   void parameterValueChanged(int parameterIndex, float newValue) override;
   void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;
   /** Message thread: calls the owner back with the last value. */
   void deliverChange() override;

   juce::RangedAudioParameter& parameter;
   std::atomic<float> lastValue; // normalised; shared with host threads
   std::function<void(float)> callback;
   juce::SharedResourcePointer<ParameterChangePoller> poller;
};
