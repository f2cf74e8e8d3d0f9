#ifndef QORVCOMMON_UTIL_POINTERTAGS_H
#define QORVCOMMON_UTIL_POINTERTAGS_H

#include "corvid/util/String.h"

namespace qorvcommon
{

/** Writes the pointer value as 16 letters 'A'..'P': its 8 bytes least significant first, low nibble
 *  before high nibble. Used to tag requests with the subscriber that sent them. */
corvid::String PointerToASCII(const void* ptr);

/** Decodes a text made by PointerToASCII (characters after the sixteenth are ignored); a text shorter
 *  than 16 characters gives null. The result comes from outside text and may name an object that no
 *  longer exists: it is only ever a key to look up among registered objects, and must never be
 *  dereferenced before that lookup has found it. */
void* ASCIIToPointer(const corvid::String& text);

/** Makes a numbered name "T #n" from name, where n is one more than the name's own trailing number,
 *  or minNumber when that is larger. */
corvid::String GetUniqueName(const corvid::String& name, corvid::uint32 minNumber);

/** Counts the text's trailing decimal number up by one; a text without one gets optSuffix appended. */
corvid::String IncrementTextSuffix(const corvid::String& text, const char* optSuffix);

} // namespace qorvcommon

#endif
