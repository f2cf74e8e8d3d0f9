// A bare audio processor for parameter tests, standing in for the host side: it owns the parameters it is given
// and records, from any thread, every value the host is told of and every gesture begun or ended.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

class HostRecordingProcessor : public juce::AudioProcessor, private juce::AudioProcessorListener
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

   // ---- juce::AudioProcessor ----
   const juce::String getName() const override { return "Host recording processor"; }
   void prepareToPlay(double, int) override {}
   void releaseResources() override {}
   void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
   double getTailLengthSeconds() const override { return 0.0; }
   bool acceptsMidi() const override { return false; }
   bool producesMidi() const override { return false; }
   juce::AudioProcessorEditor* createEditor() override { return nullptr; }
   bool hasEditor() const override { return false; }
   int getNumPrograms() override { return 1; }
   int getCurrentProgram() override { return 0; }
   void setCurrentProgram(int) override {}
   const juce::String getProgramName(int) override { return {}; }
   void changeProgramName(int, const juce::String&) override {}
   void getStateInformation(juce::MemoryBlock&) override {}
   void setStateInformation(const void*, int) override {}

private:
   void audioProcessorParameterChanged(juce::AudioProcessor*, int parameterIndex, float newValue) override;
   void audioProcessorChanged(juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
   void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int parameterIndex) override;
   void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int parameterIndex) override;
   void record(Event::Kind kind, int parameterIndex, float value);

   mutable std::mutex mutex;
   std::vector<Event> recorded;
};
