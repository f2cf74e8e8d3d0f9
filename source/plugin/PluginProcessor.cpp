#include "plugin/PluginProcessor.h"

#include <cstdlib>
#include <utility>

#include "common/LoggingSetup.h"
#include "gui/PluginEditor.h"
#include "plugin/InstantiationScope.h"
#include "plugin/PluginIds.h"
#include "plugin/SavedStateReader.h"
#include "util/PluginLog.h"

const juce::Identifier PluginProcessor::stateType("TesseraControllerState");

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
   suspendProcessing(true);
   PluginIds::test();
}

PluginProcessor::~PluginProcessor()
{
   // The host may delete the instance on a thread of its own while the message loop runs: the step running there now
   // is waited for, none of this instance runs from here on, and no step runs until the members are gone.
   teardown = gate->closeAndHold();
   // An instance never used stays so (a host change handed over now finds its use closed); a first use running on
   // another thread is waited for.
   std::call_once(useOnce, [] {});
   if (logging) logging->unregisterPluginInstance();
}

void PluginProcessor::startUsing()
{
   std::call_once(useOnce,
                  [this]
                  {
                     hostChanges.stop();
                     hostChanges.getPoller().startWatching(); // host changes on other threads are handed over
                     logging = LoggingSetup::acquire(juce::PluginHostType().getHostDescription());
                     logging->registerPluginInstance();
                     TESSERIX_LOG_INFO("Running as: {}", getWrapperTypeDescription(wrapperType));
                     client.startDiscovery();
                     const char* systemName = std::getenv(connectToVariable);
                     if (wrapperType == wrapperType_Standalone && systemName != nullptr && *systemName != 0)
                     {
                        const juce::String name(juce::CharPointer_UTF8{systemName});
                        onMessageThread([this, name] { client.connectWithSystemName(name); });
                     }
                     inUse.store(true);
                  });
}

void PluginProcessor::onMessageThread(std::function<void()> step)
{
   auto* manager = juce::MessageManager::getInstanceWithoutCreating();
   if (manager == nullptr || manager->isThisTheMessageThread())
      step();
   else
      aliveToken.callAsync(std::move(step));
}

const juce::String PluginProcessor::getName() const
{
   return "Tesserix Plugin";
}

void PluginProcessor::prepareToPlay(double, int)
{
   // A format's client may prepare while it makes the instance (JUCE's LV2 client does, inside the host's
   // instantiate(), which a scan calls too): that is no use.
   if (!InstantiationScope::isOpen()) startUsing();
   suspendProcessing(false);
}

void PluginProcessor::releaseResources() {}

void PluginProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
   juce::ScopedNoDenormals noDenormals;
   // The formats' play heads read what the host handed over with the block: no lock, no system call.
   bool rolling = false;
   if (juce::AudioPlayHead* head = getPlayHead())
      if (const juce::Optional<juce::AudioPlayHead::PositionInfo> position = head->getPosition())
         rolling = position->getIsPlaying();
   parameters.hostBlockBegins(rolling);
   const int outputs = juce::jmin(getTotalNumOutputChannels(), buffer.getNumChannels());
   for (int channel = getTotalNumInputChannels(); channel < outputs; ++channel)
      buffer.clear(channel, 0, buffer.getNumSamples());
}

double PluginProcessor::getTailLengthSeconds() const
{
   return 0.0;
}

bool PluginProcessor::acceptsMidi() const
{
   return false;
}

bool PluginProcessor::producesMidi() const
{
   return false;
}

bool PluginProcessor::isMidiEffect() const
{
   return false;
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
   auto* editor = new PluginEditor(*this, parameters, client);
   editor->onShown = [this] { startUsing(); };
   return editor;
}

bool PluginProcessor::hasEditor() const
{
   return true;
}

int PluginProcessor::getNumPrograms()
{
   return 1;
}

int PluginProcessor::getCurrentProgram()
{
   return 0;
}

void PluginProcessor::setCurrentProgram(int) {}

const juce::String PluginProcessor::getProgramName(int)
{
   return programName;
}

void PluginProcessor::changeProgramName(int, const juce::String& newName)
{
   programName = newName;
}

juce::int32 PluginProcessor::getAAXPluginIDForMainBusConfig(const juce::AudioChannelSet& mainInput,
                                                            const juce::AudioChannelSet& mainOutput,
                                                            bool idForAudioSuite) const
{
   return PluginIds::getAAXPluginIDForMainBusConfigAux(mainInput, mainOutput,
                                                       idForAudioSuite ? PluginIds::AudioSuite : PluginIds::Native);
}

bool PluginProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
   return layouts.getMainOutputChannelSet() == layouts.getMainInputChannelSet();
}

void PluginProcessor::getStateInformation(juce::MemoryBlock& destData)
{
   juce::ValueTree tree(stateType);
   parameters.getStateInformation(tree);
   client.getStateInformation(tree);
   juce::MemoryOutputStream stream(destData, false);
   tree.writeToStream(stream);
   stream.flush();
}

void PluginProcessor::setStateInformation(const void* data, int sizeInBytes)
{
   startUsing();
   if (sizeInBytes <= 0 || data == nullptr) return;
   // The framework's reader trusts the counts in the bytes and pays the square of a tree's properties: a chunk that
   // is not ours, or that it cannot read safely and at little cost, is refused (with one line) before it reads it.
   const juce::ValueTree tree =
       SavedStateReader::read(data, sizeInBytes, stateType.getCharPointer().getAddress(), &stateRefusals);
   if (!tree.isValid()) return;
   // A root of ours without its parts is taken (nothing of it is read), but told at the rate of refusals.
   client.setStateInformation(tree, &stateRefusals);
   parameters.setStateInformation(tree, &stateRefusals);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
   auto* made = new PluginProcessor();
   InstantiationScope::noteMade(*made);
   return made;
}
