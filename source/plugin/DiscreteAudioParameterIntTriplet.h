// One snapshot number (900 to 3099) shown to the host as three stepped digit parameters: hundreds (9 to 30), tens
// and ones (0 to 9). A host change of any digit calls the owner back with the whole number.
#pragma once

#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/AudioParameterProxy.h"

class DiscreteAudioParameterIntTriplet
{
public:
   /** Creates the three parameters, appends them to the group (hundreds, tens, ones) and keeps the callback;
    *  proxies and callback held before are replaced. */
   void addAsThreeParametersToGroup(juce::AudioProcessorParameterGroup& group, const juce::Identifier& hundredsId,
                                    const juce::String& hundredsName, const juce::Identifier& tensId,
                                    const juce::String& tensName, const juce::Identifier& onesId,
                                    const juce::String& onesName, std::function<void(float)> callback);

   /** Shows the number on the digits (integer division toward zero), inside gestures, without callbacks. */
   void setValue(int value);
   void setValue(float hundreds, float tens, float ones);

   /** hundreds × 100 + tens × 10 + ones; 0 before the parameters exist. */
   float getValue() const;

   /** Calls the owner back with getValue(), if there is a callback. */
   void reconstructValueAndCallback();

private:
   bool hasParameters() const { return hundreds && tens && ones; }

   std::unique_ptr<AudioParameterProxy> hundreds;
   std::unique_ptr<AudioParameterProxy> tens;
   std::unique_ptr<AudioParameterProxy> ones;
   std::function<void(float)> callback;
};
