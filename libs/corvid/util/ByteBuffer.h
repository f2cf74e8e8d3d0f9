// A growable, reference-counted byte array with typed readers and writers, and the pool it comes from.
#ifndef CORVID_UTIL_BYTEBUFFER_H
#define CORVID_UTIL_BYTEBUFFER_H

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "corvid/support/Point.h"
#include "corvid/support/Rect.h"
#include "corvid/util/Flattenable.h"
#include "corvid/util/ObjectPool.h"

namespace corvid
{

class SeekableDataIO;
class String;

/** Owns one block from the C heap. Typed readers and writers use the host's byte order. Sizes beyond 32 bits are
 *  refused with B_BAD_ARGUMENT before anything is written. */
class ByteBuffer : public FlatCountable
{
public:
   ByteBuffer() noexcept = default;

   /** Holds numBytes bytes copied from the source (uninitialised when the source is null). */
   explicit ByteBuffer(uint32 numBytes, const uint8* optSource = nullptr) { (void)SetBuffer(numBytes, optSource); }

   ByteBuffer(const ByteBuffer& rhs) : FlatCountable(rhs) { (void)SetBuffer(rhs._numValidBytes, rhs._buffer); }
   ByteBuffer(ByteBuffer&& rhs) noexcept;
   ~ByteBuffer() override;

   ByteBuffer& operator=(const ByteBuffer& rhs);
   ByteBuffer& operator=(ByteBuffer&& rhs) noexcept;

   /** Equal when the valid bytes are equal. */
   bool operator==(const ByteBuffer& rhs) const;

   /** Makes the buffer hold byteCount bytes from the source. A source inside this buffer is moved to the front; one
    *  that runs past the valid bytes is refused (logged, B_BAD_ARGUMENT). A much smaller content (under half the
    *  block) gets a block of its own size. */
   status_t SetBuffer(uint32 byteCount, const uint8* source);

   /** Sets the valid count, growing the block to exactly newCount when it is too small (never shrinking it); without
    *  keepData a grown block's old bytes are lost. */
   status_t SetNumBytes(uint32 newCount, bool keepData);

   /** Sets the valid count, keeping the bytes; with extraSpace a block that must grow gets max(128, 4 x newCount). */
   status_t SetNumBytesWithExtraSpace(uint32 newCount, bool extraSpace);

   /** Appends bytes (uninitialised for a null source). A source inside this buffer must lie within its valid bytes. */
   status_t AppendBytes(const uint8* source, uint32 byteCount, bool extraSpace = true);
   status_t AppendBytes(const ByteBuffer& source, bool extraSpace = true)
   {
      return AppendBytes(source._buffer, source._numValidBytes, extraSpace);
   }

   /** Shrinks the block to the valid count. */
   status_t FreeExtraBytes();

   /** Prints the first maxBytes valid bytes as a hex dump (stdout when file is null). */
   void PrintToStream(uint32 maxBytes = 0xFFFFFFFF, uint32 numColumns = 16, FILE* file = nullptr) const;

   /** Releases the current block and takes over the caller's (malloc'd) block of byteCount bytes. */
   void AdoptBuffer(uint32 byteCount, uint8* block);

   /** Takes the block away from the buffer, which ends empty; the caller frees it. */
   uint8* ReleaseBuffer();

   /** Empties the buffer; with freeBlock also releases the block. */
   void Clear(bool freeBlock = false);

   uint8* GetBuffer() noexcept { return _buffer; }
   const uint8* GetBuffer() const noexcept { return _buffer; }
   uint32 GetNumBytes() const noexcept { return _numValidBytes; }
   uint32 GetNumAllocatedBytes() const noexcept { return _numAllocatedBytes; }

   // Typed readers: as many whole values as lie between the offset and the end of the valid bytes, up to maxCount;
   // the offset advances past them and the number read is returned.
   uint32 ReadInt8s(int8* out, uint32 maxCount, uint32& offset) const { return ReadItems(out, maxCount, offset); }
   uint32 ReadInt16s(int16* out, uint32 maxCount, uint32& offset) const { return ReadItems(out, maxCount, offset); }
   uint32 ReadInt32s(int32* out, uint32 maxCount, uint32& offset) const { return ReadItems(out, maxCount, offset); }
   uint32 ReadInt64s(int64* out, uint32 maxCount, uint32& offset) const { return ReadItems(out, maxCount, offset); }
   uint32 ReadFloats(float* out, uint32 maxCount, uint32& offset) const { return ReadItems(out, maxCount, offset); }
   uint32 ReadDoubles(double* out, uint32 maxCount, uint32& offset) const { return ReadItems(out, maxCount, offset); }
   uint32 ReadPoints(Point* out, uint32 maxCount, uint32& offset) const { return ReadItems(out, maxCount, offset); }
   uint32 ReadRects(Rect* out, uint32 maxCount, uint32& offset) const { return ReadItems(out, maxCount, offset); }

   /** Reads NUL-terminated strings (the last one may end at the end of the valid bytes) while values remain; the
    *  offset advances past each one's NUL, never past the valid bytes. Returns the number read. */
   uint32 ReadStrings(String* out, uint32 maxCount, uint32& offset) const;

   /** One string read as above, or an empty string when none could be read. */
   String ReadString(uint32& offset) const;

   /** Restores the target from the bytes at the offset (at most maxSize of them); on success the offset advances by
    *  the target's flattened size. An offset past the valid bytes, or this buffer as the target, is refused. */
   status_t ReadFlat(Flattenable& target, uint32& offset, uint32 maxSize = 0xFFFFFFFF) const;

