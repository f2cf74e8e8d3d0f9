// A snapshot number as three digit parameters and a confirmation switch: a host change of the digits opens a
// 5-second window; turning the switch off inside it passes the digits' number on, and without that the digits
// go back to the number last reported.
#pragma once

#include <functional>

#include "plugin/ConfirmationAudioParameter.h"
#include "plugin/DiscreteAudioParameterIntTriplet.h"

class SnapshotParameterTripletWithConfirmation
{
public:
   /** How long a digit change waits for its confirmation. */
   static constexpr int confirmationSeconds = 5;

   /** Appends the three digits and then the switch to the group; the callback gets each confirmed number. */
   void addAsParametersToGroup(juce::AudioProcessorParameterGroup& group, const juce::Identifier& hundredsId,
                               const juce::String& hundredsName, const juce::Identifier& tensId,
                               const juce::String& tensName, const juce::Identifier& onesId,
                               const juce::String& onesName, const juce::Identifier& confirmationId,
                               const juce::String& confirmationName, std::function<void(int)> callback);

   /** The system's current number: shown on the digits unless a window is open, and kept in every case. */
   void setValue(int value);
   /** The kept number. */
   int getValue() const;

private:
   std::function<void(int)> callback;
   DiscreteAudioParameterIntTriplet triplet;
   ConfirmationAudioParameter confirmation;
};
