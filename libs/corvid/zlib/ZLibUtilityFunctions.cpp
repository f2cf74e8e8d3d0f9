/*
 * Keeps one codec per compression level for each thread and runs the one-call deflate and inflate
 * functions on them. Each of these functions gets its codec from GetThreadLocalZLibCodec and hands
 * it the whole job; a null codec comes back as a null buffer or B_BAD_ARGUMENT. The table is
 * thread_local, so no lock is taken and later calls at the same level reuse the codec.
 */
#include "corvid/zlib/ZLibUtilityFunctions.h"

namespace corvid
{

namespace
{

// Each thread's codecs, one per level; they go with their thread.
struct ThreadCodecs
{
   ZLibCodecRef codecs[10];
};
thread_local ThreadCodecs _threadCodecs;

// The codec that the free inflate functions use (inflating does not depend on the level).
constexpr int INFLATE_LEVEL = 6;

} // namespace

ZLibCodecRef GetThreadLocalZLibCodec(int compressionLevel)
{
   // The level is the index into the ten slots, so it must be checked before the lookup.
   if ((compressionLevel < 0) || (compressionLevel > 9)) return ZLibCodecRef();

   ZLibCodecRef& slot = _threadCodecs.codecs[compressionLevel];
   // A failed allocation leaves the slot null, so the next call for this level tries again.
   if (slot() == nullptr)
   {
      ZLibCodec* codec = newnothrow ZLibCodec(compressionLevel);
      if (codec == nullptr)
         CORVID_WARN_OUT_OF_MEMORY;
      else
         slot.SetRef(codec);
   }
   return slot;
}

ByteBufferRef DeflateByteBuffer(const uint8* rawBytes, uint32 numRaw, int compressionLevel, uint32 addHeaderBytes,
                                uint32 addFooterBytes)
{
   ZLibCodecRef codec = GetThreadLocalZLibCodec(compressionLevel);
   return codec() ? codec()->Deflate(rawBytes, numRaw, true, addHeaderBytes, addFooterBytes) : ByteBufferRef();
}

ByteBufferRef InflateByteBuffer(const uint8* compressedBytes, uint32 numCompressed, uint32 maxInflatedSize)
{
   ZLibCodecRef codec = GetThreadLocalZLibCodec(INFLATE_LEVEL);
   return codec() ? codec()->Inflate(compressedBytes, numCompressed, maxInflatedSize) : ByteBufferRef();
}

status_t ReadAndDeflateAndWrite(DataIO& sourceRawIO, DataIO& destDeflatedIO, bool independent, uint32 numBytesToRead,
                                int compressionLevel)
{
   ZLibCodecRef codec = GetThreadLocalZLibCodec(compressionLevel);
   return codec() ? codec()->ReadAndDeflateAndWrite(sourceRawIO, destDeflatedIO, independent, numBytesToRead)
                  : B_BAD_ARGUMENT;
}

status_t ReadAndInflateAndWrite(DataIO& sourceDeflatedIO, DataIO& destInflatedIO, uint32 maxInflatedSize)
{
   ZLibCodecRef codec = GetThreadLocalZLibCodec(INFLATE_LEVEL);
   return codec() ? codec()->ReadAndInflateAndWrite(sourceDeflatedIO, destInflatedIO, maxInflatedSize) : B_BAD_ARGUMENT;
}

} // namespace corvid
