#include "corvid/zlib/ZLibMessageFunctions.h"

#include "corvid/zlib/ZLibUtilityFunctions.h"

namespace corvid
{

const String CORVID_ZLIB_FIELD_NAME_STRING("_zlib");

bool IsMessageDeflated(const MessageRef& msg)
{
   return (msg() != nullptr) && msg()->GetInfo(CORVID_ZLIB_FIELD_NAME_STRING).IsOK();
}

MessageRef DeflateMessage(const MessageRef& msg, int compressionLevel, bool force)
{
   if ((msg() == nullptr) || IsMessageDeflated(msg)) return msg;

   MessageRef deflated = GetMessageFromPool(msg()->what);
   const ByteBufferRef flat = msg()->FlattenToByteBuffer();
   if ((deflated() == nullptr) || (flat() == nullptr)) return msg;

   const ByteBufferRef block = DeflateByteBuffer(flat()->GetBuffer(), flat()->GetNumBytes(), compressionLevel);
   if ((block() == nullptr) || deflated()->AddFlat(CORVID_ZLIB_FIELD_NAME_STRING, block).IsError()) return msg;

   return (force || (deflated()->FlattenedSize() < msg()->FlattenedSize())) ? deflated : msg;
}

status_t InflateMessage(const MessageRef& msg, uint32 maxInflatedSize, MessageRef& retMsg)
{
   if (msg() == nullptr) return B_BAD_ARGUMENT;

   ByteBufferRef block;
   if (msg()->FindFlat(CORVID_ZLIB_FIELD_NAME_STRING, 0, block).IsError() || (block() == nullptr))
   {
      retMsg = msg;
      return B_NO_ERROR;
   }

   ZLibCodecRef codec = GetThreadLocalZLibCodec(6); // inflating does not depend on the level
   MessageRef inflated = GetMessageFromPool();
   ByteBufferRef flat = GetByteBufferFromPool(0);
   if ((codec() == nullptr) || (inflated() == nullptr) || (flat() == nullptr)) return B_OUT_OF_MEMORY;

   status_t ret = codec()->Inflate(block()->GetBuffer(), block()->GetNumBytes(), *flat(), maxInflatedSize);
   if (ret.IsOK()) ret = inflated()->UnflattenFromByteBuffer(flat);
   if (ret.IsError()) return ret;

   inflated()->what = msg()->what;
   retMsg = inflated;
   return B_NO_ERROR;
}

MessageRef InflateMessage(const MessageRef& msg, uint32 maxInflatedSize)
{
   MessageRef ret;
   return InflateMessage(msg, maxInflatedSize, ret).IsOK() ? ret : MessageRef();
}

} // namespace corvid
