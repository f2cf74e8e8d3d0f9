// Sends the meter streams of the simulated system: one packet per stream and role each period, plus the clock
// stream, to the groups of the meter geometry on the chosen interfaces.
#ifndef SIMSYSTEM_METERSTREAMSESSION_H
#define SIMSYSTEM_METERSTREAMSESSION_H

#include "corvid/reflector/AbstractReflectSession.h"
#include "corvid/util/Hashtable.h"
#include "simsystem/SimMeterGeometry.h"

namespace simsystem
{

using namespace corvid;

class SimSystem;

class MeterStreamSession : public AbstractReflectSession
{
public:
   MeterStreamSession(SimSystem& system, const SimMeterGeometry& geometry);

   status_t AttachedToServer() override;
   DataIORef CreateDataIO(const ConstSocketRef& socket) override;
   int32 DoInput(AbstractGatewayMessageReceiver& receiver, uint32 maxBytes) override;
   int32 DoOutput(uint32) override { return 0; }
   bool HasBytesToOutput() const override { return false; }
   void MessageReceivedFromGateway(const MessageRef&, void*) override {}
   uint64 GetPulseTime(const PulseArgs& args) override;
   void Pulse(const PulseArgs& args) override;

   uint32 GetNumPacketsSent() const { return _numSent; }

private:
   status_t SendPacket(uint8 stream, uint8 role, const uint8* payload, uint32 numPayloadBytes, bool compressed);

   SimSystem& _system;
   SimMeterGeometry _geometry;
   Hashtable<uint16, Queue<IPAddressAndPort>> _destinations; // stream -> its groups with the stream's port
   Hashtable<uint16, uint16> _sequence;                      // stream << 8 | role -> last sequence number
   uint64 _nextSend = 0;
   uint32 _numSent = 0;
   uint32 _tick = 0;
};

} // namespace simsystem

#endif
