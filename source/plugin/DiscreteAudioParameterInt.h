// An integer host parameter that tells the host it moves in steps.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class DiscreteAudioParameterInt : public juce::AudioParameterInt
{
public:
   DiscreteAudioParameterInt(const juce::String& parameterID, const juce::String& parameterName, int minValue,
                             int maxValue, int defaultValue)
       : juce::AudioParameterInt(juce::ParameterID(parameterID), parameterName, minValue, maxValue, defaultValue)
   {
   }

   bool isDiscrete() const override { return true; }
};
