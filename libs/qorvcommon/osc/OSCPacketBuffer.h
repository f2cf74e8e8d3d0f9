// An OSC packet on its way through the system: up to 2048 bytes of packet data with the key of the client it came
// from or goes to, pooled and reference counted, with a one-line description for logs.
#ifndef QORVCOMMON_OSC_OSCPACKETBUFFER_H
#define QORVCOMMON_OSC_OSCPACKETBUFFER_H

#include "corvid/util/RefCount.h"
#include "qorvcommon/osc/OSCClientKey.h"

namespace qorvcommon
{

/** Bytes a packet buffer holds. */
inline constexpr corvid::uint32 OSC_PACKET_BUFFER_SIZE = 2048;

class OSCPacketBuffer : public corvid::RefCountable
{
public:
   OSCPacketBuffer() = default;

   /** The packet's messages, one per line (address, type tags, values); a text client's packet as its trimmed
    *  text. */
   corvid::String ToDescriptionString() const;

   corvid::uint8 packetData[OSC_PACKET_BUFFER_SIZE] = {};
   corvid::uint32 dataSize = 0; ///< bytes of packetData in use, never more than OSC_PACKET_BUFFER_SIZE
   OSCClientKey clientKey;
};

using OSCPacketBufferRef = corvid::Ref<OSCPacketBuffer>;

/** A buffer from the process-wide pool with dataSize set to numBytes and the key copied; null (logged) for more than
 *  OSC_PACKET_BUFFER_SIZE bytes or when memory runs out. */
OSCPacketBufferRef OSCAllocPacketBuffer(corvid::uint32 numBytes, const OSCClientKey& key);
OSCPacketBufferRef OSCAllocPacketBuffer(corvid::uint32 numBytes);

} // namespace qorvcommon

#endif
