// Datagram streams: every read and write is one packet with its own source or destination address.
#ifndef CORVID_DATAIO_PACKETDATAIO_H
#define CORVID_DATAIO_PACKETDATAIO_H

#include "corvid/util/DataIO.h"
#include "corvid/util/IPAddress.h"

namespace corvid
{

/** A stream of datagrams. Read() and Write() move one packet, from the last source and to the send
 *  destination; ReadFrom() and WriteTo() name the peer per packet. */
class PacketDataIO : public virtual DataIO
{
public:
   PacketDataIO() = default;
   ~PacketDataIO() override = default;

   /** The largest packet this stream sends or receives. */
   virtual uint32 GetMaximumPacketSize() const = 0;

   /** Where the last packet read came from (the invalid address with port 0 before the first). */
   virtual const IPAddressAndPort& GetSourceOfLastReadPacket() const { return _lastPacketReceivedFrom; }

   /** Where Write() sends. */
   virtual const IPAddressAndPort& GetPacketSendDestination() const = 0;
   virtual status_t SetPacketSendDestination(const IPAddressAndPort& dest) = 0;

   /** Reads one packet, remembering its source. */
   int32 Read(void* buffer, uint32 size) override { return ReadFrom(buffer, size, _lastPacketReceivedFrom); }

   /** Sends one packet to GetPacketSendDestination(). */
   int32 Write(const void* buffer, uint32 size) override { return WriteTo(buffer, size, GetPacketSendDestination()); }

   /** Reads one packet; retPacketSource receives its sender. */
   virtual int32 ReadFrom(void* buffer, uint32 size, IPAddressAndPort& retPacketSource) = 0;

   /** Sends one packet to packetDest. */
   virtual int32 WriteTo(const void* buffer, uint32 size, const IPAddressAndPort& packetDest) = 0;

protected:
   IPAddressAndPort _lastPacketReceivedFrom;
};

using PacketDataIORef = Ref<PacketDataIO>;

} // namespace corvid

#endif
