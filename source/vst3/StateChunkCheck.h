// Checks a VST3 state chunk before JUCE's VST3 wrapper reads it. The wrapper writes its own trailer after the
// processor's state: 8 zero bytes, its private tree (JUCE's binary tree form), the tree's size (8 bytes, little
// endian) and the 15 bytes "JUCEPrivateData". Reading, it takes any chunk of at least 23 bytes that ends in those 15
// as trailered and trusts the size before them: a size larger than the chunk wraps its arithmetic, and it reads the
// private tree at a wild place and hands the processor a size larger than the chunk. This check follows that reading
// and refuses a chunk larger than maxChunkBytes (before looking at it), a trailer whose size does not fit in the chunk
// with the trailer's other fields, and a private tree that JUCE's tree reader could not take safely
// (plugin/ValueTreeStreamCheck.h). No JUCE here, so it can be fuzzed on its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/ValueTreeStreamCheck.h"

namespace StateChunkCheck
{

/** The last bytes of a trailered chunk, without a terminator. */
constexpr char identifier[] = "JUCEPrivateData";
constexpr std::size_t identifierBytes = sizeof(identifier) - 1;
/** The private tree's size before the identifier, and the zero bytes before the private tree. */
constexpr std::size_t sizeFieldBytes = 8;
constexpr std::size_t leadBytes = 8;
/** The trailer without its private tree. */
constexpr std::size_t trailerBytes = leadBytes + sizeFieldBytes + identifierBytes;

/** The largest chunk taken: a state of the largest size the plug-in takes and a private tree of the largest size the
 *  tree check takes, with the trailer's fields. JUCE's own private tree is some 30 bytes. */
constexpr std::size_t maxChunkBytes = 2 * ValueTreeStreamCheck::maxBytes + trailerBytes;

struct Result
{
   bool accepted = false;
   /** Whether JUCE takes the chunk as trailered. */
   bool trailered = false;
   /** Accepted: the bytes JUCE hands the processor (from the chunk's start), and where its private tree lies (none
    *  when privateBytes is 0). */
   std::size_t stateBytes = 0;
   std::size_t privateBegin = 0;
   std::size_t privateBytes = 0;
   /** Refused: where the check stopped, and why. */
   std::size_t at = 0;
   const char* problem = nullptr;
};

/** Checks the chunk as JUCE's wrapper will read it. */
Result check(const std::uint8_t* data, std::size_t size);

} // namespace StateChunkCheck