   // Typed writers: store the values at the offset, growing the buffer by the extra-space rule when they end past
   // the valid bytes; the offset advances past them.
   status_t WriteInt8s(const int8* v, uint32 count, uint32& offset) { return WriteItems(v, count, offset); }
   status_t WriteInt16s(const int16* v, uint32 count, uint32& offset) { return WriteItems(v, count, offset); }
   status_t WriteInt32s(const int32* v, uint32 count, uint32& offset) { return WriteItems(v, count, offset); }
   status_t WriteInt64s(const int64* v, uint32 count, uint32& offset) { return WriteItems(v, count, offset); }
   status_t WriteFloats(const float* v, uint32 count, uint32& offset) { return WriteItems(v, count, offset); }
   status_t WriteDoubles(const double* v, uint32 count, uint32& offset) { return WriteItems(v, count, offset); }
   status_t WritePoints(const Point* v, uint32 count, uint32& offset) { return WriteItems(v, count, offset); }
   status_t WriteRects(const Rect* v, uint32 count, uint32& offset) { return WriteItems(v, count, offset); }

   /** Stores each string's characters and its NUL, growing the buffer once for all of them. */
   status_t WriteStrings(const String* values, uint32 count, uint32& offset);

   /** Flattens the source at the offset (this buffer itself is refused) and advances the offset. */
   status_t WriteFlat(const Flattenable& source, uint32& offset);

   /** Reads up to maxCount plain values of a trivially copyable type. */
   template <typename T>
   uint32 ReadItems(T* out, uint32 maxCount, uint32& offset) const
   {
      static_assert(std::is_trivially_copyable_v<T>);
      if (offset >= _numValidBytes) return 0;
      const uint32 available = (_numValidBytes - offset) / sizeof(T);
      const uint32 n = (maxCount < available) ? maxCount : available;
      if (n > 0) memcpy(out, _buffer + offset, n * sizeof(T));
      offset += n * static_cast<uint32>(sizeof(T));
      return n;
   }

   /** Writes count plain values of a trivially copyable type. */
   template <typename T>
   status_t WriteItems(const T* values, uint32 count, uint32& offset)
   {
      static_assert(std::is_trivially_copyable_v<T>);
      const uint64 numBytes = static_cast<uint64>(count) * sizeof(T);
      const uint64 end = offset + numBytes;
      const status_t ret = GrowToCover(end);
      if (ret.IsError()) return ret;
      if (numBytes > 0) memcpy(_buffer + offset, values, numBytes);
      offset = static_cast<uint32>(end);
      return B_NO_ERROR;
   }

   // Flattenable
   bool IsFixedSize() const override { return false; }
   uint32 TypeCode() const override { return B_RAW_TYPE; }
   bool AllowsTypeCode(uint32) const override { return true; }
   uint32 FlattenedSize() const override { return _numValidBytes; }
   void Flatten(uint8* buffer) const override;
   status_t Unflatten(const uint8* buffer, uint32 size) override { return SetBuffer(size, buffer); }
   status_t CopyFromImplementation(const Flattenable& source) override;

private:
   // Makes the valid count newCount, growing the block (exactly, or by the extra-space rule) when it is too small.
   status_t Resize(uint64 newCount, bool keepData, bool extraSpace);

   // Makes the valid bytes reach at least end (by the extra-space rule); B_BAD_ARGUMENT beyond 32 bits, checked
   // here so that the inlined writers see the bound.
   status_t GrowToCover(uint64 end)
   {
      if (end > 0xFFFFFFFF) return B_BAD_ARGUMENT;
      return (end > _numValidBytes) ? Resize(end, true, true) : B_NO_ERROR;
   }

   // Where a pointer lies inside the block, or -1 when it lies outside.
   int64 OffsetInBlock(const uint8* p) const;

   uint8* _buffer = nullptr;
   uint32 _numValidBytes = 0;
   uint32 _numAllocatedBytes = 0;
};

using ByteBufferRef = Ref<ByteBuffer>;
using ConstByteBufferRef = ConstRef<ByteBuffer>;
using ByteBufferPool = ObjectPool<ByteBuffer, 4096>;

/** The left buffer's valid bytes followed by the right one's; empty when memory runs out. */
ByteBuffer operator+(const ByteBuffer& lhs, const ByteBuffer& rhs);

/** The process-wide pool of byte buffers (at most 100 kept in reserve). */
ByteBufferPool& GetByteBufferPool();

/** A pooled buffer holding byteCount bytes from the source (uninitialised for null); null on memory failure. */
ByteBufferRef GetByteBufferFromPool(uint32 byteCount = 0, const uint8* source = nullptr);
ByteBufferRef GetByteBufferFromPool(ByteBufferPool& pool, uint32 byteCount = 0, const uint8* source = nullptr);

/** A pooled buffer holding the rest of the stream (from its position to its end), or null. */
ByteBufferRef GetByteBufferFromPool(SeekableDataIO& stream);
ByteBufferRef GetByteBufferFromPool(ByteBufferPool& pool, SeekableDataIO& stream);

/** The process-wide empty buffer, and a reference to it that never counts. */
const ByteBuffer& GetEmptyByteBuffer();
const ConstByteBufferRef& GetEmptyByteBufferRef();

/** A pooled buffer holding the flattened object: for any type with FlattenedSize() and Flatten(uint8 *). */
template <typename T>
ByteBufferRef GetFlattenedByteBufferFromPool(const T& object)
{
   ByteBufferRef buf = GetByteBufferFromPool(object.FlattenedSize());
   if (buf.IsValid()) object.Flatten(buf->GetBuffer());
   return buf;
}

} // namespace corvid

#endif
