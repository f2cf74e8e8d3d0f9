// Whole plug-in instances as the format wrappers make them, and saved states to restore into them.
#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/PluginProcessor.h"

/** A processor made the way the format wrappers make theirs (the wrapper type is read by its constructor). */
std::unique_ptr<PluginProcessor> makePluginInstance(juce::AudioProcessor::WrapperType wrapper);

/** A saved state that follows the channel of the named system (restoring it starts a connection by name). */
juce::MemoryBlock stateFollowingChannel(int channel, const juce::String& systemName, bool mixSnapshotsEnabled = false);
