// The plug-in's audio processor: stereo pass-through buses, the program stub, the host state chunk and the
// members that one plug-in instance owns (library set-up, system client, host parameters).
#pragma once

#include <memory>
#include <mutex>

#include <juce_audio_processors/juce_audio_processors.h>

#include "corvid/system/SetupSystem.h"
#include "plugin/AutomatedPluginParameters.h"
#include "tessera/TesseraClient.h"
#include "util/AliveToken.h"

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

   /** Any thread. Off the message thread the chunk is still made there, so it is never torn by a change in
    *  flight; when the message thread does not answer in time, the last chunk made there is handed out. */
   void getStateInformation(juce::MemoryBlock& destData) override;
   /** Restores on the message thread; a call from another thread is carried over to it. */
   void setStateInformation(const void* data, int sizeInBytes) override;

   juce::int32 getAAXPluginIDForMainBusConfig(const juce::AudioChannelSet& mainInput,
                                              const juce::AudioChannelSet& mainOutput,
                                              bool idForAudioSuite) const override;
   bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

   TesseraClient& getClient() noexcept { return client; }
   AutomatedPluginParameters& getParameters() noexcept { return parameters; }

   /** The Standalone program connects at start to the system that this environment variable names. */
   static constexpr const char* connectToVariable = "TESSERIX_CONNECT_TO";

   /** Type of the root of the host state chunk. */
   static const juce::Identifier stateType;

   /** How long a save off the message thread waits for the message thread. */
   static constexpr int offThreadSaveTimeoutMilliseconds = 1000;

private:
   /** Message thread: the chunk of the current state; kept as the last chunk made there. */
   juce::MemoryBlock writeStateChunk();
   /** Message thread: gives the tree's children to their owners. */
   void restoreState(const juce::ValueTree& tree);
   juce::MemoryBlock stateFromMessageThread();

   corvid::CompleteSetupSystem setupSystem{false};
   TesseraClient client;
   AutomatedPluginParameters parameters{*this, client};
   juce::String programName;

   std::mutex lastChunkMutex;
   juce::MemoryBlock lastChunk;
   AliveToken alive; // last: steps posted to the message loop find this instance gone before anything else goes
};
