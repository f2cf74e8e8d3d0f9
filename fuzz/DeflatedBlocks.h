// What a deflated message says of itself before it is inflated, so that a harness can tell which inputs the library
// must refuse unread.
#ifndef CORVID_FUZZ_DEFLATEDBLOCKS_H
#define CORVID_FUZZ_DEFLATEDBLOCKS_H

#include "corvid/support/ByteOrder.h"
#include "corvid/zlib/ZLibMessageFunctions.h"

namespace corvid_fuzz
{

/** The size field of msg's "_zlib" block; -1 when msg is null, holds no such block, or the block has no header or
 *  a size the format does not allow. */
inline corvid::int64 StatedInflatedSize(const corvid::MessageRef& msg)
{
   corvid::ByteBufferRef block;
   if ((msg() == nullptr) || msg()->FindFlat(corvid::CORVID_ZLIB_FIELD_NAME_STRING, 0, block).IsError() ||
       (block() == nullptr))
      return -1;
   if (block()->GetNumBytes() < corvid::ZLIB_CODEC_HEADER_SIZE) return -1;
   const corvid::uint32 magic = corvid::LoadLittleEndian<corvid::uint32>(block()->GetBuffer());
   if ((magic != corvid::ZLIB_CODEC_HEADER_DEPENDENT) && (magic != corvid::ZLIB_CODEC_HEADER_INDEPENDENT)) return -1;
   const corvid::uint32 size = corvid::LoadLittleEndian<corvid::uint32>(block()->GetBuffer() + 4);
   // Beyond the format: no block at all. (-1 as int64: beside the uint32 size, a bare -1 would become 4294967295.)
   if (size > corvid::ZLIB_CODEC_MAX_INFLATED_SIZE) return -1;
   return size;
}

} // namespace corvid_fuzz

#endif
