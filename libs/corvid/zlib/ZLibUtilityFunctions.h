// Compressing buffers and streams with a codec that each thread keeps per compression level.
#ifndef CORVID_ZLIB_ZLIBUTILITYFUNCTIONS_H
#define CORVID_ZLIB_ZLIBUTILITYFUNCTIONS_H

#include "corvid/zlib/ZLibCodec.h"

namespace corvid
{

/** The calling thread's codec of the given level (0 to 9), made on first use and destroyed when the thread
 *  ends; null for a level out of range or when none can be made. Use it on the calling thread only. */
ZLibCodecRef GetThreadLocalZLibCodec(int compressionLevel);

/** Deflates the bytes as an independent block with the thread's codec of that level, leaving addHeaderBytes
 *  and addFooterBytes for the caller around it; null when the level is not 0 to 9 or deflating fails. */
ByteBufferRef DeflateByteBuffer(const uint8* rawBytes, uint32 numRaw, int compressionLevel = 6,
                                uint32 addHeaderBytes = 0, uint32 addFooterBytes = 0);

/** Inflates a block with the thread's codec; null when it fails or states more than maxInflatedSize bytes. The
 *  limit has no default: each caller states what its data may hold. */
ByteBufferRef InflateByteBuffer(const uint8* compressedBytes, uint32 numCompressed, uint32 maxInflatedSize);

/** ZLibCodec::ReadAndDeflateAndWrite() with the thread's codec; B_BAD_ARGUMENT for a level not 0 to 9. */
status_t ReadAndDeflateAndWrite(DataIO& sourceRawIO, DataIO& destDeflatedIO, bool independent, uint32 numBytesToRead,
                                int compressionLevel);

/** ZLibCodec::ReadAndInflateAndWrite() with the thread's codec (the limit has no default either). */
status_t ReadAndInflateAndWrite(DataIO& sourceDeflatedIO, DataIO& destInflatedIO, uint32 maxInflatedSize);

} // namespace corvid

#endif
