// The plug-in's audio processor: stereo pass-through buses, the program stub, the host state chunk and the
// members that one plug-in instance owns (library set-up, system client, host parameters).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "corvid/system/SetupSystem.h"
#include "plugin/AutomatedPluginParameters.h"
#include "tessera/TesseraClient.h"

class PluginProcessor : public juce::AudioProcessor
{
public:
   PluginProcessor();
   ~PluginProcessor() override;
   PluginProcessor(const PluginProcessor&) = delete;
   PluginProcessor& operator=(const PluginProcessor&) = delete;

   const juce::String getName() const override;
   void prepareToPlay(double sampleRate, int samplesPerBlock) override;
   void releaseResources() override;
   void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
   using juce::AudioProcessor::processBlock;
   double getTailLengthSeconds() const override;
   bool acceptsMidi() const override;
   bool producesMidi() const override;
   bool isMidiEffect() const override;

   juce::AudioProcessorEditor* createEditor() override;
   bool hasEditor() const override;

   int getNumPrograms() override;
   int getCurrentProgram() override;
   void setCurrentProgram(int index) override;
   const juce::String getProgramName(int index) override;
   void changeProgramName(int index, const juce::String& newName) override;

   /** Any thread, at once: the chunk of the state as of the last change or restore (the owners publish it), so a
    *  save right after a restore returns what was restored, before or after the message loop has applied it. */
   void getStateInformation(juce::MemoryBlock& destData) override;
   /** Any thread. The owners apply their children on the message thread (at once when called there, except the
    *  client's connection, which follows on the next loop turn). */
   void setStateInformation(const void* data, int sizeInBytes) override;

   juce::int32 getAAXPluginIDForMainBusConfig(const juce::AudioChannelSet& mainInput,
                                              const juce::AudioChannelSet& mainOutput,
                                              bool idForAudioSuite) const override;
   bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

   TesseraClient& getClient() noexcept { return client; }
   AutomatedPluginParameters& getParameters() noexcept { return parameters; }

   /** The Standalone program connects at start to the system that this environment variable names. */
   static constexpr const char* connectToVariable = "TESSERIX_CONNECT_TO";

   /** The one program's name until the host renames it: hosts list it (the LV2 bundle names its preset by it). */
   static constexpr const char* defaultProgramName = "Default";

   /** Type of the root of the host state chunk. */
   static const juce::Identifier stateType;

private:
   corvid::CompleteSetupSystem setupSystem{false};
   TesseraClient client;
   AutomatedPluginParameters parameters{*this, client};
   juce::String programName{defaultProgramName};
};
