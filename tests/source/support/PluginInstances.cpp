/*
 * Creates processors under a chosen wrapper type and builds saved states as value trees written to
 * a stream.
 */
#include "source/support/PluginInstances.h"

std::unique_ptr<PluginProcessor> makePluginInstance(juce::AudioProcessor::WrapperType wrapper)
{
   // Both settings must be in place before createPluginFilter, since the constructor reads the
   // wrapper type. They are put back to undefined afterwards, so a processor made later by other
   // means does not inherit it.
   juce::PluginHostType::jucePlugInClientCurrentWrapperType = wrapper;
   juce::AudioProcessor::setTypeOfNextNewPlugin(wrapper);
   // Null when the filter made is not a PluginProcessor.
   std::unique_ptr<PluginProcessor> made(dynamic_cast<PluginProcessor*>(createPluginFilter()));
   juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
   juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
   return made;
}

juce::MemoryBlock stateFollowingChannel(int channel, const juce::String& systemName, bool mixSnapshotsEnabled)
{
   juce::ValueTree root(PluginProcessor::stateType);
   juce::ValueTree parameters("QVR_PluginParameters");
   parameters.setProperty("QVR_SelectedChannelIndex", channel, nullptr);
   // Left out rather than written as false, so the state looks like one that never named the
   // setting.
   if (mixSnapshotsEnabled) parameters.setProperty("QVR_MixSnapshotsEnabled", true, nullptr);
   juce::ValueTree client("TesseraClient_TesseraClient");
   client.setProperty("TesseraClient_ConnectedSystemName", systemName, nullptr);
   root.appendChild(parameters, nullptr);
   root.appendChild(client, nullptr);
   juce::MemoryOutputStream stream;
   root.writeToStream(stream);
   return stream.getMemoryBlock();
}
