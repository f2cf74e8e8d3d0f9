/*
 * Builds whole transfers from a stream's partial Read() and Write() calls, and finds a length by
 * seeking. A transfer that returns less than size stopped early, and the count does not tell a
 * failure from a stream that is merely not ready.
 */
#include "corvid/util/DataIO.h"

namespace corvid
{

uint32 DataIO::WriteFully(const void* buffer, uint32 size)
{
   const uint8* p = static_cast<const uint8*>(buffer);
   uint32 done = 0;
   while (done < size)
   {
      const int32 n = Write(p + done, size - done);
      if (n <= 0) break;
      done += ((uint32)n < size - done) ? (uint32)n : (size - done); // a stream claiming more moved all
   }
   return done;
}

uint32 DataIO::ReadFully(void* buffer, uint32 size)
{
   uint8* p = static_cast<uint8*>(buffer);
   uint32 done = 0;
   while (done < size)
   {
      const int32 n = Read(p + done, size - done);
      if (n <= 0) break;
      done += ((uint32)n < size - done) ? (uint32)n : (size - done); // a stream claiming more moved all
   }
   return done;
}

int64 SeekableDataIO::GetLength()
{
   const int64 pos = GetPosition();
   if (pos < 0) return -1;
   if (Seek(0, IO_SEEK_END).IsError()) return -1;
   const int64 length = GetPosition();
   // A failed return to the old position gives -1 although the length is known, since the stream
   // has moved.
   if (Seek(pos, IO_SEEK_SET).IsError()) return -1;
   return length;
}

} // namespace corvid
