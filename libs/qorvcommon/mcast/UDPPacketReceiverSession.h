// Receiving a meter stream inside an event loop: a session per stream that reads the stream's datagrams and
// feeds them to a receiver in batches, and the handle that keeps the session's stream open while it is held.
#ifndef QORVCOMMON_MCAST_UDPPACKETRECEIVERSESSION_H
#define QORVCOMMON_MCAST_UDPPACKETRECEIVERSESSION_H

#include "corvid/reflector/AbstractReflectSession.h"
#include "qorvcommon/mcast/IUDPPacketReceiver.h"

namespace qorvcommon
{

/** Largest meter datagram the session reads; longer ones are cut. */
inline constexpr uint32 METER_SESSION_DATAGRAM_BUFFER_SIZE = 1388;

/** How often the session asks its receiver to look for stale kinds, and how long a packet stays fresh. */
inline constexpr uint64 METER_SESSION_STALE_CHECK_INTERVAL = 1000000;

class UDPPacketReceiverSession : public AbstractReflectSession
{
public:
   /** receiver is not owned; nextStaleCheck is the time of the first stale check. */
   UDPPacketReceiverSession(IUDPPacketReceiver* receiver, uint64 nextStaleCheck);

   bool HasBytesToOutput() const override { return false; }
   /** Reads datagrams until none waits, maxBytes are read or the loop's time slice is used up, and hands those
    *  whose header parses to the receiver in one batch. -1 without a socket. */
   int32 DoInput(AbstractGatewayMessageReceiver& gatewayReceiver, uint32 maxBytes) override;
   int32 DoOutput(uint32 maxBytes) override { return static_cast<int32>(maxBytes); }
   uint64 GetPulseTime(const PulseArgs& args) override;
   void Pulse(const PulseArgs& args) override;
   void MessageReceivedFromGateway(const MessageRef&, void*) override {}

   const char* GetTargetName() const { return "UDP Multicast"; }

   /** From now on the datagrams are read and dropped. */
   void ClearReceiver() { _receiver = nullptr; }
   IUDPPacketReceiver* GetReceiver() const { return _receiver; }

private:
   IUDPPacketReceiver* _receiver;
   uint64 _nextStaleCheck;
};

/** Keeps one UDPPacketReceiverSession's stream open: releasing it detaches the receiver and ends the session,
 *  whose loop then closes the socket. Release it on the loop's thread only. */
class UDPMeteringSocketObject : public IMulticastUDPSocketObject
{
public:
   explicit UDPMeteringSocketObject(const Ref<AbstractReflectSession>& session) : _session(session) {}
   ~UDPMeteringSocketObject() override;

   const Ref<AbstractReflectSession>& GetSession() const { return _session; }

private:
   Ref<AbstractReflectSession> _session;
};

} // namespace qorvcommon

#endif
