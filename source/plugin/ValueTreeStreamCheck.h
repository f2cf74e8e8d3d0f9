// Checks bytes of JUCE's binary value-tree form before JUCE reads them. JUCE's reader trusts every count and length
// it meets: a corrupt or hostile saved state can make it allocate gigabytes, loop billions of times over an
// exhausted stream or recurse until the stack runs out, and it looks each new property name up among those of its
// tree already read, so a tree of many properties costs the square of their number. This walk reads the bytes
// exactly as JUCE's reader does, but refuses more bytes than maxBytes (before reading any), a root of another type
// than the one asked for (before reading past it), a tree of more than maxProperties properties and a state of more
// than maxNames names (before reading them), any count or length that the remaining bytes cannot hold, a stream that
// ends early, and nesting deeper than maxDepth. No JUCE here, so it can be fuzzed on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ValueTreeStreamCheck
{

/** Trees and arrays nested deeper than this are refused. */
constexpr int maxDepth = 32;

/** The largest state taken, in bytes; the most properties one tree may announce; the most names (trees and
 *  properties) the whole state may announce. The plug-in's own state is a few hundred bytes, in three trees of up to
 *  five properties, and no earlier version wrote more. JUCE's reader looks each new property name up among those of
 *  its tree already read, and puts every name in the process's pool of names, a sorted array: 20 000 properties in
 *  one tree took it 0.1 to 0.7 s, some 60 KB of distinct names in trees of 255 properties 2.5 to 6 ms (JUCE at -O3;
 *  25 ms at -O0), the costliest shape measured within these bounds. */
constexpr std::size_t maxBytes = 64 * 1024;
constexpr std::int32_t maxProperties = 256;
constexpr std::int32_t maxNames = 1024;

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
 *  ends at its first null). When rootType is given, a root of any other type is refused. */
Result check(const std::uint8_t* data, std::size_t size, std::string* canonical = nullptr,
             const char* rootType = nullptr);

/** The longest text form of a state taken, in bytes: its size, the dot, the digits of maxBytes and a terminator. */
constexpr std::size_t maxTextBytes = 16 + (maxBytes * 8 + 5) / 6;

/** Checks a state in JUCE's text form ("<size>.<base-64 digits>", as the LV2 state keeps it) before JUCE decodes it.
 *  JUCE's decoder makes room for the size the text announces before it reads a digit, whatever the digits hold:
 *  refused are a text longer than maxTextBytes and a size that is no plain decimal number or above maxBytes. A text
 *  without a dot decodes to nothing and passes. Result::length tells where the check stopped. */
Result checkText(const char* text, std::size_t size);

} // namespace ValueTreeStreamCheck
