#include "corvid/zlib/ZLibCodec.h"

#include <algorithm>
#include <memory>

#include "corvid/support/ByteOrder.h"

namespace corvid
{

namespace
{

constexpr uint32 STREAM_INPUT_CHUNK = 32768;

// Fewest bytes that the rest of a block can occupy while `remainingOutput` bytes are still to come: deflate
// makes at most 258 bytes from two bits, zlib holds back less than three bytes of what it has read, and every
// block ends with four bytes no output needs (the lengths of the sync flush's empty stored block, or a stream
// trailer). Reading no more than this from a stream never takes bytes that follow the block.
uint32 SafeReadSize(uint32 remainingOutput)
{
   return std::min<uint32>(STREAM_INPUT_CHUNK, remainingOutput / 4096 + 1);
}

} // namespace

ZLibCodec::ZLibCodec(int compressionLevel) : _compressionLevel(std::clamp(compressionLevel, 0, 9))
{
   memset(&_inflater, 0, sizeof(_inflater));
   _inflateOkay = (inflateInit(&_inflater) == Z_OK);

   memset(&_deflater, 0, sizeof(_deflater));
   _deflateOkay = (deflateInit(&_deflater, _compressionLevel) == Z_OK);
}

ZLibCodec::~ZLibCodec()
{
   if (_inflateOkay) inflateEnd(&_inflater);
   if (_deflateOkay) deflateEnd(&_deflater);
}

status_t ZLibCodec::ResetDeflater()
{
   if (deflateReset(&_deflater) == Z_OK) return B_NO_ERROR;
   deflateEnd(&_deflater);
   _deflateOkay = false; // for good
   return B_ZLIB_ERROR;
}

status_t ZLibCodec::StartInflating(bool independent)
{
   if (!independent) return B_NO_ERROR;
   if (inflateReset(&_inflater) == Z_OK) return B_NO_ERROR;
   inflateEnd(&_inflater);
   _inflateOkay = false; // for good
   return B_ZLIB_ERROR;
}

status_t ZLibCodec::ResetInflateStream()
{
   if (!_inflateOkay) return B_BAD_OBJECT;
   return StartInflating(true);
}

ByteBufferRef ZLibCodec::Deflate(const uint8* rawBytes, uint32 numRaw, bool independent, uint32 addHeaderBytes,
                                 uint32 addFooterBytes)
{
   if ((rawBytes == nullptr) || (!_deflateOkay)) return ByteBufferRef();

   ByteBufferRef ret = GetByteBufferFromPool(0);
   if ((ret() == nullptr) || Deflate(rawBytes, numRaw, independent, *ret(), addHeaderBytes, addFooterBytes).IsError())
      return ByteBufferRef();
   (void)ret()->FreeExtraBytes(); // a failure only wastes capacity
   return ret;
}

status_t ZLibCodec::Deflate(const uint8* rawBytes, uint32 numRaw, bool independent, ByteBuffer& outBuf,
                            uint32 addHeaderBytes, uint32 addFooterBytes)
{
   if (rawBytes == nullptr) return B_BAD_ARGUMENT;
   if (!_deflateOkay) return B_BAD_OBJECT;
   if (independent && ResetDeflater().IsError()) return B_ZLIB_ERROR;

   // Room for one deflate call to finish: the bound plus the header and the sync flush's marker.
   const uint64 room = static_cast<uint64>(deflateBound(&_deflater, numRaw)) + 13 + addFooterBytes;
   const uint64 total = static_cast<uint64>(addHeaderBytes) + ZLIB_CODEC_HEADER_SIZE + room;
   if (total > 0xFFFFFFFF) return B_BAD_ARGUMENT;
   status_t ret = outBuf.SetNumBytes(static_cast<uint32>(total), false);
   if (ret.IsError()) return ret;

   _deflater.next_in = const_cast<Bytef*>(rawBytes);
   _deflater.avail_in = numRaw;
   _deflater.total_in = _deflater.total_out = 0;
   _deflater.next_out = outBuf.GetBuffer() + addHeaderBytes + ZLIB_CODEC_HEADER_SIZE;
   _deflater.avail_out = static_cast<uInt>(room);
   if ((deflate(&_deflater, Z_SYNC_FLUSH) != Z_OK) || (_deflater.avail_in != 0) || (_deflater.avail_out == 0))
      return B_ZLIB_ERROR;

   const uint32 produced = static_cast<uint32>(room - _deflater.avail_out);
   ret = outBuf.SetNumBytes(addHeaderBytes + ZLIB_CODEC_HEADER_SIZE + produced + addFooterBytes, true);
   if (ret.IsError()) return ret;

   uint8* header = outBuf.GetBuffer() + addHeaderBytes;
   StoreLittleEndian<uint32>(header, independent ? ZLIB_CODEC_HEADER_INDEPENDENT : ZLIB_CODEC_HEADER_DEPENDENT);
   StoreLittleEndian<uint32>(header + 4, numRaw);
   return B_NO_ERROR;
}

status_t ZLibCodec::ParseHeader(const uint8* bytes, uint32 numBytes, uint32 maxInflatedSize, bool& retIndependent,
                                uint32& retSize) const
{
   if ((bytes == nullptr) || (numBytes < ZLIB_CODEC_HEADER_SIZE)) return B_BAD_ARGUMENT;
   const uint32 magic = LoadLittleEndian<uint32>(bytes);
   if ((magic != ZLIB_CODEC_HEADER_DEPENDENT) && (magic != ZLIB_CODEC_HEADER_INDEPENDENT)) return B_BAD_ARGUMENT;
   const uint32 size = LoadLittleEndian<uint32>(bytes + 4);
   if (size > ZLIB_CODEC_MAX_INFLATED_SIZE) return B_BAD_ARGUMENT;
   if (size > maxInflatedSize) return B_INFLATED_SIZE_OVER_LIMIT;
   retIndependent = (magic == ZLIB_CODEC_HEADER_INDEPENDENT);
   retSize = size;
   return B_NO_ERROR;
}

int32 ZLibCodec::GetInflatedSize(const uint8* compressedBytes, uint32 numCompressed, bool* optRetIsIndependent) const
{
   bool independent = false;
   uint32 size = 0;
   if (ParseHeader(compressedBytes, numCompressed, ZLIB_CODEC_MAX_INFLATED_SIZE, independent, size).IsError())
      return -1;
   if (optRetIsIndependent) *optRetIsIndependent = independent;
   return static_cast<int32>(size);
}

ByteBufferRef ZLibCodec::Inflate(const uint8* compressedBytes, uint32 numCompressed, uint32 maxInflatedSize)
{
   ByteBufferRef ret = GetByteBufferFromPool(0);
   if ((ret() == nullptr) || Inflate(compressedBytes, numCompressed, *ret(), maxInflatedSize).IsError())
      return ByteBufferRef();
   return ret;
}

status_t ZLibCodec::Inflate(const uint8* compressedBytes, uint32 numCompressed, ByteBuffer& outBuf,
                            uint32 maxInflatedSize)
{
   bool independent = false;
   uint32 size = 0;
   const status_t ret = ParseHeader(compressedBytes, numCompressed, maxInflatedSize, independent, size);
   if (ret.IsError()) return ret;
   if (!_inflateOkay) return B_BAD_OBJECT;
   if (StartInflating(independent).IsError()) return B_ZLIB_ERROR;
   return InflateBlockInto(outBuf, compressedBytes + ZLIB_CODEC_HEADER_SIZE, numCompressed - ZLIB_CODEC_HEADER_SIZE,
                           size);
}

status_t ZLibCodec::InflateBlockInto(ByteBuffer& outBuf, const uint8* data, uint32 numData, uint32 inflatedSize)
{
   // The buffer grows as output arrives, so a size field that lies costs no more memory than the data makes.
   uint32 capacity = static_cast<uint32>(std::min<uint64>(inflatedSize, 65536 + 8 * static_cast<uint64>(numData)));
   status_t ret = outBuf.SetNumBytes(capacity, false);
   if (ret.IsError()) return ret;

   _inflater.next_in = const_cast<Bytef*>(data);
   _inflater.avail_in = numData;
   _inflater.total_in = _inflater.total_out = 0;

   uint32 produced = 0;
   int zret = Z_OK;
   while (produced < inflatedSize)
   {
      if (produced == capacity)
      {
         capacity = static_cast<uint32>(std::min<uint64>(inflatedSize, 2 * static_cast<uint64>(capacity)));
         ret = outBuf.SetNumBytes(capacity, true);
         if (ret.IsError()) return ret;
      }
      _inflater.next_out = outBuf.GetBuffer() + produced;
      _inflater.avail_out = capacity - produced;
      zret = inflate(&_inflater, Z_SYNC_FLUSH);
      produced = capacity - _inflater.avail_out;
      if ((zret == Z_STREAM_END) && (produced < inflatedSize)) return B_ZLIB_ERROR; // fewer bytes than stated
      if ((zret != Z_OK) && (zret != Z_STREAM_END)) return B_ZLIB_ERROR;            // bad data, or input used up
   }

   // The rest of the block (end-of-block code, flush marker) must inflate to nothing.
   while ((_inflater.avail_in > 0) && (zret != Z_STREAM_END))
   {
      uint8 extra;
      _inflater.next_out = &extra;
      _inflater.avail_out = 1;
      zret = inflate(&_inflater, Z_SYNC_FLUSH);
      if (_inflater.avail_out == 0) return B_ZLIB_ERROR; // more bytes than stated
      if ((zret != Z_OK) && (zret != Z_STREAM_END)) return B_ZLIB_ERROR;
   }
   return B_NO_ERROR;
}

status_t ZLibCodec::ReadAndDeflateAndWrite(DataIO& sourceRawIO, DataIO& destDeflatedIO, bool independent,
                                           uint32 numBytesToRead)
{
   if (!_deflateOkay) return B_BAD_OBJECT;

   constexpr uint32 outSize = 2 * STREAM_INPUT_CHUNK;
   std::unique_ptr<uint8[]> inBuf(newnothrow uint8[STREAM_INPUT_CHUNK]);
   std::unique_ptr<uint8[]> outBuf(newnothrow uint8[outSize]);
   if ((inBuf == nullptr) || (outBuf == nullptr))
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   if (independent && ResetDeflater().IsError()) return B_ZLIB_ERROR;

   uint8 header[ZLIB_CODEC_HEADER_SIZE];
   StoreLittleEndian<uint32>(header, independent ? ZLIB_CODEC_HEADER_INDEPENDENT : ZLIB_CODEC_HEADER_DEPENDENT);
   StoreLittleEndian<uint32>(header + 4, numBytesToRead);
   if (destDeflatedIO.WriteFully(header, sizeof(header)) != sizeof(header)) return B_IO_ERROR;

   uint32 remaining = numBytesToRead;
   bool outputFull = false; // zlib may still hold output when the last call filled the buffer
   _deflater.avail_in = 0;
   _deflater.total_in = _deflater.total_out = 0;
   while (true)
   {
      if ((_deflater.avail_in == 0) && (remaining > 0))
      {
         const int32 r = sourceRawIO.Read(inBuf.get(), std::min(remaining, STREAM_INPUT_CHUNK));
         if (r <= 0) return B_IO_ERROR;
         _deflater.next_in = inBuf.get();
         _deflater.avail_in = static_cast<uInt>(r);
         remaining -= std::min(remaining, static_cast<uint32>(r));
      }
      else if ((_deflater.avail_in == 0) && (!outputFull))
         return B_NO_ERROR;

      _deflater.next_out = outBuf.get();
      _deflater.avail_out = outSize;
      const int zret = deflate(&_deflater, Z_SYNC_FLUSH);
      if ((zret == Z_BUF_ERROR) && (_deflater.avail_in == 0)) return B_NO_ERROR; // nothing was held back after all
      if ((zret != Z_OK) && (zret != Z_STREAM_END)) return B_ZLIB_ERROR;
      outputFull = (_deflater.avail_out == 0);

      const uint32 produced = outSize - _deflater.avail_out;
      if (destDeflatedIO.WriteFully(outBuf.get(), produced) != produced) return B_IO_ERROR;
   }
}

status_t ZLibCodec::ReadAndInflateAndWrite(DataIO& sourceDeflatedIO, DataIO& destInflatedIO, uint32 maxInflatedSize)
{
   if (!_inflateOkay) return B_BAD_OBJECT;

   constexpr uint32 outSize = 8 * STREAM_INPUT_CHUNK;
   std::unique_ptr<uint8[]> inBuf(newnothrow uint8[STREAM_INPUT_CHUNK]);
   std::unique_ptr<uint8[]> outBuf(newnothrow uint8[outSize]);
   if ((inBuf == nullptr) || (outBuf == nullptr))
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }

   uint8 header[ZLIB_CODEC_HEADER_SIZE];
   if (sourceDeflatedIO.ReadFully(header, sizeof(header)) != sizeof(header)) return B_IO_ERROR;
   bool independent = false;
   uint32 size = 0;
   const status_t headerRet = ParseHeader(header, sizeof(header), maxInflatedSize, independent, size);
   if (headerRet == B_INFLATED_SIZE_OVER_LIMIT) return headerRet;
   if (headerRet.IsError()) return B_BAD_DATA;
   if (StartInflating(independent).IsError()) return B_ZLIB_ERROR;
   if (size == 0) return B_NO_ERROR;

   // A seekable source gets its unused bytes back at the end; any other is read in steps that stay within
   // the block. Inflating stops at every deflate block boundary, so the block's end is seen exactly: all
   // the stated bytes are out, and an empty, byte-aligned block (the sync flush's marker) has just ended.
   SeekableDataIO* seekable = dynamic_cast<SeekableDataIO*>(&sourceDeflatedIO);
   _inflater.avail_in = 0;
   _inflater.total_in = _inflater.total_out = 0;
   uint32 produced = 0, producedAtLastBoundary = 0;
   while (true)
   {
      if (_inflater.avail_in == 0)
      {
         const uint32 want = seekable ? STREAM_INPUT_CHUNK : SafeReadSize(size - produced);
         const int32 r = sourceDeflatedIO.Read(inBuf.get(), want);
         if (r <= 0) return B_IO_ERROR;
         _inflater.next_in = inBuf.get();
         _inflater.avail_in = static_cast<uInt>(std::min(static_cast<uint32>(r), want));
      }

      uint8 extra;
      const bool allOut = (produced == size);
      const uint32 room = allOut ? 1 : std::min(outSize, size - produced);
      _inflater.next_out = allOut ? &extra : outBuf.get();
      _inflater.avail_out = room;
      const int zret = inflate(&_inflater, Z_BLOCK);
      const uint32 n = room - _inflater.avail_out;
      if (allOut && (n > 0)) return B_ZLIB_ERROR; // more bytes than stated
      if ((n > 0) && (destInflatedIO.WriteFully(outBuf.get(), n) != n)) return B_IO_ERROR;
      produced += n;

      if (zret == Z_STREAM_END)
      {
         if (produced == size) break;
         return B_ZLIB_ERROR; // fewer bytes than stated
      }
      if ((zret != Z_OK) && ((zret != Z_BUF_ERROR) || (_inflater.avail_in > 0))) return B_ZLIB_ERROR;

      if (_inflater.data_type & 128) // at a block boundary
      {
         const bool aligned = ((_inflater.data_type & 7) == 0);
         if ((produced == size) && (produced == producedAtLastBoundary) && aligned) break;
         producedAtLastBoundary = produced;
      }
   }

   if ((_inflater.avail_in > 0) && (seekable) &&
       seekable->Seek(-static_cast<int64>(_inflater.avail_in), SeekableDataIO::IO_SEEK_CUR).IsError())
      return B_IO_ERROR;
   _inflater.avail_in = 0;
   return B_NO_ERROR;
}

} // namespace corvid
