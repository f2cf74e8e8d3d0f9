#include "plugin/ConfirmationAudioParameter.h"

ConfirmationAudioParameter::~ConfirmationAudioParameter()
{
   proxy.reset();
   confirmationAction = nullptr;
   expiryAction = nullptr;
   stopTimer();
}

void ConfirmationAudioParameter::addAsBoolParameterToGroup(juce::AudioProcessorParameterGroup& group,
                                                           const juce::Identifier& id, const juce::String& name)
{
   auto parameter = std::make_unique<juce::AudioParameterBool>(juce::ParameterID(id.toString()), name, false);
   proxy = std::make_unique<AudioParameterProxy>(*parameter,
                                                 [this](float value)
                                                 {
                                                    if (value == 0.0f && confirmationAction) confirmationAction();
                                                 });
   group.addChild(std::move(parameter));
}

void ConfirmationAudioParameter::activate(int seconds)
{
   if (proxy) proxy->setValueAsCompleteGesture(1.0f);
   startTimer(seconds * 1000);
}

void ConfirmationAudioParameter::timerCallback()
{
   stopTimer();
   if (proxy) proxy->setValueAsCompleteGesture(0.0f);
   if (expiryAction) expiryAction(originalValue);
}

bool ConfirmationAudioParameter::isActive() const
{
   return proxy != nullptr && proxy->getValue() > 0.5f;
}
