// Reads the host's state chunk into a value tree, after checking that JUCE's reader can take the bytes safely.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace SavedStateReader
{

/** The tree at the start of the bytes; an invalid tree for no bytes or for bytes that are not a well-formed tree
 *  within the reader's limits (a warning tells why). */
juce::ValueTree read(const void* data, int sizeInBytes);

} // namespace SavedStateReader
