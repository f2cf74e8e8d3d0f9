// The byte-stream interface that gateways, sessions and the flatten helpers read and write through.
#ifndef CORVID_UTIL_DATAIO_H
#define CORVID_UTIL_DATAIO_H

#include "corvid/util/RefCount.h"
#include "corvid/util/Socket.h"
#include "corvid/util/TimeUtilityFunctions.h"

namespace corvid
{

/** A byte stream. Transfers return the number of bytes moved, 0 when nothing could be moved now, -1 on failure
 *  (and at the end of input). */
class DataIO : public RefCountable
{
public:
   DataIO() = default;
   ~DataIO() override = default;

   DataIO(const DataIO&) = delete;
   DataIO& operator=(const DataIO&) = delete;

   virtual int32 Read(void* buffer, uint32 size) = 0;
   virtual int32 Write(const void* buffer, uint32 size) = 0;

   /** How long output may make no progress before the stream counts as stalled; never by default. */
   virtual uint64 GetOutputStallLimit() const { return CORVID_TIME_NEVER; }

   virtual void FlushOutput() = 0;
   virtual void Shutdown() = 0;

   /** The sockets to watch for readability and writability (null when there is none). */
   virtual const ConstSocketRef& GetReadSelectSocket() const = 0;
   virtual const ConstSocketRef& GetWriteSelectSocket() const = 0;

   /** The receive time of an input byte, where the stream records it. */
   virtual status_t GetReadByteTimeStamp(int32 /*byteIndex*/, uint64& /*stamp*/) const { return B_UNIMPLEMENTED; }

   /** For streams that hold output back: whether some is waiting, and the call that writes it. */
   virtual bool HasBufferedOutput() const { return false; }
   virtual void WriteBufferedOutput() {}

   /** Calls Write() with the rest until all is written or a call returns 0 or less; returns the bytes written. */
   uint32 WriteFully(const void* buffer, uint32 size);

   /** Calls Read() with the rest until all is read or a call returns 0 or less; returns the bytes read. */
   uint32 ReadFully(void* buffer, uint32 size);
};

/** A stream with a position. */
class SeekableDataIO : public virtual DataIO
{
public:
   enum
   {
      IO_SEEK_SET = 0,
      IO_SEEK_CUR,
      IO_SEEK_END
   };

   virtual status_t Seek(int64 offset, int whence) = 0;

   /** The current position, -1 when unknown. */
   virtual int64 GetPosition() const = 0;

   /** The length, found by seeking to the end and back; -1 when the position is unknown or a seek fails. */
   virtual int64 GetLength();
};

using DataIORef = Ref<DataIO>;
using SeekableDataIORef = Ref<SeekableDataIO>;

} // namespace corvid

#endif
