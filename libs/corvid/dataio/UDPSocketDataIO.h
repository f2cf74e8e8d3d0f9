// A datagram stream over a UDP socket, sending each packet to one or several destinations.
#ifndef CORVID_DATAIO_UDPSOCKETDATAIO_H
#define CORVID_DATAIO_UDPSOCKETDATAIO_H

#include "corvid/dataio/PacketDataIO.h"
#include "corvid/util/Queue.h"

namespace corvid
{

/** Reads and writes datagrams of at most 1388 bytes. Write() sends each packet to every send destination;
 *  the initial destination, the invalid address with port 0, means the socket's connected peer. */
class UDPSocketDataIO : public PacketDataIO
{
public:
   /** Puts the socket into the requested blocking mode; the mode stays blocking when that fails. */
   UDPSocketDataIO(const ConstSocketRef& sock, bool blocking);
   ~UDPSocketDataIO() override;

   uint32 GetMaximumPacketSize() const override { return _maxPacketSize; }

   /** The first send destination. */
   const IPAddressAndPort& GetPacketSendDestination() const override { return _sendTo[0]; }

   /** Makes dest the only send destination. */
   status_t SetPacketSendDestination(const IPAddressAndPort& dest) override;

   /** Makes every entry of dests a send destination, in order; B_BAD_ARGUMENT for an empty list. */
   status_t SetPacketSendDestinations(const Queue<IPAddressAndPort>& dests);
   const Queue<IPAddressAndPort>& GetPacketSendDestinations() const { return _sendTo; }

   /** Sends one datagram to every send destination. Returns the largest result of those sends; -1 only when
    *  some send failed and none succeeded. */
   int32 Write(const void* buffer, uint32 size) override;

   int32 ReadFrom(void* buffer, uint32 size, IPAddressAndPort& retPacketSource) override;
   int32 WriteTo(const void* buffer, uint32 size, const IPAddressAndPort& packetDest) override;

   void FlushOutput() override {}

   /** Lets go of the socket (it closes when its last reference goes). */
   void Shutdown() override { _sock.Reset(); }

   const ConstSocketRef& GetReadSelectSocket() const override { return _sock; }
   const ConstSocketRef& GetWriteSelectSocket() const override { return _sock; }

   /** The mode changes only when the system call succeeds. */
   status_t SetBlockingIOEnabled(bool blocking);
   bool IsBlockingIOEnabled() const { return _blocking; }

private:
   ConstSocketRef _sock;
   bool _blocking = true;
   Queue<IPAddressAndPort> _sendTo; // never empty
   uint32 _maxPacketSize = 1388;
};

using UDPSocketDataIORef = Ref<UDPSocketDataIO>;

} // namespace corvid

#endif
