/*
 * Sends generated meter packets on a timer. AttachedToServer() works out the destinations of each
 * stream once from the geometry. From then on GetPulseTime() asks for a pulse at _nextSend, and
 * Pulse() fills one payload per stream and role and hands it to SendPacket(), which numbers it and
 * writes it to the stream's destinations. Attaching has to come first, since SendPacket() refuses
 * a stream without an entry there. The same pulse also puts the clock into the control-point
 * store.
 */
#include "simsystem/MeterStreamSession.h"

#include "corvid/dataio/UDPSocketDataIO.h"
#include "corvid/util/SysLog.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/util/CoreNetworkUtilityFunctions.h"
#include "simsystem/SimSockets.h"
#include "simsystem/SimSystem.h"

namespace simsystem
{

MeterStreamSession::MeterStreamSession(SimSystem& system, const SimMeterGeometry& geometry)
    : _system(system), _geometry(geometry)
{
}

status_t MeterStreamSession::AttachedToServer()
{
   const Queue<uint32> interfaces = GetSimInterfaceIndices(_system.GetConfig().interfaceIndex);
   Queue<uint8> streams;
   status_t ret;
   for (uint32 i = 0; i < _geometry.GetBlocks().GetNumItems(); i++)
   {
      const uint8 g = _geometry.GetBlocks()[i].group;
      // Several blocks can share a stream. Destinations are appended below, so a stream listed
      // twice would have each packet sent twice to the same group.
      if (!streams.Contains(g) && (ret = streams.AddTail(g)).IsError()) return ret;
   }
   if (_system.GetConfig().clockStream && (ret = streams.AddTail(CLOCK_STREAM)).IsError()) return ret;
   for (uint32 i = 0; i < streams.GetNumItems(); i++)
   {
      const IPAddressAndPort location = _geometry.GetStreamLocation(streams[i]);
      Queue<IPAddress> groups;
      if ((ret = qorvcommon::MakeIPv6MulticastAddresses(location.GetIPAddress(), interfaces, groups)).IsError())
         return ret;
      Queue<IPAddressAndPort>* dests = _destinations.GetOrPut(streams[i]);
      if (dests == nullptr) return B_OUT_OF_MEMORY;
      for (uint32 j = 0; j < groups.GetNumItems(); j++)
      {
         if ((ret = dests->AddTail(IPAddressAndPort(groups[j], location.GetPort()))).IsError()) return ret;
      }
   }
   // This is due at once, so the first packets go out on the first pulse after attaching if the
   // meters are running.
   _nextSend = GetRunTime64();
   return AbstractReflectSession::AttachedToServer();
}

DataIORef MeterStreamSession::CreateDataIO(const ConstSocketRef& socket)
{
   DataIORef ret(newnothrow UDPSocketDataIO(socket, false));
   if (ret() == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return ret;
}

int32 MeterStreamSession::DoInput(AbstractGatewayMessageReceiver&, uint32)
{
   // Nothing is meant to arrive here; whatever does is read and dropped.
   PacketDataIO* io = dynamic_cast<PacketDataIO*>(GetDataIO()());
   if (io == nullptr) return -1;
   uint8 scratch[256];
   IPAddressAndPort from;
   // An empty socket and a read error both just end the loop, and what was read until then is
   // returned; only a data IO of the wrong type gives -1.
   int32 total = 0, r;
   while ((r = io->ReadFrom(scratch, sizeof(scratch), from)) > 0) total += r;
   return total;
}

uint64 MeterStreamSession::GetPulseTime(const PulseArgs& args)
{
   const uint64 base = AbstractReflectSession::GetPulseTime(args);
   // The base class may want an earlier pulse for its own needs, so the sooner time wins.
   return (_nextSend < base) ? _nextSend : base;
}

status_t MeterStreamSession::SendPacket(uint8 stream, uint8 role, const uint8* payload, uint32 numPayloadBytes,
                                        bool compressed)
{
   PacketDataIO* io = dynamic_cast<PacketDataIO*>(GetDataIO()());
   const Queue<IPAddressAndPort>* dests = _destinations.Get(stream);
   if ((io == nullptr) || (dests == nullptr)) return B_BAD_OBJECT;
   // Stream and role share one key: stream 3 with role 2 is 0x0302. Each pair counts by itself,
   // starts at 1 because the number is raised before use, and goes from 65535 back to 0.
   uint16* seq = _sequence.GetOrPut(static_cast<uint16>((stream << 8) | role), 0);
   if (seq == nullptr) return B_OUT_OF_MEMORY;
   (*seq)++;

   SimMeterHeader h;
   h.compressed = compressed;
   h.systemID = static_cast<uint32>(_geometry.GetSystemKey());
   h.meterStreamID = stream;
   h.packetRoleID = role;
   h.packetSeqNum = *seq;
   // The header holds whole milliseconds in 16 bits: 33000 microseconds become 33, 500 would round
   // down to 0 and are sent as 1, and values above 65535 are capped.
   const uint64 periodMillis = _system.GetConfig().meterPeriodMicros / 1000;
   h.period = static_cast<uint16>((periodMillis == 0) ? 1 : ((periodMillis > 0xFFFF) ? 0xFFFF : periodMillis));
   h.sysClock = GetRunTime64() * 1000; // nanoseconds
   const ByteBufferRef packet = BuildMeterPacket(h, payload, numPayloadBytes);
   if (packet() == nullptr) return B_OUT_OF_MEMORY;
   // All destinations get the same packet with the same sequence number. A failed send neither
   // stops the others nor fails the call; it is just not counted.
   for (uint32 i = 0; i < dests->GetNumItems(); i++)
   {
      if (io->WriteTo(packet()->GetBuffer(), packet()->GetNumBytes(), (*dests)[i]) ==
          static_cast<int32>(packet()->GetNumBytes()))
         _numSent++;
   }
   return B_NO_ERROR;
}

void MeterStreamSession::Pulse(const PulseArgs& args)
{
   AbstractReflectSession::Pulse(args);
   // A pulse can come early on the base class's account, before any packet is due.
   if (args.GetCallTime() < _nextSend) return;
   const uint64 period = _system.GetConfig().meterPeriodMicros;
   // Counted from this call and not from the last due time, so a late pulse is not followed by a
   // burst to catch up. A period of 0 becomes 1000 microseconds, or else a pulse would be due all
   // the time.
   _nextSend = args.GetCallTime() + ((period > 0) ? period : 1000);
   // The next time is already set, so the timer keeps running while the meters are stopped and
   // sending resumes at a later pulse. The clock, as a stream and as a control point, stops with
   // them.
   if (!_system.AreMetersRunning()) return;

   _tick++;
   // Each stream and role gets one packet; the values ramp so that receivers see them change.
   Hashtable<uint16, bool> done;
   for (uint32 i = 0; i < _geometry.GetBlocks().GetNumItems(); i++)
   {
      const SimMeterBlock& b = _geometry.GetBlocks()[i];
      const uint16 kind = static_cast<uint16>((b.group << 8) | b.page);
      // Blocks of the same stream and role lie in one packet, which GetPacketSize() makes large
      // enough for all of them.
      if (done.ContainsKey(kind) || done.Put(kind, true).IsError()) continue;
      const uint32 size = _geometry.GetPacketSize(b.group, b.page);
      ByteBufferRef payload = GetByteBufferFromPool(size - METER_HEADER_SIZE);
      if (payload() == nullptr) continue;
      // Each byte is the tick plus its index, modulo 256: at tick 254 the payload starts 254, 255,
      // 0, 1.
      for (uint32 j = 0; j < payload()->GetNumBytes(); j++) payload()->GetBuffer()[j] = static_cast<uint8>(_tick + j);
      (void)SendPacket(b.group, b.page, payload()->GetBuffer(), payload()->GetNumBytes(),
                       _system.GetConfig().compressMeters);
   }
   if (_system.GetConfig().clockStream) (void)SendPacket(CLOCK_STREAM, 0, nullptr, 0, false);

   // The system clock also travels as a control point, for clients that do not take the streams.
   ControlPointValue clock;
   clock.SetValueInt64(static_cast<int64>(GetRunTime64() * 1000));
   (void)_system.GetStore().SetValue(TIME_BASE_ADDRESS, clock);
   InvalidatePulseTime();
}

} // namespace simsystem
