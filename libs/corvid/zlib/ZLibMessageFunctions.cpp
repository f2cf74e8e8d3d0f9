/*
 * Packs a whole Message into one compressed field of a new Message that keeps the same what code,
 * and unpacks it again. One deflating form hands back its input when it fails; the other reports a
 * status and first applies the limits that reading back will enforce. Both sides take their read
 * budget from GetMaxReadUnits(), so a change there moves them together. All inflating goes through
 * one helper.
 */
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
   // An already packed Message is returned as it is, so packing twice does not nest.
   if ((msg() == nullptr) || IsMessageDeflated(msg)) return msg;

   MessageRef deflated = GetMessageFromPool(msg()->what);
   const ByteBufferRef flat = msg()->FlattenToByteBuffer();
   if ((deflated() == nullptr) || (flat() == nullptr)) return msg;

   const ByteBufferRef block = DeflateByteBuffer(flat()->GetBuffer(), flat()->GetNumBytes(), compressionLevel);
   if ((block() == nullptr) || deflated()->AddFlat(CORVID_ZLIB_FIELD_NAME_STRING, block).IsError()) return msg;

   // Both sizes are those of whole flattened Messages, so the wrapper's own overhead counts:
   // without force, a tie keeps the original.
   return (force || (deflated()->FlattenedSize() < msg()->FlattenedSize())) ? deflated : msg;
}

namespace
{
// Writes retMsg only on success. A Message without the packed field comes back as the same object,
// not a copy.
status_t InflateMessageAux(const MessageRef& msg, uint32 maxInflatedSize, const InflatedMessageLimits* optLimits,
                           MessageRef& retMsg)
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
   if (ret.IsError()) return ret;
   if (optLimits)
   {
      // Nothing is passed on from this object, so it works through its lifetime: it must stay a
      // named local that outlives the unflatten call below.
      const MessageReadBudget budget(GetMaxReadUnits(*optLimits, flat()->GetNumBytes()),
                                     optLimits->maxFieldsPerMessage);
      ret = inflated()->UnflattenFromByteBuffer(flat);
   }
   else
      ret = inflated()->UnflattenFromByteBuffer(flat);
   if (ret.IsError()) return ret;

   // The wrapper's what code replaces the one read from the block, so a code changed on the packed
   // Message survives unpacking.
   inflated()->what = msg()->what;
   retMsg = inflated;
   return B_NO_ERROR;
}
} // namespace

status_t InflateMessage(const MessageRef& msg, uint32 maxInflatedSize, MessageRef& retMsg)
{
   return InflateMessageAux(msg, maxInflatedSize, nullptr, retMsg);
}

MessageRef InflateMessage(const MessageRef& msg, uint32 maxInflatedSize)
{
   MessageRef ret;
   return InflateMessage(msg, maxInflatedSize, ret).IsOK() ? ret : MessageRef();
}

uint64 GetMaxReadUnits(const InflatedMessageLimits& limits, uint32 flatSize)
{
   // With 16 bytes per unit and a minimum of 50, 1600 bytes give 100 units, while 320 bytes give
   // 20 and are raised to 50. A zero bytesPerReadUnit skips the division and leaves the minimum.
   const uint64 units = (limits.bytesPerReadUnit > 0) ? (flatSize / limits.bytesPerReadUnit) : 0;
   return (units > limits.minReadUnits) ? units : limits.minReadUnits;
}

status_t InflateMessage(const MessageRef& msg, const InflatedMessageLimits& limits, MessageRef& retMsg)
{
   return InflateMessageAux(msg, limits.maxInflatedSize, &limits, retMsg);
}

status_t DeflateMessage(const MessageRef& msg, int compressionLevel, const InflatedMessageLimits& limits,
                        MessageRef& retMsg)
{
   if (msg() == nullptr) return B_BAD_ARGUMENT;
   if (IsMessageDeflated(msg))
   {
      // Unpacked only to prove that the block reads back within the limits; the result is dropped
      // and the caller gets the packed Message itself.
      MessageRef readBack;
      const status_t ret = InflateMessage(msg, limits, readBack);
      if (ret.IsError()) return ret;
      retMsg = msg;
      return B_NO_ERROR;
   }

   // Size and read cost are checked before any flattening or compressing, so a refused Message
   // costs neither. Unlike the form with force, this one keeps the packed result even when it is
   // larger.
   const uint32 flatSize = msg()->FlattenedSize();
   if (flatSize > limits.maxInflatedSize) return B_INFLATED_SIZE_OVER_LIMIT;
   const MessageReadCost cost = GetMessageReadCost(*msg());
   if ((cost.units > GetMaxReadUnits(limits, flatSize)) || (cost.maxFieldsPerMessage > limits.maxFieldsPerMessage))
      return B_MESSAGE_READ_OVER_BUDGET;

   MessageRef deflated = GetMessageFromPool(msg()->what);
   const ByteBufferRef flat = msg()->FlattenToByteBuffer();
   if ((deflated() == nullptr) || (flat() == nullptr)) return B_OUT_OF_MEMORY;
   const ByteBufferRef block = DeflateByteBuffer(flat()->GetBuffer(), flat()->GetNumBytes(), compressionLevel);
   if (block() == nullptr) return B_ZLIB_ERROR;
   const status_t ret = deflated()->AddFlat(CORVID_ZLIB_FIELD_NAME_STRING, block);
   if (ret.IsError()) return ret;
   retMsg = deflated;
   return B_NO_ERROR;
}

} // namespace corvid
