/*
 * Manages one heap block with two counts: the valid bytes, and the allocated bytes, which are
 * never fewer. Growth goes through Resize(), which the setters, appends and offset-based writers
 * all reach, and which changes nothing when it fails. Readers and writers keep no cursor here: the
 * caller holds the offset, and it moves only past what was really read or written. The functions
 * at the end hand out pooled buffers, filled from memory or from a stream, and a shared empty one.
 */
#include "corvid/util/ByteBuffer.h"

#include <cstdlib>
#include <utility>

#include "corvid/util/DataIO.h"
#include "corvid/util/HexDump.h"
#include "corvid/util/ProcessWide.h"
#include "corvid/util/String.h"
#include "corvid/util/SysLog.h"

namespace corvid
{

// The source is left with a null block and zero counts, so its destructor frees nothing and it can
// be filled again.
ByteBuffer::ByteBuffer(ByteBuffer&& rhs) noexcept
    : FlatCountable(rhs), _buffer(std::exchange(rhs._buffer, nullptr)),
      _numValidBytes(std::exchange(rhs._numValidBytes, 0)), _numAllocatedBytes(std::exchange(rhs._numAllocatedBytes, 0))
{
}

ByteBuffer::~ByteBuffer()
{
   free(_buffer);
}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& rhs)
{
   if (this != &rhs) (void)SetBuffer(rhs._numValidBytes, rhs._buffer);
   return *this;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& rhs) noexcept
{
   // Swapping needs no allocation and cannot fail; the old block now belongs to rhs and lives
   // until rhs frees or replaces it.
   if (this != &rhs)
   {
      std::swap(_buffer, rhs._buffer);
      std::swap(_numValidBytes, rhs._numValidBytes);
      std::swap(_numAllocatedBytes, rhs._numAllocatedBytes);
   }
   return *this;
}

bool ByteBuffer::operator==(const ByteBuffer& rhs) const
{
   if (_numValidBytes != rhs._numValidBytes) return false;
   // Two empty buffers are equal without calling memcmp(), as either block pointer may be null.
   return (_numValidBytes == 0) || (memcmp(_buffer, rhs._buffer, _numValidBytes) == 0);
}

// The test covers the whole allocated block, not just the valid bytes, so callers must still check
// the result against the valid count. The pointers are compared as integers because ordering
// pointers into unrelated blocks has no defined result in C++.
int64 ByteBuffer::OffsetInBlock(const uint8* p) const
{
   const uintptr_t start = reinterpret_cast<uintptr_t>(_buffer), q = reinterpret_cast<uintptr_t>(p);
   return ((_buffer) && (q >= start) && (q < start + _numAllocatedBytes)) ? static_cast<int64>(q - start) : -1;
}

