// The interfaces between producers of meter datagrams, the providers of stream sockets and the receivers.
#ifndef QORVCOMMON_MCAST_IUDPPACKETRECEIVER_H
#define QORVCOMMON_MCAST_IUDPPACKETRECEIVER_H

#include "qorvcommon/mcast/UDPPacketHeaderInfo.h"

namespace qorvcommon
{

class MeterGeometry;

/** Takes received meter datagrams. Producers hold it as a plain pointer and call it on its owner's thread: per
 *  batch Begin, one MulticastUDPPacketReceived() per datagram, End (never an empty batch); now and then
 *  CheckForStaleUDPStreams(); and SetStreamIsPanicked() when a stream goes silent or comes alive. */
class IUDPPacketReceiver
{
public:
   virtual ~IUDPPacketReceiver() = default;

   virtual void BeginUDPPacketReceivedBatch() = 0;
   virtual void MulticastUDPPacketReceived(const ReceivedMeterData& data) = 0;
   virtual void EndUDPPacketReceivedBatch() = 0;
   virtual void CheckForStaleUDPStreams() = 0;
   virtual void SetStreamIsPanicked(uint8 meterStreamID, bool isPanicked) = 0;
};

/** The owned handle of one open meter stream: while a reference exists the stream is received and fed to its
 *  receiver; dropping the last one stops the reception and closes the socket. */
class IMulticastUDPSocketObject : public RefCountable
{
public:
   ~IMulticastUDPSocketObject() override = default;
};

/** Opens meter streams for receivers. */
class IMulticastUDPSocketProvider
{
public:
   virtual ~IMulticastUDPSocketProvider() = default;

   /** A handle that feeds stream meterStreamID of the geometry to receiver from now on, or a null reference when
    *  the stream cannot be opened. */
   virtual Ref<IMulticastUDPSocketObject> CreateUDPSocketObject(IUDPPacketReceiver* receiver,
                                                                const MeterGeometry& geometry, uint8 meterStreamID) = 0;

   /** The address of the system whose streams this provider opens, whose rate the lines of its streams going
    *  silent or alive pass in every receiver it serves; invalidIP when it names none (each receiver then has a
    *  rate of its own). */
   virtual IPAddress GetMeterStreamSender() const { return invalidIP; }
};

} // namespace qorvcommon

#endif
