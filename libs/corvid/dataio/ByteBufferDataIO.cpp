/*
 * Presents a ByteBuffer as a seekable stream. Read(), Write() and Seek() share a single position,
 * so a read after a write continues where the write ended. The select socket is a default
 * reference, since memory has nothing to wait for.
 */
#include "corvid/dataio/ByteBufferDataIO.h"

namespace corvid
{

int32 ByteBufferDataIO::Read(void* buffer, uint32 size)
{
   if (_buffer.IsNull()) return -1;
   // Zero or negative once the position is at or past the end, which Seek() permits: 10 bytes at
   // position 12 give -2, so Read() returns -1, or 0 when size is 0.
   const int64 available = static_cast<int64>(_buffer->GetNumBytes()) - _position;
   if (available <= 0) return (size == 0) ? 0 : -1;
   uint32 n = (size < available) ? size : static_cast<uint32>(available);
   if (n > _maxTransfer) n = _maxTransfer;
   if (n > 0) memcpy(buffer, _buffer->GetBuffer() + _position, n);
   _position += n;
   return static_cast<int32>(n);
}

int32 ByteBufferDataIO::Write(const void* buffer, uint32 size)
{
   if (_buffer.IsNull()) return -1;
   const uint32 n = (size < _maxTransfer) ? size : _maxTransfer;
   uint32 offset = static_cast<uint32>(_position);
   if (_buffer->WriteItems(static_cast<const uint8*>(buffer), n, offset).IsError()) return -1;
   _position = offset;
   return static_cast<int32>(n);
}

status_t ByteBufferDataIO::Seek(int64 offset, int whence)
{
   if (_buffer.IsNull()) return B_BAD_OBJECT;
   int64 base;
   switch (whence)
   {
   case IO_SEEK_SET:
      base = 0;
      break;
   case IO_SEEK_CUR:
      base = _position;
      break;
   case IO_SEEK_END:
      base = _buffer->GetNumBytes();
      break;
   default:
      return B_BAD_ARGUMENT;
   }
   const int64 target = base + offset;
   // The upper bound lets Write() narrow the position to uint32 without loss.
   if ((target < 0) || (target > 0xFFFFFFFFLL)) return B_BAD_ARGUMENT;
   _position = target;
   return B_NO_ERROR;
}

const ConstSocketRef& ByteBufferDataIO::GetReadSelectSocket() const
{
   return GetDefaultObjectForType<ConstSocketRef>(); // memory needs no watching
}

} // namespace corvid
