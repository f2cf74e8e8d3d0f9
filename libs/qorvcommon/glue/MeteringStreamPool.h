// The meter streams a connection has open, each a thread, a socket and a wake-up pair: shared out to receivers
// through handles, kept for a while after their receiver lets go, so that the receiver of the next geometry takes an
// open stream over (a geometry that only changes its system key or its blocks, or comes back, opens nothing and
// closes nothing), and bounded in number per connection and per process. Everything but the process's count runs
// on the connection owner's thread.
#ifndef QORVCOMMON_GLUE_METERINGSTREAMPOOL_H
#define QORVCOMMON_GLUE_METERINGSTREAMPOOL_H

#include "corvid/system/DispatchSlice.h"
#include "corvid/util/LogLineBudget.h"
#include "corvid/util/Queue.h"
#include "qorvcommon/glue/CoreConnectionMeteringSocketObject.h"
#include "qorvcommon/mcast/MeterGeometry.h"

namespace qorvcommon
{

/** A connection keeps at most this many meter streams open, and the process at most this many in all: a system's
 *  geometry names a stream or two and the clock's, and one geometry at most MAX_METER_GEOMETRY_STREAMS and the
 *  clock's. Past either bound a stream is not opened; its receiver counts it as silent and tries again later. */
inline constexpr uint32 MAX_METER_STREAMS_PER_CONNECTION = MAX_METER_GEOMETRY_STREAMS + 1;
inline constexpr uint32 MAX_METER_STREAMS_PER_PROCESS = 48;

class MeteringStreamPool : public RefCountable
{
public:
   /** Asks the owner for a callback in which it calls SweepReleased(). */
   using SweepRequest = void (*)(void* owner);

   MeteringStreamPool(ICallbackMechanism* mechanism, SweepRequest sweepRequest, void* owner)
       : _mechanism(mechanism), _sweepRequest(sweepRequest), _owner(owner)
   {
   }
   ~MeteringStreamPool() override;

   MeteringStreamPool(const MeteringStreamPool&) = delete;
   MeteringStreamPool& operator=(const MeteringStreamPool&) = delete;

   /** A handle that feeds the geometry's stream to receiver: a released stream of the same place taken over, or a
    *  new one. Null when the socket cannot be opened or a bound is reached (with a line at the pool's rate). */
   Ref<IMulticastUDPSocketObject> Open(IUDPPacketReceiver* receiver, const MeterGeometry& geometry, uint8 meterStream,
                                       const DispatchSliceSetting& slice);

   /** Closes the streams that no receiver has taken over since they were released. */
   void SweepReleased();

   /** The owner goes: every stream not held by a receiver is closed, and no sweep is asked for any more. */
   void Close();

   uint32 GetNumOpen() const { return _streams.GetNumItems(); }
   uint32 GetNumReleased() const;
   /** Streams taken over by another receiver, and opened anew, since the pool was made. */
   uint64 GetNumTakenOver() const { return _numTakenOver; }
   uint64 GetNumOpened() const { return _numOpened; }

   /** Lets a test stand in for the clock of the pool's line rate (null: GetRunTime64()). */
   void SetLogClock(uint64 (*clock)()) { _logClock = clock; }

private:
   friend class MeteringStreamHandle;

   struct Entry
   {
      Ref<CoreConnectionMeteringSocketObject> stream;
      IPAddressAndPort location;
      uint8 meterStream = 0;
   };

   /** A handle let go of its stream. */
   void Released();
   void LogRefusal(uint8 meterStream, const char* why, uint32 bound);

   ICallbackMechanism* _mechanism;
   SweepRequest _sweepRequest;
   void* _owner;
   Queue<Entry> _streams;
   uint64 _numTakenOver = 0;
   uint64 _numOpened = 0;
   LogLineBudget _refusalLines;
   uint64 _refusalsLeftOut = 0;
   uint64 (*_logClock)() = nullptr;
};

} // namespace qorvcommon

#endif
