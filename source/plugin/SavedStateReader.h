// Reads the host's state chunk into a value tree, after checking that JUCE's reader can take the bytes safely and
// at little cost (plugin/ValueTreeStreamCheck.h).
#pragma once

#include <cstddef>

#include <juce_data_structures/juce_data_structures.h>

class LogRate;

namespace SavedStateReader
{

/** The tree at the start of the bytes; an invalid tree for no bytes, and for bytes that are not a well-formed tree
 *  within the reader's limits or whose root is not of rootType (when given), which one warning tells. */
juce::ValueTree read(const void* data, int sizeInBytes, const char* rootType = nullptr);

/** Whether JUCE may decode the state's text form (its LV2 state); one warning tells why not. */
bool mayDecodeText(const char* text, std::size_t size);

/** The warning that tells a refused state: why, where the check stopped, and the state's size. With a rate, the
 *  line goes out when the rate lets it (for refusals a host can repeat). */
void reportRefusal(const char* problem, std::size_t at, std::size_t size, LogRate* rate = nullptr);

} // namespace SavedStateReader
