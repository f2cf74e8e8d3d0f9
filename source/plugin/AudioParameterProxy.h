// Ties one host parameter to the plug-in's logic both ways. Host changes (on any thread) are handed over to the
// message thread and reach the owner's callback there, in the parameter's own range; values that the owner sets
// reach the host without coming back to the owner as a host change.
#pragma once

#include <atomic>
#include <functional>

#include <juce_audio_processors/juce_audio_processors.h>

class AudioParameterProxy : private juce::AudioProcessorParameter::Listener, private juce::AsyncUpdater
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

private:
   void setValue(float value, bool completeGesture);
   void parameterValueChanged(int parameterIndex, float newValue) override;
   void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;
   void handleAsyncUpdate() override;

   juce::RangedAudioParameter& parameter;
   std::atomic<float> lastValue; // normalised; the only state shared with host threads
   std::function<void(float)> callback;
};
