/*
 * Serves a byte vector held in memory through the VST3 stream interfaces and deletes itself with
 * its last reference. read() and seek() share one position, which both keep between 0 and the
 * size, so the subtraction in read() cannot wrap.
 */
#include "vst3/ChunkStream.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;

tresult PLUGIN_API ChunkStream::queryInterface(const TUID iid, void** object)
{
   // Both base interfaces derive from FUnknown; answering it through IBStream gives the same
   // identity pointer on each query.
   if (FUnknownPrivate::iidEqual(iid, IBStream::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
   {
      addRef();
      *object = static_cast<IBStream*>(this);
      return kResultOk;
   }
   if (FUnknownPrivate::iidEqual(iid, ISizeableStream::iid))
   {
      addRef();
      *object = static_cast<ISizeableStream*>(this);
      return kResultOk;
   }
   *object = nullptr;
   return kNoInterface;
}

uint32 PLUGIN_API ChunkStream::release()
{
   // The count is kept in a local because no member may be touched after the delete.
   const uint32 left = --references;
   if (left == 0) delete this;
   return left;
}

tresult PLUGIN_API ChunkStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
   if (numBytesRead != nullptr) *numBytesRead = 0;
   if (numBytes < 0 || (buffer == nullptr && numBytes > 0)) return kInvalidArgument;
   // A read past the end is cut short: with 10 bytes and position 8, asking for 4 gives 2, the
   // next read 0, both with kResultOk.
   const std::size_t count = std::min(static_cast<std::size_t>(numBytes), bytes.size() - position);
   if (count > 0) std::memcpy(buffer, bytes.data() + position, count);
   position += count;
   if (numBytesRead != nullptr) *numBytesRead = static_cast<int32>(count);
   return kResultOk;
}

tresult PLUGIN_API ChunkStream::write(void*, int32, int32* numBytesWritten)
{
   if (numBytesWritten != nullptr) *numBytesWritten = 0;
   return kResultFalse;
}

tresult PLUGIN_API ChunkStream::seek(int64 pos, int32 mode, int64* result)
{
   const auto size = static_cast<int64>(bytes.size());
   int64 base = 0;
   if (mode == kIBSeekCur)
      base = static_cast<int64>(position);
   else if (mode == kIBSeekEnd)
      base = size;
   else if (mode != kIBSeekSet)
      return kInvalidArgument;
   // Both within the chunk's size (far below 2^62): no sum overflows.
   if (pos < -size || pos > size || base + pos < 0 || base + pos > size) return kResultFalse;
   // Reached only for a target in range, the end included: in 10 bytes, kIBSeekEnd with -3 lands
   // on 7, while +1 is refused and the position stays.
   position = static_cast<std::size_t>(base + pos);
   if (result != nullptr) *result = base + pos;
   return kResultOk;
}

tresult PLUGIN_API ChunkStream::tell(int64* pos)
{
   if (pos == nullptr) return kInvalidArgument;
   *pos = static_cast<int64>(position);
   return kResultOk;
}

tresult PLUGIN_API ChunkStream::getStreamSize(int64& size)
{
   size = static_cast<int64>(bytes.size());
   return kResultOk;
}

tresult PLUGIN_API ChunkStream::setStreamSize(int64)
{
   return kResultFalse;
}
