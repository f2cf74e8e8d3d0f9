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

MessageRef InflateMessage(const MessageRef& msg, uint32 maxInflatedSize)
{
   if (msg() == nullptr) return MessageRef();

   ByteBufferRef block;
   if (msg()->FindFlat(CORVID_ZLIB_FIELD_NAME_STRING, 0, block).IsError() || (block() == nullptr)) return msg;

   MessageRef inflated = GetMessageFromPool();
   const ByteBufferRef flat = InflateByteBuffer(block()->GetBuffer(), block()->GetNumBytes(), maxInflatedSize);
   if ((inflated() == nullptr) || (flat() == nullptr) || inflated()->UnflattenFromByteBuffer(flat).IsError())
      return MessageRef();

   inflated()->what = msg()->what;
   return inflated;
}

} // namespace corvid
