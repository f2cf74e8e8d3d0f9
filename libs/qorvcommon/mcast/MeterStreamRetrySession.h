// The timer that retries a receiver's streams whose socket could not be opened, for receivers served by an event
// loop: a session without a socket that pulses when a retry is due. Without it, a receiver none of whose streams
// opened would never be asked to try again, since no stream would feed it.
#ifndef QORVCOMMON_MCAST_METERSTREAMRETRYSESSION_H
#define QORVCOMMON_MCAST_METERSTREAMRETRYSESSION_H

#include "corvid/reflector/AbstractReflectSession.h"
#include "qorvcommon/mcast/UDPPacketReceiver.h"

namespace qorvcommon
{

/** How often the session looks at its receiver's retry time, which may change between pulses. */
inline constexpr uint64 METER_STREAM_RETRY_POLL_INTERVAL = 500000;

class MeterStreamRetrySession : public AbstractReflectSession
{
public:
   /** receiver is not owned and must belong to the loop's thread; clear it before the receiver goes. */
   explicit MeterStreamRetrySession(UDPPacketReceiver* receiver) : _receiver(receiver) {}

   void ClearReceiver() { _receiver = nullptr; }

   bool HasBytesToOutput() const override { return false; }
   int32 DoInput(AbstractGatewayMessageReceiver&, uint32) override { return 0; }
   int32 DoOutput(uint32 maxBytes) override { return static_cast<int32>(maxBytes); }
   void MessageReceivedFromGateway(const MessageRef&, void*) override {}

   /** The earliest of the base's pulse time, the receiver's next retry and the next look at it. */
   uint64 GetPulseTime(const PulseArgs& args) override;
   void Pulse(const PulseArgs& args) override;

private:
   UDPPacketReceiver* _receiver;
};

} // namespace qorvcommon

#endif
