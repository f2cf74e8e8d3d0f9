/*
 * Ties the three digits to the confirmation switch through callbacks, so neither part needs to
 * know the other. The number in force is kept in the confirmation parameter as a float and rounded
 * when read.
 */
#include "plugin/SnapshotParameterTripletWithConfirmation.h"

#include <utility>

void SnapshotParameterTripletWithConfirmation::addAsParametersToGroup(
    juce::AudioProcessorParameterGroup& group, const juce::Identifier& hundredsId, const juce::String& hundredsName,
    const juce::Identifier& tensId, const juce::String& tensName, const juce::Identifier& onesId,
    const juce::String& onesName, const juce::Identifier& confirmationId, const juce::String& confirmationName,
    std::function<void(int)> newCallback)
{
   callback = std::move(newCallback);
   // The callbacks capture this, so the object must stay at its address for as long as the
   // parameters can call them.
   triplet.addAsThreeParametersToGroup(group, hundredsId, hundredsName, tensId, tensName, onesId, onesName,
                                       [this](float) { confirmation.activate(confirmationSeconds); });
   confirmation.setConfirmationAction(
       [this]
       {
          const float chosen = triplet.getValue();
          // Kept before the callback runs, so a getValue() from inside it already returns the
          // confirmed number.
          confirmation.setOriginalValue(chosen);
          if (callback) callback(juce::roundToInt(chosen));
       });
   confirmation.setExpiryAction([this](float kept) { triplet.setValue(juce::roundToInt(kept)); });
   confirmation.addAsBoolParameterToGroup(group, confirmationId, confirmationName);
}

void SnapshotParameterTripletWithConfirmation::setValue(int value)
{
   // An open window protects the host's unconfirmed digits. With 42 dialled in, setValue(9) leaves
   // 42 showing but keeps 9.
   if (!confirmation.isActive()) triplet.setValue(value);
   confirmation.setOriginalValue(static_cast<float>(value));
}

int SnapshotParameterTripletWithConfirmation::getValue() const
{
   return juce::roundToInt(confirmation.getOriginalValue());
}
