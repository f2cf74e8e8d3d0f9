// A zlib deflate and inflate pair with persistent streams, writing and reading compressed blocks:
// a 4-byte magic ('zlib' dependent, 'zlic' independent), the 4-byte inflated size (both little-endian),
// then the output of one sync-flushed deflate over the whole input.
#ifndef CORVID_ZLIB_ZLIBCODEC_H
#define CORVID_ZLIB_ZLIBCODEC_H

#include <zlib.h>

#include "corvid/util/ByteBuffer.h"
#include "corvid/util/DataIO.h"
#include "corvid/util/RefCount.h"

namespace corvid
{

/** Magic of a block that continues the stream of the blocks before it ('zlib'). */
inline constexpr uint32 ZLIB_CODEC_HEADER_DEPENDENT = 0x7A6C6962;

/** Magic of a block that stands alone ('zlic'). */
inline constexpr uint32 ZLIB_CODEC_HEADER_INDEPENDENT = 0x7A6C6963;

/** Bytes of a block's header. */
inline constexpr uint32 ZLIB_CODEC_HEADER_SIZE = 8;

/** The largest inflated size the block format allows; readers take a lower limit from their caller. */
inline constexpr uint32 ZLIB_CODEC_MAX_INFLATED_SIZE = 0x7FFFFFFF;

/** A well-formed block whose size field states more bytes than the caller allows: refused before inflating. */
inline constexpr status_t B_INFLATED_SIZE_OVER_LIMIT("Inflated Size over Limit");

/** One deflate stream and one inflate stream. Dependent blocks share compression history with the blocks
 *  the same codec deflated before (and must be inflated in order by one codec); independent blocks restart
 *  the stream. A codec is used by one thread at a time.
 */
class ZLibCodec : public RefCountable
{
public:
   /** Levels below 0 give 0 (stored), above 9 give 9 (smallest). */
   explicit ZLibCodec(int compressionLevel = 6);
   ~ZLibCodec() override;

   ZLibCodec(const ZLibCodec&) = delete;
   ZLibCodec& operator=(const ZLibCodec&) = delete;

   /** The clamped compression level. */
   int GetCompressionLevel() const { return _compressionLevel; }

   /** A new pooled buffer holding addHeaderBytes bytes for the caller, the block, and addFooterBytes bytes for
    *  the caller; null on failure. */
   ByteBufferRef Deflate(const uint8* rawBytes, uint32 numRaw, bool independent, uint32 addHeaderBytes = 0,
                         uint32 addFooterBytes = 0);

   /** The same into outBuf. B_BAD_ARGUMENT for null input, B_BAD_OBJECT for an unusable stream, B_ZLIB_ERROR
    *  when zlib fails. */
   status_t Deflate(const uint8* rawBytes, uint32 numRaw, bool independent, ByteBuffer& outBuf,
                    uint32 addHeaderBytes = 0, uint32 addFooterBytes = 0);

   /** The size field of a block, or -1 when the bytes are null, fewer than 8, or carry no block magic. */
   int32 GetInflatedSize(const uint8* compressedBytes, uint32 numCompressed, bool* optRetIsIndependent = nullptr) const;

   /** A new pooled buffer holding the inflated block, or null. Fails unless exactly the size field's bytes
    *  come out; sizes above maxInflatedSize are refused before anything is allocated, and memory grows only
    *  as output is produced. */
   ByteBufferRef Inflate(const uint8* compressedBytes, uint32 numCompressed,
                         uint32 maxInflatedSize = ZLIB_CODEC_MAX_INFLATED_SIZE);

   /** The same into outBuf. B_BAD_ARGUMENT for a bad header, B_INFLATED_SIZE_OVER_LIMIT for a size field above
    *  maxInflatedSize, B_BAD_OBJECT for an unusable stream, B_ZLIB_ERROR when the data does not inflate to exactly
    *  the stated size. */
   status_t Inflate(const uint8* compressedBytes, uint32 numCompressed, ByteBuffer& outBuf,
                    uint32 maxInflatedSize = ZLIB_CODEC_MAX_INFLATED_SIZE);

   /** Forgets the inflate stream's history, so that the next block is read as the start of a stream whatever
    *  its magic says. B_BAD_OBJECT for an unusable stream, B_ZLIB_ERROR (and unusable for good) when zlib fails. */
   status_t ResetInflateStream();

   /** Reads numBytesToRead bytes from sourceRawIO and writes them to destDeflatedIO as one block, in chunks. */
   status_t ReadAndDeflateAndWrite(DataIO& sourceRawIO, DataIO& destDeflatedIO, bool independent,
                                   uint32 numBytesToRead);

   /** Reads one block from sourceDeflatedIO and writes its inflated bytes to destInflatedIO. Consumes the
    *  block's bytes and nothing after them. B_BAD_DATA for a bad header, B_INFLATED_SIZE_OVER_LIMIT for a size
    *  field above maxInflatedSize, B_IO_ERROR for a short read or write, B_ZLIB_ERROR when the data does not
    *  inflate to exactly the stated size. */
   status_t ReadAndInflateAndWrite(DataIO& sourceDeflatedIO, DataIO& destInflatedIO,
                                   uint32 maxInflatedSize = ZLIB_CODEC_MAX_INFLATED_SIZE);

private:
   // Reads and checks a block header: B_BAD_ARGUMENT for no block, B_INFLATED_SIZE_OVER_LIMIT for a size field
   // above maxInflatedSize.
   status_t ParseHeader(const uint8* bytes, uint32 numBytes, uint32 maxInflatedSize, bool& retIndependent,
                        uint32& retSize) const;
   status_t StartInflating(bool independent);
   status_t InflateBlockInto(ByteBuffer& outBuf, const uint8* data, uint32 numData, uint32 inflatedSize);
   status_t ResetDeflater();

   int32 _compressionLevel;
   bool _inflateOkay = false;
   z_stream _inflater;
   bool _deflateOkay = false;
   z_stream _deflater;
};

using ZLibCodecRef = Ref<ZLibCodec>;

} // namespace corvid

#endif
