/*
 * Reads one meter stream's datagrams inside an event loop, passes those with a parsable header to
 * a receiver in batches and, from the loop's pulses, asks that receiver for stale checks.
 * MeterGeometry's factory method makes the socket, the session and a handle that holds a reference
 * to the session. The session keeps only a bare pointer to its receiver, so the handle must be
 * released, which clears that pointer, before the receiver is destroyed.
 */
#include "qorvcommon/mcast/UDPPacketReceiverSession.h"

#include "corvid/util/NetworkUtilityFunctions.h"
#include "qorvcommon/mcast/MeterGeometry.h"

namespace qorvcommon
{

UDPPacketReceiverSession::UDPPacketReceiverSession(IUDPPacketReceiver* receiver, uint64 nextStaleCheck)
    : _receiver(receiver), _nextStaleCheck(nextStaleCheck)
{
}

int32 UDPPacketReceiverSession::DoInput(AbstractGatewayMessageReceiver& /*gatewayReceiver*/, uint32 maxBytes)
{
   const ConstSocketRef& sock = GetSessionReadSelectSocket();
   if (sock() == nullptr) return -1;

   uint32 total = 0;
   bool batchOpen = false;
   bool first = true;
   while (total < maxBytes)
   {
      // The first datagram is read without asking about the time slice, so a call that starts with
      // its slice used up still makes progress.
      if ((!first) && IsSuggestedTimeSliceExpired()) break;
      first = false;

      // Each datagram gets a buffer of its own, because the receiver is handed a reference to it
      // and delivers packets only when the batch ends.
      ByteBufferRef buf = GetByteBufferFromPool(METER_SESSION_DATAGRAM_BUFFER_SIZE);
      if (buf() == nullptr) break;
      IPAddress fromIP;
      uint16 fromPort = 0;
      const int32 numRead = ReceiveDataUDP(sock, buf()->GetBuffer(), buf()->GetNumBytes(), false, &fromIP, &fromPort);
      if (numRead <= 0) break;

      UDPPacketHeaderInfo header;
      if ((_receiver) && (ParseUDPPacketHeaderInfo(buf()->GetBuffer(), static_cast<uint32>(numRead), header).IsOK()) &&
          (buf()->SetNumBytes(static_cast<uint32>(numRead), true).IsOK()))
      {
         // The batch opens at the first usable datagram, so a call that finds none sends the
         // receiver neither a begin nor an end.
         if (!batchOpen)
         {
            _receiver->BeginUDPPacketReceivedBatch();
            batchOpen = true;
         }
         _receiver->MulticastUDPPacketReceived(ReceivedMeterData(IPAddressAndPort(fromIP, fromPort), header, buf,
                                                                 GetRunTime64() + METER_SESSION_STALE_CHECK_INTERVAL));
      }
      // Skipped datagrams count too, so unusable traffic cannot keep the loop going past maxBytes.
      // The limit is tested before each read and can be passed by one datagram: with maxBytes
      // 2000, two of 1388 bytes give 2776.
      total += static_cast<uint32>(numRead);
   }
   if (batchOpen && _receiver) _receiver->EndUDPPacketReceivedBatch();
   return static_cast<int32>(total);
}

uint64 UDPPacketReceiverSession::GetPulseTime(const PulseArgs& args)
{
   const uint64 base = AbstractReflectSession::GetPulseTime(args);
   return (_nextStaleCheck < base) ? _nextStaleCheck : base;
}

void UDPPacketReceiverSession::Pulse(const PulseArgs& args)
{
   AbstractReflectSession::Pulse(args);
   if (args.GetCallTime() < _nextStaleCheck) return;
   if (_receiver) _receiver->CheckForStaleUDPStreams();
   // Counted from this pulse, not from the old due time, so a late pulse is not followed by a
   // burst of overdue checks.
   _nextStaleCheck = args.GetCallTime() + METER_SESSION_STALE_CHECK_INTERVAL;
}

UDPMeteringSocketObject::~UDPMeteringSocketObject()
{
   UDPPacketReceiverSession* s = dynamic_cast<UDPPacketReceiverSession*>(_session());
   // Detached before the session is ended, since other references may keep the session alive after
   // this handle is gone.
   if (s) s->ClearReceiver();
   if ((_session()) && (_session()->IsAttachedToServer())) _session()->EndSession();
   _session.Reset();
}

Ref<AbstractReflectSession> MeterGeometry::CreateUDPSocketSessionAndObject(IUDPPacketReceiver* receiver,
                                                                           uint8 meterStream,
                                                                           Ref<IMulticastUDPSocketObject>& retObject,
                                                                           ConstSocketRef& retSocket) const
{
   retSocket = CreateUDPMulticastReceiveSocket(meterStream);
   if (retSocket() == nullptr) return Ref<AbstractReflectSession>();

   Ref<AbstractReflectSession> session(newnothrow UDPPacketReceiverSession(receiver, GetRunTime64()));
   if (session() == nullptr)
   {
      retSocket.Reset();
      return Ref<AbstractReflectSession>();
   }

   Ref<IMulticastUDPSocketObject> handle(newnothrow UDPMeteringSocketObject(session));
   if (handle() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      retSocket.Reset();
      return Ref<AbstractReflectSession>();
   }
   // Set only once everything has been made; the failure paths above leave retObject as the caller
   // passed it.
   retObject = handle;
   return session;
}

} // namespace qorvcommon
