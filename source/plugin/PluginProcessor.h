// The plug-in's audio processor: stereo pass-through buses, the program stub, the host state chunk and the
// members that one plug-in instance owns (library set-up, system client, host parameters). Making and deleting one
// opens no socket, starts no thread and writes no file (hosts and the LV2 build step make instances only to ask about
// them): the logging, the discovery, the parameter watcher and the Standalone's connection start when the instance
// is first used, in every format (a prepare while a format's client makes the instance is no use: see
// InstantiationScope). A host may delete it on any thread: every step of the instance on the message thread runs
// under one gate, which the destructor closes first (see StepGate).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include <juce_audio_processors/juce_audio_processors.h>

#include "common/LoggingSetup.h"
#include "corvid/system/SetupSystem.h"
#include "plugin/AutomatedPluginParameters.h"
#include "plugin/HostParameterChangeWatch.h"
#include "tessera/TesseraClient.h"
#include "util/AliveToken.h"
#include "util/LibrarySetupTurn.h"
#include "util/LogRate.h"

class PluginProcessor : public juce::AudioProcessor
{
public:
   PluginProcessor();
   /** Any thread. Waits for the step running now on the message thread (of this instance, or of another that may
    *  reach this one's connection through what their connections share), and no step of this instance starts
    *  afterwards; its parts go while no step runs, and what belongs to the message thread is handed over to it. */
   ~PluginProcessor() override;
   PluginProcessor(const PluginProcessor&) = delete;
   PluginProcessor& operator=(const PluginProcessor&) = delete;

   const juce::String getName() const override;
   /** Starts the instance's use (below) before it prepares, except within an InstantiationScope. */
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
   /** Any thread. Starts the instance's use (below); the owners apply their children on the message thread (at once
    *  when called there, except the client's connection, which follows on the next loop turn). */
   void setStateInformation(const void* data, int sizeInBytes) override;

   juce::int32 getAAXPluginIDForMainBusConfig(const juce::AudioChannelSet& mainInput,
                                              const juce::AudioChannelSet& mainOutput,
                                              bool idForAudioSuite) const override;
   bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

   /** Any thread but the audio thread; the first call only: holds the logging (set up by the first instance in
    *  use, torn down when the last one goes) and counts the instance in it, attaches the client to the discovery
    *  and, in the Standalone program, connects to the system named by connectToVariable (the last two on the
    *  message thread: on the next loop turn when called on another thread). Called when the host prepares the
    *  instance (an LV2 host: activates it), restores a state or changes a parameter (a change on the audio thread is
    *  handed over by the parameter poller), and when the editor is shown. */
   void startUsing();
   /** Whether startUsing() has run. */
   bool isInUse() const noexcept { return inUse.load(); }

   TesseraClient& getClient() noexcept { return client; }
   AutomatedPluginParameters& getParameters() noexcept { return parameters; }
   /** The rate of the lines that refused states cause: a host may offer the same one again and again (a preset
    *  browser, a script), through any entry. */
   LogRate& getStateRefusalRate() noexcept { return stateRefusals; }

   /** The Standalone program connects at start to the system that this environment variable names. */
   static constexpr const char* connectToVariable = "TESSERIX_CONNECT_TO";

   /** The one program's name until the host renames it: hosts list it (the LV2 bundle names its preset by it). */
   static constexpr const char* defaultProgramName = "Default";

   /** Type of the root of the host state chunk. */
   static const juce::Identifier stateType;

private:
   /** Runs the step now on the message thread (or with no message loop), else on the loop's next turn. */
   void onMessageThread(std::function<void()> step);

   StepGate::Hold teardown; // first: held by the destructor until every other member is gone
   // Every step of the instance on the message thread (library callbacks, discovery reports, host changes handed
   // over, kept values, posted steps) runs under it.
   const std::shared_ptr<StepGate> gate = StepGate::make();
   std::shared_ptr<LoggingSetup> logging; // held until everything that may log is gone
   LogRate stateRefusals;                 // says what it left out as it goes, before the logging
   // A guest in the host's process: the library's own state only (no signal disposition changed), made and destroyed
   // in the library's turn.
   LibrarySetupTurn::Held<corvid::CompleteSetupSystem> setupSystem{false, corvid::ProcessRole::Guest};
   std::once_flag useOnce;
   std::atomic<bool> inUse{false};
   TesseraClient client{TesseraClient::defaultGatewaysFactory(), gate};
   AutomatedPluginParameters parameters{*this, client, gate};
   HostParameterChangeWatch hostChanges{*this, [this] { startUsing(); }, gate};
   juce::String programName{defaultProgramName};
   AliveToken aliveToken{gate};
};
