// Checks bytes of JUCE's binary value-tree form before JUCE reads them. JUCE's reader trusts every count and length
// it meets: a corrupt or hostile saved state can make it allocate gigabytes, loop billions of times over an
// exhausted stream or recurse until the stack runs out. This walk reads the bytes exactly as JUCE's reader does,
// but refuses any count or length that the remaining bytes cannot hold, a stream that ends early, and nesting
// deeper than maxDepth. No JUCE here, so it can be fuzzed on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ValueTreeStreamCheck
{

/** Trees and arrays nested deeper than this are refused. */
constexpr int maxDepth = 32;

struct Result
{
   bool wellFormed = false;
   /** Well formed: the size of the tree in bytes (anything after it is not read). Otherwise: where the walk
    *  stopped. */
   std::size_t length = 0;
   /** Why the bytes were refused; null when well formed. */
   const char* problem = nullptr;
};

/** Walks one tree at the start of the bytes. When canonical is given, the tree is appended to it as JUCE's writer
 *  would write back what JUCE's reader makes of it (values JUCE drops are written as empty values, a text value
 *  ends at its first null). */
Result check(const std::uint8_t* data, std::size_t size, std::string* canonical = nullptr);

} // namespace ValueTreeStreamCheck
