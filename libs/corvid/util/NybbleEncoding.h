// The nybble encoding: each byte as two letters 'A'..'P', low four bits first ("abc" <-> "BGCGDG").
#ifndef CORVID_UTIL_NYBBLEENCODING_H
#define CORVID_UTIL_NYBBLEENCODING_H

#include "corvid/util/ByteBuffer.h"
#include "corvid/util/String.h"

namespace corvid
{

/** Replaces out with the encoding of the bytes (out is unchanged on failure). */
status_t NybbleizeData(const uint8* bytes, uint32 byteCount, String& out);
status_t NybbleizeData(const ByteBuffer& bytes, String& out);

/** Decodes text into out. An odd length or a letter outside 'A'..'P' is logged and gives B_BAD_DATA (the bytes
 *  decoded before a bad letter stay in out). */
status_t DenybbleizeData(const String& text, ByteBuffer& out);

/** The encoding of the string's characters; empty on failure. */
String NybbleizeString(const String& text);

/** The decoded bytes as a string (which ends at the first NUL byte); empty on failure. */
String DenybbleizeString(const String& text);

} // namespace corvid

#endif
