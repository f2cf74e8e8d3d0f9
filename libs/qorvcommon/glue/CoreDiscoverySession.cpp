/*
 * Sends discovery pings to one multicast group and passes the checked replies to the manager, all
 * over a single UDP socket. Pings from other sessions wait in _outgoing until DoOutput() writes
 * them out. DoInput() reads each reply into the one _receiveBuffer, has ParseDiscoveryReply()
 * check it, and calls the manager before the next read reuses the buffer. CreateDefaultSocket()
 * has to succeed first: it allocates that buffer, without which DoInput() reads nothing, and it
 * joins the group.
 */
#include "qorvcommon/glue/CoreDiscoverySession.h"

#include <stdio.h>

#include "corvid/dataio/UDPSocketDataIO.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/PeerLogLimiter.h"
#include "corvid/util/SysLog.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/glue/CoreDiscoveryManagerSession.h"
#include "qorvcommon/glue/CoreDiscoveryModule.h"

namespace qorvcommon
{

static constexpr uint32 DISCOVERY_SOCKET_RECEIVE_BUFFER_BYTES = 524288;

status_t ParseDiscoveryReply(const uint8* bytes, uint32 numBytes, const IPAddressAndPort& source, MessageRef& retReply,
                             uint32& retSerialNumber)
{
   MessageRef msg = GetMessageFromPool(bytes, numBytes);
   if ((msg() == nullptr) || (msg()->what != DISCOVERY_REPLY_WHAT)) return B_BAD_DATA;

   int32 serial;
   if (msg()->FindInt32("sernum", serial).IsError()) return B_BAD_DATA;

   // The sender is told by the socket, never by the reply: a "source" the reply brought is replaced. One of
   // another type is a malformed reply.
   uint32 type;
   if (msg()->GetInfo("source", &type).IsOK())
   {
      if (type != B_STRING_TYPE) return B_BAD_DATA;
      (void)msg()->RemoveName("source");
   }
   if (msg()->AddString("source", source.ToString(true, true)).IsError()) return B_BAD_DATA;

   // Both outputs are written only after the last check, so a refused datagram leaves the caller's
   // variables as they were. The serial keeps its bits when it becomes unsigned: -1 in the message
   // comes out as 4294967295.
   retReply = msg;
   retSerialNumber = static_cast<uint32>(serial);
   return B_NO_ERROR;
}

CoreDiscoverySession::CoreDiscoverySession(const IPAddressAndPort& group, CoreDiscoveryManagerSession* manager)
    : _group(group), _manager(manager)
{
}

void CoreDiscoverySession::MessageReceivedFromSession(AbstractReflectSession& /*from*/, const MessageRef& msg,
                                                      void* /*userData*/)
{
   // Dropping the head first keeps the queue at its bound: with 32 pings waiting, the oldest goes
   // and the new one becomes the 32nd. A null message is queued too; DoOutput() discards it
   // without sending.
   if (_outgoing.GetNumItems() >= DISCOVERY_MAX_QUEUED_PINGS) (void)_outgoing.RemoveHead();
   (void)_outgoing.AddTail(msg);
}

ConstSocketRef CoreDiscoverySession::CreateDefaultSocket()
{
   // Allocated before the socket, so that a lack of memory ends the attempt before there is a
   // socket to give up.
   _receiveBuffer = GetByteBufferFromPool(DISCOVERY_RECEIVE_BUFFER_SIZE);
   if (_receiveBuffer() == nullptr) return ConstSocketRef();

   ConstSocketRef s = CreateUDPSocket();
   if (s() == nullptr)
   {
      LogTime(LOG_LEVEL_ERRORS, "CoreDiscoveryModule:  Unable to create UDP socket!\n");
      return ConstSocketRef();
   }
   // A refused size is only a warning: the socket still works with the buffer it has, but holds
   // fewer replies when many systems answer at once.
   if (SetSocketReceiveBufferSize(s, DISCOVERY_SOCKET_RECEIVE_BUFFER_BYTES).IsError())
      LogTime(LOG_LEVEL_WARNINGS,
              "CoreDiscoveryModule:  Unable to increase UDP socket receive buffer size to %u bytes\n",
              DISCOVERY_SOCKET_RECEIVE_BUFFER_BYTES);

   status_t ret;
   // Port 0 lets the system choose a free port. Non-blocking mode is essential, because DoInput()
   // reads until nothing is waiting and would otherwise hang in its last read.
   if ((ret = BindUDPSocket(s, 0, nullptr, invalidIP, false)).IsError() ||
       (ret = SetSocketBlockingEnabled(s, false)).IsError())
   {
      LogTime(LOG_LEVEL_ERRORS, "CoreDiscoveryModule:  Unable to bind UDP socket!  [%s]\n", ret());
      return ConstSocketRef();
   }
   // A group no interface can join is what a computer without a network gives: the manager says so once for all.
   if ((ret = AddSocketToMulticastGroup(s, _group.GetIPAddress())).IsError())
   {
      LogTime(LOG_LEVEL_DEBUG, "CoreDiscoveryModule:  Unable to add socket to multicast discovery group [%s]!  [%s]\n",
              _group.GetIPAddress().ToString(true).Cstr(), ret());
      return ConstSocketRef();
   }
   _joined = true;
   return s;
}

DataIORef CoreDiscoverySession::CreateDataIO(const ConstSocketRef& socket)
{
   // The group becomes the I/O's send destination, which is why DoOutput() can call plain Write()
   // without an address.
   UDPSocketDataIO* udp = newnothrow UDPSocketDataIO(socket, false);
   if (udp == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return DataIORef();
   }
   (void)udp->SetPacketSendDestination(_group);
   return DataIORef(udp);
}

int32 CoreDiscoverySession::DoOutput(uint32 maxBytes)
{
   // Without a packet I/O the pings are dropped rather than kept, so that HasBytesToOutput() turns
   // false and the session stops asking to write.
   PacketDataIO* io = dynamic_cast<PacketDataIO*>(GetDataIO()());
   if (io == nullptr)
   {
      _outgoing.Clear();
      return 0;
   }

   uint32 total = 0;
   // The budget is tested before each datagram, never within one, so the last may exceed it: with
   // maxBytes 100 and pings of 60 bytes, two are sent and 120 is returned.
   while ((total < maxBytes) && (_outgoing.HasItems()))
   {
      const MessageRef& msg = _outgoing.Head();
      const ByteBufferRef flat = msg() ? msg()->FlattenToByteBuffer() : ByteBufferRef();
      if (flat())
      {
         const int32 sent = io->Write(flat()->GetBuffer(), flat()->GetNumBytes());
         // A ping that could not be flattened or written adds nothing to the total, yet leaves the
         // queue like the others. It is not retried, so one bad ping cannot block those behind it.
         if (sent > 0)
         {
            total += static_cast<uint32>(sent);
            if (_debugDiscovery)
               printf("CoreDiscoverySession %p send %i bytes of discovery-ping to %s\n", static_cast<void*>(this),
                      static_cast<int>(sent), _group.ToString(true, true).Cstr());
         }
      }
      (void)_outgoing.RemoveHead();
   }
   return static_cast<int32>(total);
}

int32 CoreDiscoverySession::DoInput(AbstractGatewayMessageReceiver& /*receiver*/, uint32 maxBytes)
{
   PacketDataIO* io = dynamic_cast<PacketDataIO*>(GetDataIO()());
   if ((maxBytes == 0) || (io == nullptr) || (_receiveBuffer() == nullptr)) return 0;

   uint32 total = 0;
   while (total < maxBytes)
   {
      IPAddressAndPort source;
      const int32 numRead = io->ReadFrom(_receiveBuffer()->GetBuffer(), DISCOVERY_RECEIVE_BUFFER_SIZE, source);
      // Nothing waiting and a read error both end the loop, and the caller still gets the count of
      // the bytes read so far.
      if (numRead <= 0) break;

      if (_debugDiscovery)
         printf("CoreDiscoverySession %p read %i bytes of multicast-reply data from %s\n", static_cast<void*>(this),
                static_cast<int>(numRead), source.ToString(true, true).Cstr());

      // Counted before the datagram is checked, so malformed ones use up the budget too and cannot
      // keep the thread in this loop. Without a manager, datagrams are still read, which empties
      // the socket.
      total += static_cast<uint32>(numRead);
      if (_manager == nullptr) continue; // nobody to take the reply

      // Whatever the reply makes the library log passes its sender's rate of lines.
      const PeerLogScope scope(_manager->GetLogLimiter(), source.GetIPAddress(), GetRunTime64());
      MessageRef reply;
      // Left unset on purpose: ParseDiscoveryReply() fills it only on success, and it is read only
      // then.
      uint32 serialNumber;
      if (ParseDiscoveryReply(_receiveBuffer()->GetBuffer(), static_cast<uint32>(numRead), source, reply, serialNumber)
              .IsOK())
         _manager->RawDiscoveryResultReceived(_group, source, serialNumber, reply);
   }
   return static_cast<int32>(total);
}

} // namespace qorvcommon
