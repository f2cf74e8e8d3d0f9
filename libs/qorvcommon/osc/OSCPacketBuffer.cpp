/*
 * Hands out pooled packet buffers and describes their contents. OSCAllocPacketBuffer refuses
 * requests that are too big, takes a buffer from the shared pool and sets its size and client key.
 * ToDescriptionString gives a text client's bytes as trimmed text and passes other packets to
 * Describe, which recurses through bundles and adds a line for each message that ParseOSCArgs
 * accepts.
 */
#include "qorvcommon/osc/OSCPacketBuffer.h"

#include <cstring>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/ObjectPool.h"
#include "corvid/util/ProcessWide.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/osc/OSCArgParsing.h"
#include "qorvcommon/osc/OSCPacketWriter.h"
#include "qorvcommon/osc/OSCPaddedStrings.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

using OSCPacketBufferPool = ObjectPool<OSCPacketBuffer, 32768>;

OSCPacketBufferPool& GetOSCPacketBufferPool()
{
   static ProcessWide<OSCPacketBufferPool> pool;
   return pool.Get();
}

void AppendLineBreakIfNeeded(String& out)
{
   if ((out.HasChars()) && (!out.EndsWith('\n'))) out += '\n';
}

void Describe(const uint8* data, uint32 numBytes, uint32 depth, String& out)
{
   if (depth > static_cast<uint32>(OSC_MAX_BUNDLE_NESTING)) return; // bundles as deep as the writer makes them
   // 20 bytes are the marker (8), the time tag (8) and one size word (4), the least a bundle with
   // an element can have.
   if ((numBytes > 19) && (memcmp(data, OSC_BUNDLE_MARKER, sizeof(OSC_BUNDLE_MARKER)) == 0))
   {
      uint32 pos = 16;
      while (numBytes - pos >= 4)
      {
         const uint32 size = LoadBigEndian<uint32>(data + pos);
         // The loop condition guarantees the 4 bytes subtracted here. With 40 bytes and pos 16, a
         // size of 20 just fits and 21 ends the walk, keeping the lines gathered so far.
         if (size > numBytes - pos - 4) break;
         AppendLineBreakIfNeeded(out);
         Describe(data + pos + 4, size, depth + 1, out);
         pos += 4 + size;
      }
      return;
   }

   Ref<ListValueSet> args = ParseOSCArgs(data, numBytes);
   // A message that can't be parsed leaves no line and no line break.
   if (args() == nullptr) return;
   AppendLineBreakIfNeeded(out);
   const char* const address = reinterpret_cast<const char*>(data);
   const char* const end = address + numBytes;
   out += address; // ParseOSCArgs found its NUL inside the data
   const char* types = OSCDataAfterAlignedString(address, end);
   if ((types != nullptr) && (types < end) && (*types == ','))
   {
      out += ' ';
      out += types;
   }
   for (const ControlPointValue& v : args()->GetValues())
   {
      out += ' ';
      out += v.SaveValueToString(true);
   }
}
} // namespace

String OSCPacketBuffer::ToDescriptionString() const
{
   // dataSize is a public field, so it is capped here to keep the reads inside packetData.
   const uint32 size = (dataSize < OSC_PACKET_BUFFER_SIZE) ? dataSize : OSC_PACKET_BUFFER_SIZE;
   if (clientKey.kind == OSC_CLIENT_KIND_UDP_ASCII)
      return String(reinterpret_cast<const char*>(packetData), size).Trim();
   String out;
   Describe(packetData, size, 0, out);
   return out;
}

OSCPacketBufferRef OSCAllocPacketBuffer(uint32 numBytes, const OSCClientKey& key)
{
   if (numBytes > OSC_PACKET_BUFFER_SIZE)
   {
      LogTime(LOG_LEVEL_ERRORS, "OSCAllocPacketBuffer:  %u bytes requested, but a packet buffer holds only %u!\n",
              numBytes, OSC_PACKET_BUFFER_SIZE);
      return OSCPacketBufferRef();
   }
   OSCPacketBufferRef buf(GetOSCPacketBufferPool().ObtainObject());
   if (buf() == nullptr) return buf; // the pool has warned
   // The packet bytes are neither filled nor cleared here; that is up to the caller.
   buf()->dataSize = numBytes;
   buf()->clientKey = key;
   return buf;
}

OSCPacketBufferRef OSCAllocPacketBuffer(uint32 numBytes)
{
   return OSCAllocPacketBuffer(numBytes, OSCClientKey());
}

} // namespace qorvcommon
