/*
 * Pings one UDP address on a timer and has the owner cut its link when the time for answers runs
 * out. GetPulseTime() asks the server for the next wakeup and Pulse() then sends or gives up. A
 * pong is only passed on to the owner and does not restart the count, so the owner must end this
 * session to stop the cut. _owner is cleared before each force-disconnect call, so the link is cut
 * at most once.
 */
#include "qorvcommon/glue/PingCheckerSession.h"

#include "corvid/dataio/UDPSocketDataIO.h"
#include "corvid/message/Message.h"
#include "corvid/util/NetworkUtilityFunctions.h"
#include "corvid/util/SysLog.h"
#include "corvid/util/TimeUtilityFunctions.h"

namespace qorvcommon
{

// _nextPing copies _startTime, so the first ping is due at once. This relies on _startTime being
// declared before _nextPing in the class.
PingCheckerSession::PingCheckerSession(IPingCheckerOwner* owner, const IPAddressAndPort& destination)
    : _owner(owner), _destination(destination), _startTime(GetRunTime64()), _nextPing(_startTime)
{
}

void PingCheckerSession::AboutToDetachFromServer()
{
   // An owner is still set only if neither EndSession() nor the timeout came first.
   if (_owner)
   {
      LogTime(LOG_LEVEL_DEBUG,
              "PingCheckerSession %p:  About to detach from the server, force-disconnecting CoreConnectionSession "
              "%p\n",
              static_cast<void*>(this), static_cast<void*>(_owner));
      IPingCheckerOwner* owner = _owner;
      _owner = nullptr;
      owner->PingCheckerForceDisconnect();
   }
   AbstractReflectSession::AboutToDetachFromServer();
}

void PingCheckerSession::EndSession()
{
   _owner = nullptr;
   AbstractReflectSession::EndSession();
}

ConstSocketRef PingCheckerSession::CreateDefaultSocket()
{
   return CreateUDPSocket();
}

DataIORef PingCheckerSession::CreateDataIO(const ConstSocketRef& socket)
{
   UDPSocketDataIO* udp = newnothrow UDPSocketDataIO(socket, false);
   if (udp == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return DataIORef();
   }
   (void)udp->SetPacketSendDestination(_destination);
   return DataIORef(udp);
}

uint64 PingCheckerSession::GetPulseTime(const PulseArgs& args)
{
   const uint64 base = AbstractReflectSession::GetPulseTime(args);
   return (base < _nextPing) ? base : _nextPing;
}

void PingCheckerSession::Pulse(const PulseArgs& args)
{
   AbstractReflectSession::Pulse(args);

   const uint64 now = args.GetCallTime();
   if (now < _nextPing) return;

   // Counts elapsed intervals, not pings sent: 950000 microseconds after the start n is 9 and ping
   // #10 goes out, at 1000000 n is 10 and the link is cut. A late pulse therefore skips numbers.
   const uint64 n = (now - _startTime) / _pingInterval;
   if (n >= _maxPings)
   {
      LogTime(LOG_LEVEL_DEBUG,
              "PingCheckerSession %p:  No pongs received, force-disconnecting CoreConnectionSession %p\n",
              static_cast<void*>(this), static_cast<void*>(_owner));
      _nextPing = CORVID_TIME_NEVER;
      IPingCheckerOwner* owner = _owner;
      _owner = nullptr; // so that detaching does not cut the link a second time
      if (owner) owner->PingCheckerForceDisconnect();
      EndSession();
      return;
   }

   LogTime(LOG_LEVEL_DEBUG, "PingCheckerSession %p:  Sending are-you-still-there UDP ping #%u/%u to server at %s\n",
           static_cast<void*>(this), static_cast<unsigned>(n + 1), _maxPings, _destination.ToString(true, true).Cstr());
   if (_pingMessage() == nullptr) _pingMessage = GetMessageFromPool(0);
   if (_pingMessage()) (void)AddOutgoingMessage(_pingMessage);
   _nextPing = now + _pingInterval;
}

void PingCheckerSession::MessageReceivedFromGateway(const MessageRef& /*msg*/, void* /*userData*/)
{
   // Anyone can send a datagram to our port: only the pinged address and port may keep the link alive.
   const PacketDataIO* io = dynamic_cast<const PacketDataIO*>(GetDataIO()());
   if (io == nullptr) return;
   const IPAddressAndPort& source = io->GetSourceOfLastReadPacket();
   // Interface indices are stripped, since the same address may carry a different index on arrival
   // than in the destination.
   if ((source.GetPort() != _destination.GetPort()) ||
       (source.GetIPAddress().WithoutInterfaceIndex() != _destination.GetIPAddress().WithoutInterfaceIndex()))
   {
      LogTime(LOG_LEVEL_TRACE, "PingCheckerSession %p:  Ignoring datagram from %s\n", static_cast<void*>(this),
              source.ToString(true, true).Cstr());
      return;
   }
   if (_owner) _owner->PingCheckerPongReceived();
}

} // namespace qorvcommon
