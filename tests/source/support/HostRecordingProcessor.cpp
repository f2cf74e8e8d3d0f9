/*
 * Listens to its own parameter notifications and turns each into an event under the mutex, because
 * they may come from any thread. Readers get copies, so a test can walk the events while more
 * arrive.
 */
#include "source/support/HostRecordingProcessor.h"

#include <gtest/gtest.h>

HostRecordingProcessor::HostRecordingProcessor()
{
   addListener(this);
}

HostRecordingProcessor::~HostRecordingProcessor()
{
   removeListener(this);
}

juce::RangedAudioParameter* HostRecordingProcessor::parameter(const juce::String& parameterId) const
{
   // The ID is known only to parameter types that carry one, hence the cast; a parameter that is
   // not ranged is passed over even if its ID matches.
   for (juce::AudioProcessorParameter* p : getParameters())
      if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p); ranged && ranged->paramID == parameterId)
         return ranged;
   ADD_FAILURE() << "no parameter " << parameterId;
   return nullptr;
}

std::vector<HostRecordingProcessor::Event> HostRecordingProcessor::events() const
{
   const std::lock_guard<std::mutex> lock(mutex);
   return recorded;
}

std::vector<std::string> HostRecordingProcessor::eventTexts() const
{
   std::vector<std::string> texts;
   // Works on the copy from events(), which takes the mutex itself. Holding the mutex here as well
   // would deadlock, as it is not recursive.
   for (const Event& e : events())
   {
      switch (e.kind)
      {
      case Event::value:
         texts.push_back(e.parameterId + "=" + juce::String(e.normalisedValue, 6).toStdString());
         break;
      case Event::begin:
         texts.push_back("begin " + e.parameterId);
         break;
      case Event::end:
         texts.push_back("end " + e.parameterId);
         break;
      }
   }
   return texts;
}

void HostRecordingProcessor::clearEvents()
{
   const std::lock_guard<std::mutex> lock(mutex);
   recorded.clear();
}

void HostRecordingProcessor::audioProcessorParameterChanged(juce::AudioProcessor*, int parameterIndex, float newValue)
{
   record(Event::value, parameterIndex, newValue);
}

void HostRecordingProcessor::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int parameterIndex)
{
   record(Event::begin, parameterIndex, 0.0f);
}

void HostRecordingProcessor::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int parameterIndex)
{
   record(Event::end, parameterIndex, 0.0f);
}

// Gesture events pass 0 as their value, which eventTexts leaves out.
void HostRecordingProcessor::record(Event::Kind kind, int parameterIndex, float value)
{
   const auto& parameters = getParameters();
   // Stands when the index is out of range or the parameter has no ID: index 7 is then recorded as
   // "#7".
   std::string id = "#" + std::to_string(parameterIndex);
   if (juce::isPositiveAndBelow(parameterIndex, parameters.size()))
      if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameters[parameterIndex]))
         id = withId->paramID.toStdString();
   // Locked only for the append, after the parameter lookup, so readers wait as briefly as
   // possible.
   const std::lock_guard<std::mutex> lock(mutex);
   recorded.push_back({kind, id, value});
}
