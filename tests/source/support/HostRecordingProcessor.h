// A bare audio processor for parameter tests, standing in for the host side: it owns the parameters it is given
// and records, from any thread, every value the host is told of and every gesture begun or ended.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "source/support/BareAudioProcessor.h"

class HostRecordingProcessor : public BareAudioProcessor, private juce::AudioProcessorListener
{
public:
   struct Event
   {
      enum Kind
      {
         value,
         begin,
         end,
      };
      Kind kind;
      std::string parameterId;
      float normalisedValue; // for value events
   };

   HostRecordingProcessor();
   ~HostRecordingProcessor() override;

   /** Adds the parameter at the top level and returns it. */
   template <typename Parameter>
   Parameter& add(std::unique_ptr<Parameter> parameter)
   {
      Parameter& held = *parameter;
      addParameter(parameter.release());
      return held;
   }

   /** The parameter with this ID; fails the test and returns null when there is none. */
   juce::RangedAudioParameter* parameter(const juce::String& parameterId) const;

   std::vector<Event> events() const;
   /** "begin X", "X=0.250000", "end X": one line per event, values with six decimal places. */
   std::vector<std::string> eventTexts() const;
   void clearEvents();

private:
   void audioProcessorParameterChanged(juce::AudioProcessor*, int parameterIndex, float newValue) override;
   void audioProcessorChanged(juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
   void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int parameterIndex) override;
   void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int parameterIndex) override;
   void record(Event::Kind kind, int parameterIndex, float value);

   mutable std::mutex mutex;
   std::vector<Event> recorded;
};
