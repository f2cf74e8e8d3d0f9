#include "plugin/AudioParameterProxy.h"

#include <utility>

AudioParameterProxy::AudioParameterProxy(juce::RangedAudioParameter& p, std::function<void(float)> cb)
    : parameter(p), lastValue(p.getValue()), callback(std::move(cb))
{
   // Starting from the parameter's own value (not 0) lets the first host change to the range start through, and
   // makes getValue() tell the parameter's value before any change.
   poller->add(*this);
   parameter.addListener(this);
}

AudioParameterProxy::~AudioParameterProxy()
{
   parameter.removeListener(this);
   poller->remove(*this); // a change still flagged is never delivered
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

   if (poller->isMessageThread())
   {
      ParameterChangePoller::unflag(*this); // this change is newer than one flagged from another thread
      deliverChange();
   }
   else
   {
      poller->flag(*this);
   }
}

void AudioParameterProxy::parameterGestureChanged(int, bool) {}

void AudioParameterProxy::deliverChange()
{
   if (!callback) return;
   callback(parameter.convertFrom0to1(lastValue.load()));
}
