/*
 * Runs a timed host switch: activate() raises it and starts the timer, a host change to 0 runs the
 * confirmation action, and timerCallback() lowers it and passes the kept value on.
 */
#include "plugin/ConfirmationAudioParameter.h"

#include <utility>

ConfirmationAudioParameter::ConfirmationAudioParameter(std::shared_ptr<StepGate> stepGate)
    : gate(stepGate != nullptr ? std::move(stepGate) : StepGate::make())
{
}

void ConfirmationAudioParameter::addAsBoolParameterToGroup(juce::AudioProcessorParameterGroup& group,
                                                           const juce::Identifier& id, const juce::String& name)
{
   auto parameter = std::make_unique<juce::AudioParameterBool>(juce::ParameterID(id.toString()), name, false);
   // Made before the move below: the proxy needs a reference to the parameter, which the group
   // owns afterwards.
   proxy = std::make_unique<AudioParameterProxy>(
       *parameter,
       [this](float value)
       {
          if (value == 0.0f && confirmationAction) confirmationAction();
       },
       gate);
   group.addChild(std::move(parameter));
}

void ConfirmationAudioParameter::activate(int seconds)
{
   if (proxy) proxy->setValueAsCompleteGesture(1.0f);
   window.start(seconds * 1000);
}

void ConfirmationAudioParameter::timerCallback()
{
   // Stopped first, so that a window started by the expiry action is not cancelled here.
   window.stop();
   if (proxy) proxy->setValueAsCompleteGesture(0.0f);
   if (expiryAction) expiryAction(originalValue);
}

bool ConfirmationAudioParameter::isActive() const
{
   return proxy != nullptr && proxy->getValue() > 0.5f;
}
