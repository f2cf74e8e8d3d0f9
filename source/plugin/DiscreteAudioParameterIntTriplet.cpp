/*
 * Spreads one whole number over three stepped host parameters and joins them again. Writing splits
 * it into hundreds, tens and ones and sets these inside overlapping gestures; a change that a
 * proxy delivers rebuilds the number from all three for the single callback. While hasParameters()
 * is false, writes do nothing and reads give 0.
 */
#include "plugin/DiscreteAudioParameterIntTriplet.h"

#include <utility>

#include "plugin/DiscreteAudioParameterInt.h"

void DiscreteAudioParameterIntTriplet::addAsThreeParametersToGroup(
    juce::AudioProcessorParameterGroup& group, const juce::Identifier& hundredsId, const juce::String& hundredsName,
    const juce::Identifier& tensId, const juce::String& tensName, const juce::Identifier& onesId,
    const juce::String& onesName, std::function<void(float)> newCallback)
{
   auto makeDigit = [this](const juce::Identifier& id, const juce::String& name, int minValue, int maxValue,
                           std::unique_ptr<AudioParameterProxy>& proxy)
   {
      auto parameter = std::make_unique<DiscreteAudioParameterInt>(id.toString(), name, minValue, maxValue, 0);
      proxy = std::make_unique<AudioParameterProxy>(*parameter, [this](float) { reconstructValueAndCallback(); });
      return parameter;
   };
   // With hundreds from 9 to 30, the three together span 900 to 3099.
   auto h = makeDigit(hundredsId, hundredsName, 9, 30, hundreds);
   auto t = makeDigit(tensId, tensName, 0, 9, tens);
   auto o = makeDigit(onesId, onesName, 0, 9, ones);
   group.addChild(std::move(h), std::move(t), std::move(o));
   callback = std::move(newCallback);
}

void DiscreteAudioParameterIntTriplet::setValue(int value)
{
   if (!hasParameters()) return;
   // 2357 becomes 23, 5 and 7: the hundreds are not cut to one digit.
   setValue(static_cast<float>(value / 100), static_cast<float>((value / 10) % 10), static_cast<float>(value % 10));
}

void DiscreteAudioParameterIntTriplet::setValue(float h, float t, float o)
{
   if (!hasParameters()) return;
   hundreds->beginGesture();
   tens->beginGesture();
   ones->beginGesture();
   hundreds->setValueAsPartOfGesture(h);
   tens->setValueAsPartOfGesture(t);
   ones->setValueAsPartOfGesture(o);
   hundreds->endGesture();
   tens->endGesture();
   ones->endGesture();
}

float DiscreteAudioParameterIntTriplet::getValue() const
{
   if (!hasParameters()) return 0.0f;
   return hundreds->getValue() * 100.0f + tens->getValue() * 10.0f + ones->getValue();
}

void DiscreteAudioParameterIntTriplet::reconstructValueAndCallback()
{
   // The other two digits count as they stand: a host stepping from 1299 to 1300 digit by digit
   // can report 1399 on the way.
   if (callback) callback(getValue());
}
