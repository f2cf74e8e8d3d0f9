/*
 * Moves flattenable objects to and from byte buffers and streams, and copies one object into
 * another through its bytes. The work rests on the virtual FlattenedSize(), Flatten() and
 * Unflatten(): the size is asked first, memory of that size is obtained, and only then are bytes
 * written or read. Stream transfers and object copies pass through a FlatScratch, which releases
 * its memory on every return path, while the buffer methods work directly in the buffer's own
 * memory.
 */
#include "corvid/util/Flattenable.h"

#include <cstdlib>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/ByteBuffer.h"
#include "corvid/util/DataIO.h"

namespace corvid
{

namespace
{
// Scratch memory for a flattened object: on the stack up to 256 bytes, else on the heap.
class FlatScratch
{
public:
   // Takes 64 bits so that a size beyond 32 bits arrives uncut and is refused with a null pointer.
   // Size 0 uses the stack array, so null means failure only.
   explicit FlatScratch(uint64 size)
       : _ptr((size <= sizeof(_small)) ? _small : static_cast<uint8*>((size <= 0xFFFFFFFF) ? malloc(size) : nullptr))
   {
      if (_ptr == nullptr)
      {
         SetFailedMemoryRequestSize((size <= 0xFFFFFFFF) ? static_cast<uint32>(size) : 0xFFFFFFFF);
         CORVID_WARN_OUT_OF_MEMORY;
      }
   }
   ~FlatScratch()
   {
      if (_ptr != _small) free(_ptr);
   }
   FlatScratch(const FlatScratch&) = delete;
   FlatScratch& operator=(const FlatScratch&) = delete;

   uint8* Get() const { return _ptr; }

private:
   uint8 _small[256];
   uint8* _ptr;
};
} // namespace

status_t Flattenable::CopyFromImplementation(const Flattenable& source)
{
   const uint32 size = source.FlattenedSize();
   FlatScratch scratch(size);
   if (scratch.Get() == nullptr) return B_OUT_OF_MEMORY;
   source.Flatten(scratch.Get());
   return Unflatten(scratch.Get(), size);
}

Ref<ByteBuffer> Flattenable::FlattenToByteBuffer() const
{
   ByteBufferRef buf = GetByteBufferFromPool(FlattenedSize());
   // An empty flat form has nothing to write, and a null reference is passed on to the caller as
   // it is.
   if ((buf.IsValid()) && (buf->GetNumBytes() > 0)) Flatten(buf->GetBuffer());
   return buf;
}

status_t Flattenable::FlattenToByteBuffer(ByteBuffer& target) const
{
   if (&target == this) return B_NO_ERROR; // already its own flat form
   const uint32 size = FlattenedSize();
   const status_t ret = target.SetNumBytes(size, false);
   if (ret.IsError()) return ret;
   if (size > 0) Flatten(target.GetBuffer());
   return B_NO_ERROR;
}

status_t Flattenable::UnflattenFromByteBuffer(const ByteBuffer& source)
{
   return Unflatten(source.GetBuffer(), source.GetNumBytes());
}

status_t Flattenable::UnflattenFromByteBuffer(const ConstRef<ByteBuffer>& source)
{
   return source.IsValid() ? UnflattenFromByteBuffer(*source) : B_BAD_ARGUMENT;
}

status_t Flattenable::FlattenToDataIO(DataIO& stream, bool withSizeHeader) const
{
   const uint32 size = FlattenedSize();
   const uint32 headerSize = withSizeHeader ? sizeof(uint32) : 0;
   // Summed in 64 bits: a size of 0xFFFFFFFC plus the 4 header bytes gives 0x100000000, which is
   // refused below, where 32 bits would wrap to 0.
   const uint64 total = static_cast<uint64>(size) + headerSize;
   if (total > 0xFFFFFFFF) return B_BAD_ARGUMENT;

   FlatScratch scratch(total);
   if (scratch.Get() == nullptr) return B_OUT_OF_MEMORY;
   if (withSizeHeader) StoreLittleEndian<uint32>(scratch.Get(), size);
   if (size > 0) Flatten(scratch.Get() + headerSize);
   // Header and body leave in one write: 252 bytes with a header make 256 and still fit on the
   // stack, 253 need the heap.
   return (stream.WriteFully(scratch.Get(), static_cast<uint32>(total)) == total) ? B_NO_ERROR : B_IO_ERROR;
}

status_t Flattenable::UnflattenFromDataIO(DataIO& stream, int32 size, uint32 maxSize)
{
   uint32 numBytes;
   if (size < 0)
   {
      uint8 header[sizeof(uint32)];
      if (stream.ReadFully(header, sizeof(header)) != sizeof(header)) return B_IO_ERROR;
      numBytes = LoadLittleEndian<uint32>(header);
      // Checked before any memory is obtained for the body. The header has been consumed from the
      // stream by then, and maxSize does not limit a size given by the caller.
      if (numBytes > maxSize) return B_BAD_DATA;
   }
   else
      numBytes = static_cast<uint32>(size);

   FlatScratch scratch(numBytes);
   if (scratch.Get() == nullptr) return B_OUT_OF_MEMORY;
   // A short read returns before Unflatten(), so the object keeps its former state.
   if (stream.ReadFully(scratch.Get(), numBytes) != numBytes) return B_IO_ERROR;
   return Unflatten(scratch.Get(), numBytes);
}

} // namespace corvid
