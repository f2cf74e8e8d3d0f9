// Reads the host's state chunk into a value tree, after checking that JUCE's reader can take the bytes safely and
// at little cost (plugin/ValueTreeStreamCheck.h).
#pragma once

#include <cstddef>
#include <optional>

#include <juce_data_structures/juce_data_structures.h>

class LogRate;

namespace SavedStateReader
{

/** The tree at the start of the bytes; an invalid tree for no bytes, and for bytes that are not a well-formed tree
 *  within the reader's limits or whose root is not of rootType (when given), which one warning tells (within the
 *  rate, when given: see reportRefusal()). */
juce::ValueTree read(const void* data, int sizeInBytes, const char* rootType = nullptr, LogRate* rate = nullptr);

/** Whether JUCE may decode the state's text form (its LV2 state); one warning tells why not (within the rate, when
 *  given). */
bool mayDecodeText(const char* text, std::size_t size, LogRate* rate = nullptr);

/** A refused state, for reportRefusal(): why, where the check stopped, and the state's size. */
struct Refusal
{
   const char* problem = nullptr;
   std::size_t at = 0;
   std::size_t size = 0;
};

/** Takes the state's text form that the settings (or their fallback) keep under the key out of JUCE's way when JUCE
 *  may not decode it, leaving an empty text in its place (the Standalone's settings, which JUCE's window decodes as it
 *  is made, before anything can check the text): the instance then starts with its own state. What was taken out, to
 *  be told once the instance's log is there. */
std::optional<Refusal> takeOutUndecodableText(juce::PropertySet& settings, const juce::String& key);

/** The warning that tells a refused state: why, where the check stopped, and the state's size. With a rate, the
 *  line goes out when the rate lets it (for refusals a host can repeat). */
void reportRefusal(const char* problem, std::size_t at, std::size_t size, LogRate* rate = nullptr);

} // namespace SavedStateReader
