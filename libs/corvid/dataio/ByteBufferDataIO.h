// A seekable stream over a byte buffer in memory.
#ifndef CORVID_DATAIO_BYTEBUFFERDATAIO_H
#define CORVID_DATAIO_BYTEBUFFERDATAIO_H

#include "corvid/util/ByteBuffer.h"
#include "corvid/util/DataIO.h"

namespace corvid
{

/** Reads and writes a ByteBuffer at a position; writing past the end grows the buffer. Without a buffer (or after
 *  Shutdown()) transfers return -1. Reading at the end returns -1. */
class ByteBufferDataIO : public SeekableDataIO
{
public:
   explicit ByteBufferDataIO(const ByteBufferRef& buffer = ByteBufferRef()) : _buffer(buffer) {}

   /** Limits every Read() and Write() to at most this many bytes (to exercise callers' partial-transfer paths). */
   void SetMaxTransferSize(uint32 maxBytes) { _maxTransfer = maxBytes; }

   void SetBuffer(const ByteBufferRef& buffer)
   {
      _buffer = buffer;
      _position = 0;
   }
   const ByteBufferRef& GetBuffer() const { return _buffer; }

   int32 Read(void* buffer, uint32 size) override;
   int32 Write(const void* buffer, uint32 size) override;
   void FlushOutput() override {}
   void Shutdown() override { SetBuffer(ByteBufferRef()); }
   const ConstSocketRef& GetReadSelectSocket() const override;
   const ConstSocketRef& GetWriteSelectSocket() const override { return GetReadSelectSocket(); }

   status_t Seek(int64 offset, int whence) override;
   int64 GetPosition() const override { return _buffer.IsValid() ? _position : -1; }

private:
   ByteBufferRef _buffer;
   int64 _position = 0;
   uint32 _maxTransfer = 0x7FFFFFFF;
};

} // namespace corvid

#endif
