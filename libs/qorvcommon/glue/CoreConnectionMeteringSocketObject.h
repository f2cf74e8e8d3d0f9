// One meter stream as a connection receives it: a worker thread reads the stream's datagrams, keeps those of the
// system and stream that are new by sequence number, and hands the newest one per packet kind to the receiver on
// the owner's thread, together with staleness and silence reports. The records go out for at most a slice of the
// owner's thread per callback, the rest in the next callbacks. The connection's stream pool keeps it while a receiver
// wants the stream, and for a while after, so that the next geometry's receiver of the same stream takes it over
// (Retarget()) rather than having it closed and opened again; its destruction stops the thread and closes the socket.
#ifndef QORVCOMMON_GLUE_CORECONNECTIONMETERINGSOCKETOBJECT_H
#define QORVCOMMON_GLUE_CORECONNECTIONMETERINGSOCKETOBJECT_H

#include <atomic>

#include "corvid/support/Mutex.h"
#include "corvid/system/DispatchSlice.h"
#include "corvid/system/Thread.h"
#include "corvid/util/ByteBuffer.h"
#include "corvid/util/Hashtable.h"
#include "qorvcommon/mcast/IUDPPacketReceiver.h"

namespace qorvcommon
{

class MeterStreamFilter;

/** Callback bits of a metering socket object. */
enum : uint32
{
   METERING_SOCKET_BIT_NEW_DATA = 1, ///< new records wait in the hand-off table
   METERING_SOCKET_BIT_EXPIRED = 2,  ///< records expired: the receiver should look for stale streams
   METERING_SOCKET_BIT_SILENT = 4,   ///< the stream fell silent
   METERING_SOCKET_BIT_ALIVE = 8,    ///< the stream is alive
};

/** Room for one meter datagram. */
inline constexpr uint32 CORE_METER_DATAGRAM_BUFFER_SIZE = 1388;
/** A wake-up reads at most this many datagrams before it hands them on and looks at the owner's messages. */
inline constexpr uint32 CORE_METER_MAX_DATAGRAMS_PER_WAKEUP = 1000;

/** The pool from which every datagram buffer of the connection's metering threads comes. */
ByteBufferPool& GetCoreMeterByteBufferPool();

/** The drop cadence that the contents of the debug flag "core_disable_receive_meter_packets_cadence" ask for: the
 *  decimal number (as C's atol, taken as a signed 32-bit value), 0 when negative. retWarning gets the line that
 *  announces it. */
uint32 ParseCoreMeterPacketDropCadence(const String& contents, String& retWarning);

/** The process's drop cadence for the connection's metering threads (0: keep every datagram); the flag is read
 *  when the first socket object is constructed. */
uint32 GetCoreMeterPacketDropCadence();

class CoreConnectionMeteringSocketObject : public IMulticastUDPSocketObject, public Thread
{
public:
   /** Starts the worker on socket at once; mechanism is the owner's, on whose thread receiver is called, for at most
    *  a slice of it per callback. */
   CoreConnectionMeteringSocketObject(ICallbackMechanism* mechanism, const ConstSocketRef& socket, uint32 systemKey,
                                      uint8 meterStream, IUDPPacketReceiver* receiver,
                                      const DispatchSliceSetting& slice = DispatchSliceSetting());
   ~CoreConnectionMeteringSocketObject() override;

   /** Owner's thread: hands new records (in a batch, for at most the slice: the rest in the next callbacks, which
    *  this one asks for), staleness and silence to the receiver, in that order. */
   void DispatchCallbacks(uint32 bits) override;

   /** Owner's thread: the stream is fed to receiver from now on, filtered by systemKey; what was held for the
    *  receiver before is dropped, and the stream counts as alive until it is silent again. */
   void Retarget(IUDPPacketReceiver* receiver, uint32 systemKey);
   /** Owner's thread: nothing more is handed to any receiver until the next Retarget(). */
   void Detach();
   bool IsAttached() const { return _receiver != nullptr; }

   bool IsWorkerRunning() const { return IsInternalThreadRunning(); }
   uint8 GetMeterStream() const { return _meterStream; }

   /** The objects alive in the process: each is a thread, a socket and a wake-up pair. */
   static uint32 GetNumLive() { return _numLive.load(std::memory_order_relaxed); }

protected:
   void InternalThreadEntry() override;

private:
   void ReadDatagrams(MeterStreamFilter& filter, uint64 now);
   bool HandOff(Hashtable<uint32, ReceivedMeterData>& batch);
   /** Delivers records for one slice; true when it was spent (some may be left for the next callback). */
   bool DeliverNewRecords();
   bool IsStillWanted(const IUDPPacketReceiver* receiver) const;

   static std::atomic<uint32> _numLive;

   ConstSocketRef _socket;
   const uint32 _systemKey; // the worker's filter's at its start
   const uint8 _meterStream;
   IUDPPacketReceiver* _receiver;
   const uint32 _dropCadence;
   const bool _reportSilence;
   const DispatchSliceSetting _slice;
   bool _socketRegistered = false;
   Mutex _lock;
   Hashtable<uint32, ReceivedMeterData> _handOff;
   Hashtable<uint32, ReceivedMeterData> _dispatch; // owner's thread: taken, and not delivered yet
};

} // namespace qorvcommon

#endif
