// The UDP socket of one discovery group: joins the group, sends each ping it is handed to the group, and passes
// every valid reply, with its true sender added as "source", to the discovery manager.
#ifndef QORVCOMMON_GLUE_COREDISCOVERYSESSION_H
#define QORVCOMMON_GLUE_COREDISCOVERYSESSION_H

#include "corvid/reflector/AbstractReflectSession.h"
#include "corvid/util/ByteBuffer.h"
#include "corvid/util/IPAddress.h"

namespace qorvcommon
{

using namespace corvid;

class CoreDiscoveryManagerSession;

/** The size of the receive buffer: longer datagrams are cut to it. */
inline constexpr uint32 DISCOVERY_RECEIVE_BUFFER_SIZE = 4096;

/** Pings waiting for the socket beyond this many are dropped, oldest first. */
inline constexpr uint32 DISCOVERY_MAX_QUEUED_PINGS = 32;

/** Checks a datagram received from source: a '!Pr5' flat message with an int32 "sernum" becomes the reply
 *  (with "source" set to the sender's text, replacing whatever the sender put there) and its serial number.
 *  B_BAD_DATA for anything else. */
status_t ParseDiscoveryReply(const uint8* bytes, uint32 numBytes, const IPAddressAndPort& source, MessageRef& retReply,
                             uint32& retSerialNumber);

class CoreDiscoverySession : public AbstractReflectSession
{
public:
   CoreDiscoverySession(const IPAddressAndPort& group, CoreDiscoveryManagerSession* manager);

   /** Queues the message (the ping) for sending to the group. */
   void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;

   /** Reads every waiting datagram, within the budget. */
   int32 DoInput(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes) override;

   /** Sends the queued pings, one datagram each, within the budget. */
   int32 DoOutput(uint32 maxBytes) override;

   bool HasBytesToOutput() const override { return _outgoing.HasItems(); }

   /** A non-blocking UDP socket on a port of the system's choice, joined to the group. */
   ConstSocketRef CreateDefaultSocket() override;

   /** A UDP data I/O that sends to the group. */
   DataIORef CreateDataIO(const ConstSocketRef& socket) override;

   void MessageReceivedFromGateway(const MessageRef& /*msg*/, void* /*userData*/) override {}

   const IPAddressAndPort& GetGroup() const { return _group; }

   /** Whether its socket joined the group (the reason it did not is a debug line). */
   bool IsJoined() const { return _joined; }

private:
   const IPAddressAndPort _group;
   bool _joined = false;
   CoreDiscoveryManagerSession* const _manager;
   ByteBufferRef _receiveBuffer;
   Queue<MessageRef> _outgoing;
};

} // namespace qorvcommon

#endif
