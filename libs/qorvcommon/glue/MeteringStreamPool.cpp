/*
 * Lends open meter streams to receivers and reuses those given back. Open() first looks for a
 * released stream of the same place, and only then creates one, within the two bounds. The
 * returned handle is the receiver's whole hold: destroying it detaches the stream and asks the
 * owner for a sweep. Until the owner calls SweepReleased(), the stream stays in _streams, open and
 * ready to be taken over.
 */
#include "qorvcommon/glue/MeteringStreamPool.h"

#include <cstdio>

#include "corvid/util/PeerLogLimiter.h"
#include "corvid/util/SysLog.h"
#include "corvid/util/TimeUtilityFunctions.h"

namespace qorvcommon
{

/** A receiver's hold on a pooled stream: its release detaches the stream, which the pool closes at its next sweep
 *  unless another receiver has taken it over by then. */
class MeteringStreamHandle : public IMulticastUDPSocketObject
{
public:
   MeteringStreamHandle(MeteringStreamPool& pool, const Ref<CoreConnectionMeteringSocketObject>& stream)
       : _pool(&pool), _stream(stream)
   {
   }
   ~MeteringStreamHandle() override
   {
      // Detached before the pool is told, because a sweep closes only streams that are no longer
      // attached.
      _stream()->Detach();
      _pool()->Released();
   }

private:
   // The handle shares ownership of the pool, so the call to Released() is valid even when the
   // owner has dropped its own reference.
   const Ref<MeteringStreamPool> _pool;
   const Ref<CoreConnectionMeteringSocketObject> _stream;
};

MeteringStreamPool::~MeteringStreamPool()
{
   _streams.Clear();
}

uint32 MeteringStreamPool::GetNumReleased() const
{
   uint32 n = 0;
   for (const Entry& e : _streams) n += e.stream()->IsAttached() ? 0 : 1;
   return n;
}

Ref<IMulticastUDPSocketObject> MeteringStreamPool::Open(IUDPPacketReceiver* receiver, const MeterGeometry& geometry,
                                                        uint8 meterStream, const DispatchSliceSetting& slice)
{
   const IPAddressAndPort location = geometry.GetMulticastStreamLocation(meterStream);
   const uint32 systemKey = static_cast<uint32>(geometry.GetSystemKey());
   for (const Entry& e : _streams)
   {
      CoreConnectionMeteringSocketObject* s = e.stream();
      // The system key is not compared: Retarget() sets the new one, so a geometry that differs
      // only in its key reuses the stream. The slice passed to Open() applies only to a newly
      // created stream.
      if ((s->IsAttached()) || (e.meterStream != meterStream) || (e.location != location)) continue;
      // Made before Retarget(), so that running out of memory leaves the stream released and still
      // available.
      MeteringStreamHandle* handle = newnothrow MeteringStreamHandle(*this, e.stream);
      if (handle == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return Ref<IMulticastUDPSocketObject>();
      }
      s->Retarget(receiver, systemKey);
      _numTakenOver++;
      return Ref<IMulticastUDPSocketObject>(handle);
   }

   // Released streams make room before a new one is refused.
   if ((_streams.GetNumItems() >= MAX_METER_STREAMS_PER_CONNECTION) ||
       (CoreConnectionMeteringSocketObject::GetNumLive() >= MAX_METER_STREAMS_PER_PROCESS))
      SweepReleased();
   // Both bounds are tested again because the sweep may have freed nothing. It reaches this pool's
   // streams only, while the process count may include those of other connections.
   if (_streams.GetNumItems() >= MAX_METER_STREAMS_PER_CONNECTION)
   {
      LogRefusal(meterStream, "this connection", MAX_METER_STREAMS_PER_CONNECTION);
      return Ref<IMulticastUDPSocketObject>();
   }
   if (CoreConnectionMeteringSocketObject::GetNumLive() >= MAX_METER_STREAMS_PER_PROCESS)
   {
      LogRefusal(meterStream, "this process", MAX_METER_STREAMS_PER_PROCESS);
      return Ref<IMulticastUDPSocketObject>();
   }

   const ConstSocketRef socket = geometry.CreateUDPMulticastReceiveSocket(meterStream);
   if (socket() == nullptr) return Ref<IMulticastUDPSocketObject>();
   Entry e;
   e.stream.SetRef(
       newnothrow CoreConnectionMeteringSocketObject(_mechanism, socket, systemKey, meterStream, receiver, slice));
   e.location = location;
   e.meterStream = meterStream;
   MeteringStreamHandle* handle = (e.stream() != nullptr) ? newnothrow MeteringStreamHandle(*this, e.stream) : nullptr;
   // Deleting the handle already detaches the stream and requests a sweep. The explicit Detach()
   // covers the case where the handle itself could not be made; when only AddTail() failed, the
   // stream is detached twice.
   if ((handle == nullptr) || (_streams.AddTail(e).IsError()))
   {
      CORVID_WARN_OUT_OF_MEMORY;
      delete handle;
      if (e.stream()) e.stream()->Detach();
      return Ref<IMulticastUDPSocketObject>();
   }
   _numOpened++;
   return Ref<IMulticastUDPSocketObject>(handle);
}

void MeteringStreamPool::Released()
{
   // Only asks for a sweep: closing the stream here would leave the next geometry nothing to take
   // over. After Close() the owner is null and nothing is asked.
   if ((_owner) && (_sweepRequest)) _sweepRequest(_owner);
}

void MeteringStreamPool::SweepReleased()
{
   // Taken out of the queue first: a stream's destruction joins its thread, and nothing may find it meanwhile.
   Queue<Entry> closing;
   // Runs from the end because a removal shifts the later entries down; the indices still to be
   // visited stay valid.
   for (uint32 i = _streams.GetNumItems(); i > 0; i--)
   {
      if (_streams[i - 1].stream()->IsAttached()) continue;
      (void)closing.AddTail(_streams[i - 1]);
      (void)_streams.RemoveItemAt(i - 1);
   }
   closing.Clear();
}

void MeteringStreamPool::Close()
{
   // Cleared first, so that a handle released during or after the closing no longer calls an owner
   // that is going away.
   _owner = nullptr;
   SweepReleased();
   _streams.Clear(); // those a receiver still holds go with their handle
}

void MeteringStreamPool::LogRefusal(uint8 meterStream, const char* why, uint32 bound)
{
   const uint64 now = _logClock ? _logClock() : GetRunTime64();
   // A refusal beyond the permitted rate is only counted. The next line that passes reports the
   // count and resets it: after three suppressed refusals it ends with "(3 earlier such lines left
   // out)".
   if (!_refusalLines.TakeLine(now, PEER_LOG_BURST, PEER_LOG_LINES_PER_SECOND))
   {
      _refusalsLeftOut++;
      return;
   }
   char leftOut[96] = "";
   if (_refusalsLeftOut > 0)
      snprintf(leftOut, sizeof(leftOut), " (%llu earlier such %s left out)",
               static_cast<unsigned long long>(_refusalsLeftOut), (_refusalsLeftOut == 1) ? "line" : "lines");
   _refusalsLeftOut = 0;
   LogTime(LOG_LEVEL_WARNINGS,
           "MeteringStreamPool:  Meter stream %u is not opened: %s already receives %u meter streams, the most it "
           "may; it counts as silent and is tried again later%s\n",
           static_cast<unsigned>(meterStream), why, static_cast<unsigned>(bound), leftOut);
}

} // namespace qorvcommon
