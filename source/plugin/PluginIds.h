// Distinct 32-bit plug-in identifiers for every pairing of main input layout, main output layout and plug-in
// type, as formats with one identifier per channel configuration need them, and the cycle counts of the "TI"
// identifiers.
#pragma once

#include <utility>

#include <juce_audio_basics/juce_audio_basics.h>

namespace PluginIds
{

enum Type : int
{
   Native = 0,
   AudioSuite = 1,
   TI = 2,
};

/** The type's base + (input layout index << 8 | output layout index); 0 for an unknown type. A layout outside
 *  the table counts as index 0, like a disabled bus. */
juce::int32 getAAXPluginIDForMainBusConfigAux(const juce::AudioChannelSet& mainInput,
                                              const juce::AudioChannelSet& mainOutput, Type type);

/** The identifier of the layout used as both input and output. */
juce::int32 getIdForSet(const juce::AudioChannelSet& set, Type type);

/** The code's four bytes as characters, most significant first. */
juce::String fourCharIntToString(int code);

/** "Native", "AudioSuite", "TI", or "n/a" for anything else. */
juce::String typeToString(Type type);

/** The cycle-count pair of a "TI" identifier whose input and output layouts are the same; (0, 0) and a warning
 *  for any other identifier. */
std::pair<juce::int32, juce::int32> getCycleCountForPluginId(int pluginId);

/** Works out every identifier of the table once; keeps and logs nothing. */
void test();

} // namespace PluginIds