status_t ByteBuffer::Resize(uint64 newCount, bool keepData, bool extraSpace)
{
   // The count arrives in 64 bits so that a caller's sum is refused here instead of wrapping round
   // to a small size.
   if (newCount > 0xFFFFFFFF) return B_BAD_ARGUMENT;
   if (newCount > _numAllocatedBytes)
   {
      uint64 allocSize = newCount;
      if (extraSpace)
      {
         // A newCount of 20 gives 80 and is raised to 128; 100 gives 400. The product is computed
         // in 64 bits and cannot overflow.
         allocSize = (newCount * 4 > 128) ? (newCount * 4) : 128;
         if (allocSize > 0xFFFFFFFF) allocSize = 0xFFFFFFFF; // never below newCount, which fits in 32 bits
      }
      // The result goes to a separate pointer because a failed realloc() leaves the old block
      // allocated; overwriting _buffer with null would leak it.
      uint8* newBlock = static_cast<uint8*>(keepData ? realloc(_buffer, allocSize) : malloc(allocSize));
      if (newBlock == nullptr)
      {
         SetFailedMemoryRequestSize(static_cast<uint32>(allocSize));
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
      // realloc() has already dealt with the old block; after malloc() it is still ours, and is
      // freed only now so that a failure leaves the buffer as it was.
      if (!keepData) free(_buffer);
      _buffer = newBlock;
      _numAllocatedBytes = static_cast<uint32>(allocSize);
   }
   _numValidBytes = static_cast<uint32>(newCount);
   return B_NO_ERROR;
}

status_t ByteBuffer::SetNumBytes(uint32 newCount, bool keepData)
{
   return Resize(newCount, keepData, false);
}

status_t ByteBuffer::SetNumBytesWithExtraSpace(uint32 newCount, bool extraSpace)
{
   return Resize(newCount, true, extraSpace);
}

status_t ByteBuffer::SetBuffer(uint32 byteCount, const uint8* source)
{
   // A source inside our own block must be found before anything is freed or resized, or the bytes
   // to copy would be lost.
   const int64 offset = OffsetInBlock(source);
   if (offset >= 0)
   {
      // With 100 valid bytes and a source at offset 30, at most 70 bytes may be taken; a source in
      // the spare space beyond the valid bytes offers none.
      const uint32 available = (offset < _numValidBytes) ? (_numValidBytes - static_cast<uint32>(offset)) : 0;
      if (byteCount > available)
      {
         LogTime(LOG_LEVEL_CRITICAL,
                 "ByteBuffer::SetBuffer();  Attempted to read %u bytes off the end of our internal "
                 "buffer!\n",
                 byteCount - available);
         return B_BAD_ARGUMENT;
      }
      // The ranges may overlap, hence memmove(); at offset 0 the bytes are already in place and
      // only the count changes.
      if ((offset > 0) && (byteCount > 0)) memmove(_buffer, source, byteCount);
      _numValidBytes = byteCount;
      return B_NO_ERROR;
   }

   // With a block of 1000 bytes, 400 new bytes release it and get a block of 400, while 500 bytes
   // reuse it.
   if (byteCount < _numAllocatedBytes / 2) Clear(true); // much smaller content: let it get a block of its own size
   // The old content is given up before the allocation, so a failure leaves the buffer empty
   // rather than holding stale bytes.
   _numValidBytes = 0;
   const status_t ret = SetNumBytes(byteCount, false);
   if (ret.IsError()) return ret;
   if ((source) && (_buffer) && (byteCount > 0)) memcpy(_buffer, source, byteCount);
   return B_NO_ERROR;
}

status_t ByteBuffer::AppendBytes(const uint8* source, uint32 byteCount, bool extraSpace)
{
   if (byteCount == 0) return B_NO_ERROR;

   const uint32 oldCount = _numValidBytes;
   const int64 offset = OffsetInBlock(source);
   // The end is added up in 64 bits. With 10 valid bytes, 4 bytes from offset 6 end at 10 and
   // pass; 5 bytes would end at 11 and are refused with 1 missing.
   if ((offset >= 0) && (static_cast<uint64>(offset) + byteCount > oldCount))
   {
      const uint64 missing = static_cast<uint64>(offset) + byteCount - oldCount;
      LogTime(LOG_LEVEL_CRITICAL,
              "ByteBuffer::AppendBytes();  Attempted to read %llu bytes off the end of our "
              "internal buffer!\n",
              static_cast<unsigned long long>(missing));
      return B_BAD_ARGUMENT;
   }

   const status_t ret = Resize(static_cast<uint64>(oldCount) + byteCount, true, extraSpace);
   if (ret.IsError()) return ret;

   // A source inside the buffer is found again by its offset, since growing may have moved the block.
   if (offset >= 0)
      memmove(_buffer + oldCount, _buffer + offset, byteCount);
   else if (source)
      memcpy(_buffer + oldCount, source, byteCount);
   return B_NO_ERROR;
}

void ByteBuffer::PrintToStream(uint32 maxBytes, uint32 numColumns, FILE* file) const
{
   PrintHexBytes(GetBuffer(), (maxBytes < GetNumBytes()) ? maxBytes : GetNumBytes(), "ByteBuffer", numColumns, file);
}

status_t ByteBuffer::FreeExtraBytes()
{
   if (_numValidBytes >= _numAllocatedBytes) return B_NO_ERROR;
   // An empty buffer releases its block outright, because realloc() with size 0 does not behave
   // the same everywhere.
   if (_numValidBytes == 0)
   {
      Clear(true);
      return B_NO_ERROR;
   }
   uint8* newBlock = static_cast<uint8*>(realloc(_buffer, _numValidBytes));
   if (newBlock == nullptr)
   {
      SetFailedMemoryRequestSize(_numValidBytes);
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   _buffer = newBlock;
   _numAllocatedBytes = _numValidBytes;
   return B_NO_ERROR;
}

// Adopting the block already held only resets the counts; freeing it first would leave _buffer
// dangling. A null block leaves the buffer empty, whatever byteCount says.
void ByteBuffer::AdoptBuffer(uint32 byteCount, uint8* block)
{
   if (block != _buffer) free(_buffer);
   _buffer = block;
   _numValidBytes = _numAllocatedBytes = block ? byteCount : 0;
}

uint8* ByteBuffer::ReleaseBuffer()
{
   uint8* ret = _buffer;
   _buffer = nullptr;
   _numValidBytes = _numAllocatedBytes = 0;
   return ret;
}

void ByteBuffer::Clear(bool freeBlock)
{
   _numValidBytes = 0;
   if (freeBlock)
   {
      free(_buffer);
      _buffer = nullptr;
      _numAllocatedBytes = 0;
   }
}

status_t ByteBuffer::ReadFlat(Flattenable& target, uint32& offset, uint32 maxSize) const
{
   // Restoring this buffer from its own bytes would change the block while it is being read.
   if (&target == static_cast<const Flattenable*>(this)) return B_BAD_ARGUMENT;
   if (offset > _numValidBytes) return B_BAD_ARGUMENT;
   const uint32 available = _numValidBytes - offset;
   const status_t ret =
       target.Unflatten(_buffer ? (_buffer + offset) : nullptr, (maxSize < available) ? maxSize : available);
   if (ret.IsError()) return ret;
   offset += target.FlattenedSize();
   return B_NO_ERROR;
}

uint32 ByteBuffer::ReadStrings(String* out, uint32 maxCount, uint32& offset) const
{
   uint32 numRead = 0;
   while ((numRead < maxCount) && (offset < _numValidBytes))
   {
      String& s = out[numRead];
      if (s.SetCstr(reinterpret_cast<const char*>(_buffer + offset), _numValidBytes - offset).IsError()) break;
      // The 1 skips the NUL, which the last string may lack. With valid bytes "ab", NUL, "cd", the
      // offset goes from 0 to 3, then 3 + 2 + 1 = 6 is cut back to 5.
      const uint64 next = static_cast<uint64>(offset) + s.Length() + 1;
      offset = (next < _numValidBytes) ? static_cast<uint32>(next) : _numValidBytes;
      numRead++;
   }
   return numRead;
}

String ByteBuffer::ReadString(uint32& offset) const
{
   String s;
   return (ReadStrings(&s, 1, offset) == 1) ? s : String();
}

status_t ByteBuffer::WriteStrings(const String* values, uint32 count, uint32& offset)
{
   // The sizes are summed first so that the block grows at most once and a total beyond 32 bits is
   // refused before any byte is stored. "ab" and "c" need 3 + 2 = 5 bytes.
   uint64 total = 0;
   for (uint32 i = 0; i < count; i++) total += static_cast<uint64>(values[i].Length()) + 1;
   const status_t ret = GrowToCover(offset + total);
   if (ret.IsError()) return ret;
   for (uint32 i = 0; i < count; i++)
   {
      const uint32 size = values[i].Length() + 1;
      memcpy(_buffer + offset, values[i].Cstr(), size);
      offset += size;
   }
   return B_NO_ERROR;
}

status_t ByteBuffer::WriteFlat(const Flattenable& source, uint32& offset)
{
   // Growing to make room would change the very size and content being flattened.
   if (&source == static_cast<const Flattenable*>(this)) return B_BAD_ARGUMENT;
   const uint32 size = source.FlattenedSize();
   const uint64 end = static_cast<uint64>(offset) + size;
   const status_t ret = GrowToCover(end);
   if (ret.IsError()) return ret;
   if (size > 0) source.Flatten(_buffer + offset);
   offset = static_cast<uint32>(end);
   return B_NO_ERROR;
}

void ByteBuffer::Flatten(uint8* buffer) const
{
   if (_numValidBytes > 0) memcpy(buffer, _buffer, _numValidBytes);
}

status_t ByteBuffer::CopyFromImplementation(const Flattenable& source)
{
   if (&source == static_cast<const Flattenable*>(this)) return B_NO_ERROR;
   const uint32 size = source.FlattenedSize();
   // The old bytes are about to be overwritten, so growth need not copy them.
   const status_t ret = SetNumBytes(size, false);
   if (ret.IsError()) return ret;
   if (size > 0) source.Flatten(_buffer);
   return B_NO_ERROR;
}

ByteBuffer operator+(const ByteBuffer& lhs, const ByteBuffer& rhs)
{
   ByteBuffer ret;
   const uint64 total = static_cast<uint64>(lhs.GetNumBytes()) + rhs.GetNumBytes();
   if ((total > 0xFFFFFFFF) || (ret.SetNumBytes(static_cast<uint32>(total), false).IsError())) return ByteBuffer();
   lhs.Flatten(ret.GetBuffer());
   rhs.Flatten(ret.GetBuffer() + lhs.GetNumBytes());
   return ret;
}

ByteBufferPool& GetByteBufferPool()
{
   static ProcessWide<ByteBufferPool> _bufferPool(100);
   return _bufferPool.Get();
}

ByteBufferRef GetByteBufferFromPool(uint32 byteCount, const uint8* source)
{
   return GetByteBufferFromPool(GetByteBufferPool(), byteCount, source);
}

ByteBufferRef GetByteBufferFromPool(ByteBufferPool& pool, uint32 byteCount, const uint8* source)
{
   ByteBufferRef ret(pool.ObtainObject());
   // A buffer that could not be filled is dropped, so the caller sees null and not an empty buffer
   // that looks like success.
   if ((ret.IsValid()) && (ret->SetBuffer(byteCount, source).IsError())) ret.Reset();
   return ret;
}

ByteBufferRef GetByteBufferFromPool(SeekableDataIO& stream)
{
   return GetByteBufferFromPool(GetByteBufferPool(), stream);
}

ByteBufferRef GetByteBufferFromPool(ByteBufferPool& pool, SeekableDataIO& stream)
{
   const int64 length = stream.GetLength();
   if (length < 0) return ByteBufferRef();
   int64 position = stream.GetPosition();
   // A stream that reports no valid position is taken to stand at its start.
   if (position < 0) position = 0;
   // Length 1000 at position 200 leaves 800 bytes. A position past the end goes negative and gives
   // null, whereas one exactly at the end asks for a buffer of 0 bytes.
   const int64 remaining = length - position;
   if ((remaining < 0) || (remaining > 0xFFFFFFFFLL)) return ByteBufferRef();

   ByteBufferRef ret = GetByteBufferFromPool(pool, static_cast<uint32>(remaining));
   if (ret.IsNull()) return ret;
   // The stream may deliver fewer bytes than its length promised; the count is then cut to what
   // arrived, so no uninitialised bytes count as valid.
   const uint32 numRead = stream.ReadFully(ret->GetBuffer(), ret->GetNumBytes());
   (void)ret->SetNumBytes(numRead, true); // shrinking: cannot fail
   return ret;
}

const ByteBuffer& GetEmptyByteBuffer()
{
   return GetDefaultObjectForType<ByteBuffer>();
}

const ConstByteBufferRef& GetEmptyByteBufferRef()
{
   // Built once, on the first call, around the object that GetEmptyByteBuffer() returns.
   static const ProcessWide<DummyConstRef<ByteBuffer>> _emptyBufRef(GetEmptyByteBuffer());
   return _emptyBufRef.Get();
}

} // namespace corvid
