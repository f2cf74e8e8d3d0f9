// OSC strings are NUL-terminated and padded with zero bytes to a multiple of 4. These walk them without ever
// reading at or past the end bound they are given.
#ifndef QORVCOMMON_OSC_OSCPADDEDSTRINGS_H
#define QORVCOMMON_OSC_OSCPADDEDSTRINGS_H

#include "corvid/support/CorvidSupport.h"

namespace qorvcommon
{

/** The padded string that starts every bundle. */
inline constexpr char OSC_BUNDLE_MARKER[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};

/** The position after the string's NUL, raised to a multiple of 4 counted from string; null when there is no NUL
 *  before boundary or that position lies beyond it (it may equal it). The pad bytes are not examined. */
const char* OSCGetPointerAfterEndOfString(const char* string, const char* boundary);

/** As above, but the pad bytes must lie before boundary and be zero. On failure null, and *optErrorText (when
 *  given) says why. */
const char* OSCDataAfterAlignedString(const char* string, const char* boundary, const char** optErrorText = nullptr);

/** The string's length plus its NUL, raised to a multiple of 4 (4 for ""). */
corvid::int32 OSCPaddedStrlen(const char* text);

/** Copies the text and its NUL, then zero bytes up to a multiple of 4 counted from out (OSCPaddedStrlen(text) bytes
 *  in all); returns the position after them. */
char* OSCPaddedStrcpy(char* out, const char* text);

/** Walks consecutive padded strings that fill data exactly, storing a pointer to each. False (count then says how
 *  many were read) for more than maxCount strings, a missing NUL, a non-zero pad byte or padding beyond the data. */
bool OSCParseStringList(const char** out, corvid::int32& count, corvid::int32 maxCount, const char* data,
                        corvid::int32 numBytes);

} // namespace qorvcommon

#endif
