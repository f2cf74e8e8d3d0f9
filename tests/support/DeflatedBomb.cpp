#include "support/DeflatedBomb.h"

#include <vector>
#include <zlib.h>

#include "corvid/support/ByteOrder.h"
#include "corvid/zlib/ZLibMessageFunctions.h"

using namespace corvid;

namespace test_support
{

namespace
{

// Feeds bytes through the stream, appending its output; false when zlib fails.
bool DeflateInto(z_stream& z, const uint8* bytes, uint32 numBytes, int flush, std::vector<uint8>& out)
{
   z.next_in = const_cast<Bytef*>(bytes);
   z.avail_in = numBytes;
   do {
      uint8 chunk[16384];
      z.next_out = chunk;
      z.avail_out = sizeof(chunk);
      const int ret = deflate(&z, flush);
      if ((ret != Z_OK) && (ret != Z_BUF_ERROR)) return false;
      out.insert(out.end(), chunk, chunk + (sizeof(chunk) - z.avail_out));
   } while ((z.avail_in > 0) || (z.avail_out == 0));
   return true;
}

} // namespace

MessageRef MakeDeflatedBomb(const Message& content, uint32 inflatedSize)
{
   // The flat form with an empty pad ends with the pad's payload: its length (8), an item count of 1 and the item's
   // size (0). Both sizes grow by the padding, whose zero bytes follow; they are streamed, never held.
   Message padded(content);
   if (padded.AddFlat("pad", Ref<FlatCountable>(GetByteBufferFromPool(0))).IsError()) return MessageRef();
   const ByteBufferRef head = padded.FlattenToByteBuffer();
   if ((head() == nullptr) || (head()->GetNumBytes() < 12) || (inflatedSize < head()->GetNumBytes()))
      return MessageRef();
   uint8* tail = head()->GetBuffer() + head()->GetNumBytes() - 12;
   if ((LoadLittleEndian<uint32>(tail) != 8) || (LoadLittleEndian<uint32>(tail + 4) != 1) ||
       (LoadLittleEndian<uint32>(tail + 8) != 0))
      return MessageRef();
   const uint32 padBytes = inflatedSize - head()->GetNumBytes();
   StoreLittleEndian<uint32>(tail, 8 + padBytes);
   StoreLittleEndian<uint32>(tail + 8, padBytes);

   // One independent block: its header, then one zlib stream ending in a sync flush, as the codec writes it. After a
   // full flush the stream refers to nothing before it, so a MiB of zeros deflates to the same bytes each time: they
   // are made once and repeated, and a bomb of hundreds of MiB costs little more than its own bytes to make.
   std::vector<uint8> block(ZLIB_CODEC_HEADER_SIZE);
   StoreLittleEndian<uint32>(block.data(), ZLIB_CODEC_HEADER_INDEPENDENT);
   StoreLittleEndian<uint32>(block.data() + 4, inflatedSize);
   z_stream z = {};
   if (deflateInit(&z, 9) != Z_OK) return MessageRef();
   constexpr uint32 kChunk = 1 << 20;
   static const std::vector<uint8> zeros(kChunk);
   bool ok = DeflateInto(z, head()->GetBuffer(), head()->GetNumBytes(), Z_FULL_FLUSH, block);
   uint32 left = padBytes;
   if ((ok) && (left >= kChunk))
   {
      std::vector<uint8> chunk;
      ok = DeflateInto(z, zeros.data(), kChunk, Z_FULL_FLUSH, chunk);
      const uint32 repeats = left / kChunk;
      for (uint32 i = 0; (ok) && (i < repeats); i++) block.insert(block.end(), chunk.begin(), chunk.end());
      left -= repeats * kChunk;
   }
   if ((ok) && (left > 0)) ok = DeflateInto(z, zeros.data(), left, Z_NO_FLUSH, block);
   if (ok) ok = DeflateInto(z, nullptr, 0, Z_SYNC_FLUSH, block);
   deflateEnd(&z);

   MessageRef bomb = GetMessageFromPool(content.what);
   if ((!ok) || (bomb() == nullptr) ||
       bomb()
           ->AddFlat(CORVID_ZLIB_FIELD_NAME_STRING,
                     Ref<FlatCountable>(GetByteBufferFromPool(static_cast<uint32>(block.size()), block.data())))
           .IsError())
      return MessageRef();
   return bomb;
}

} // namespace test_support
