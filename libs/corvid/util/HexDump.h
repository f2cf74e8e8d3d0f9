// Text forms of bytes: annotated hex dumps (to a file, the log or a String), the compact hex form and its parser.
#ifndef CORVID_UTIL_HEXDUMP_H
#define CORVID_UTIL_HEXDUMP_H

#include <cstdio>

#include "corvid/util/ByteBuffer.h"
#include "corvid/util/Queue.h"
#include "corvid/util/String.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

// Every dump comes in four forms for the same bytes: a pointer and a count (null prints "NULL buffer"), a
// ByteBuffer (its valid bytes), a ConstByteBufferRef (null counts as a null pointer) and a Queue<uint8>.
//
// With columns >= 1 the dump is a header "--- description (N bytes): " padded with dashes to the width of a dump
// line, then lines "0000: ab.c [61 62 0a 63]" of `columns` bytes each. With columns == 0 it is the compact form
// "description: [61 62 0a]". A description of 200 characters or more is left out of the annotated header.

/** Writes a dump to the file (stdout when null). */
void PrintHexBytes(const void* bytes, uint32 numBytes, const char* description = nullptr, uint32 columns = 16,
                   FILE* file = nullptr);
void PrintHexBytes(const ByteBuffer& bytes, const char* description = nullptr, uint32 columns = 16,
                   FILE* file = nullptr);
void PrintHexBytes(const ConstByteBufferRef& bytes, const char* description = nullptr, uint32 columns = 16,
                   FILE* file = nullptr);
void PrintHexBytes(const Queue<uint8>& bytes, const char* description = nullptr, uint32 columns = 16,
                   FILE* file = nullptr);

/** Writes a dump to the log at the level: the header and every dump line each as one event with a preamble. */
void LogHexBytes(int logLevel, const void* bytes, uint32 numBytes, const char* description = nullptr,
                 uint32 columns = 16);
void LogHexBytes(int logLevel, const ByteBuffer& bytes, const char* description = nullptr, uint32 columns = 16);
void LogHexBytes(int logLevel, const ConstByteBufferRef& bytes, const char* description = nullptr, uint32 columns = 16);
void LogHexBytes(int logLevel, const Queue<uint8>& bytes, const char* description = nullptr, uint32 columns = 16);

/** The dump as text (the compact form and the "NULL buffer" line without a final newline). */
String HexBytesToAnnotatedString(const void* bytes, uint32 numBytes, const char* description = nullptr,
                                 uint32 columns = 16);
String HexBytesToAnnotatedString(const ByteBuffer& bytes, const char* description = nullptr, uint32 columns = 16);
String HexBytesToAnnotatedString(const ConstByteBufferRef& bytes, const char* description = nullptr,
                                 uint32 columns = 16);
String HexBytesToAnnotatedString(const Queue<uint8>& bytes, const char* description = nullptr, uint32 columns = 16);

/** The bytes as space-separated lower-case hex pairs, e.g. "00 ff 10" (empty when memory runs out). A null
 *  ConstByteBufferRef gives "(null)". */
String HexBytesToString(const void* bytes, uint32 numBytes);
String HexBytesToString(const ByteBuffer& bytes);
String HexBytesToString(const ConstByteBufferRef& bytes);
String HexBytesToString(const Queue<uint8>& bytes);

/** One byte per token (tokens separated by white space): a hex number (its low 8 bits; 0 when unreadable), '/'
 *  and a character (that character), or a backslash and a C escape letter. Null when memory runs out. */
ByteBufferRef ParseHexBytes(const char* text);

} // namespace corvid

#endif
