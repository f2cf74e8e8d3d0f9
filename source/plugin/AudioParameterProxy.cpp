#include "plugin/AudioParameterProxy.h"

#include <utility>

AudioParameterProxy::AudioParameterProxy(juce::RangedAudioParameter& p, std::function<void(float)> cb)
    : parameter(p), lastValue(p.getValue()), callback(std::move(cb))
{
   // Starting from the parameter's own value (not 0) lets the first host change to the range start through, and
   // makes getValue() tell the parameter's value before any change.
   parameter.addListener(this);
}

AudioParameterProxy::~AudioParameterProxy()
{
   parameter.removeListener(this);
   cancelPendingUpdate();
}

void AudioParameterProxy::setValueAsCompleteGesture(float value)
{
   setValue(value, true);
}

void AudioParameterProxy::setValueAsPartOfGesture(float value)
{
   setValue(value, false);
}

void AudioParameterProxy::setValue(float value, bool completeGesture)
{
   const float normalised = parameter.convertTo0to1(value);
   // Stored on every set, also when the parameter holds the value already: the last value then always follows
   // what the owner set, and the notification below comes back equal and is dropped.
   lastValue.exchange(normalised);
   if (normalised == parameter.getValue()) return;

   if (completeGesture) parameter.beginChangeGesture();
   parameter.setValueNotifyingHost(normalised);
   if (completeGesture) parameter.endChangeGesture();
}

void AudioParameterProxy::beginGesture()
{
   parameter.beginChangeGesture();
}

void AudioParameterProxy::endGesture()
{
   parameter.endChangeGesture();
}

float AudioParameterProxy::getValue() const
{
   return parameter.convertFrom0to1(lastValue.load());
}

const juce::String& AudioParameterProxy::getParamId() const
{
   return parameter.paramID;
}

void AudioParameterProxy::parameterValueChanged(int, float newValue)
{
   if (newValue == lastValue.load()) return;
   lastValue.exchange(newValue);

   if (juce::MessageManager::existsAndIsCurrentThread())
   {
      cancelPendingUpdate();
      handleAsyncUpdate();
   }
   else
   {
      triggerAsyncUpdate();
   }
}

void AudioParameterProxy::parameterGestureChanged(int, bool) {}

void AudioParameterProxy::handleAsyncUpdate()
{
   if (!callback) return;
   callback(parameter.convertFrom0to1(lastValue.load()));
}
