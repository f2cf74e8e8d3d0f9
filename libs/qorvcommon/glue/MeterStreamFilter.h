// What a connection's metering thread keeps of one meter stream: which datagrams it takes (this system, this
// stream, new by sequence number, and the drop cadence), the newest record per packet kind until it expires, the
// records taken since the last hand-off, and whether the stream has gone silent. The clock is given by the caller.
#ifndef QORVCOMMON_GLUE_METERSTREAMFILTER_H
#define QORVCOMMON_GLUE_METERSTREAMFILTER_H

#include "corvid/util/Hashtable.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/mcast/UDPPacketHeaderInfo.h"

namespace qorvcommon
{

/** A stream without a datagram of its system for this long counts as silent. */
inline constexpr uint64 METER_STREAM_SILENCE_LIMIT = 3000000;
/** A record's kind counts as stale this long after its receipt. */
inline constexpr uint64 METER_RECORD_LIFETIME = 1000000;
/** Sequence numbers this far behind the held one are repeats or late arrivals; further back, a restarted sender. */
inline constexpr int32 METER_SEQUENCE_WINDOW = 25;
/** The table of held records follows at most this many packet kinds: a flood of made-up kinds is ignored. */
inline constexpr uint32 MAX_METER_STREAM_KINDS = 1024;

class MeterStreamFilter
{
public:
   enum class SilenceChange
   {
      NONE,
      BECAME_SILENT,
      BECAME_ALIVE
   };

   /** dropCadence N > 0 keeps one of every N datagrams (0: all); reportSilence off never reports silence. */
   MeterStreamFilter(uint32 systemKey, uint8 meterStream, uint32 dropCadence, bool reportSilence);

   /** The stream counts as alive and heard from at now. */
   void Start(uint64 now);

   /** When the worker must look again: the silence deadline (never while silent), or the earliest expiry. */
   uint64 GetDeadline() const;

   /** A wait that ended more than the silence limit after its deadline (the machine slept) restarts the silence
    *  timer instead of reporting silence. Nothing else a wake-up brings counts as reception. */
   void WaitEnded(uint64 deadline, uint64 now);

   /** Takes one received datagram. True when it was stored (into the batch and as its kind's newest record).
    *  Only datagrams of this system and stream count as reception, stored or not. */
   bool TakeDatagram(const IPAddressAndPort& from, const ConstByteBufferRef& data, uint64 now);

   /** Drops the records whose expiry is at or before now; true when any was dropped. */
   bool ExpireRecords(uint64 now);

   /** Works out whether the stream is silent at now; each change is reported once. */
   SilenceChange UpdateSilence(uint64 now);

   /** The records stored since the caller last emptied it, one (the newest) per kind. */
   Hashtable<uint32, ReceivedMeterData>& GetBatch() { return _batch; }
   const Hashtable<uint32, ReceivedMeterData>& GetLatest() const { return _latest; }

   bool IsSilent() const { return _silent; }
   uint64 GetLastReceiveTime() const { return _lastReceive; }

   /** Empties both tables. */
   void Clear();

   /** Takes the datagrams of another system key from now on: what was held of the old one is dropped, and the
    *  stream counts as alive and heard from at now. */
   void SetSystemKey(uint32 systemKey, uint64 now);
   uint32 GetSystemKey() const { return _systemKey; }

private:
   uint32 _systemKey;
   const uint8 _meterStream;
   const uint32 _dropCadence;
   const bool _reportSilence;
   uint32 _dropCounter = 0;
   uint64 _lastReceive = 0;
   bool _silent = false;
   Hashtable<uint32, ReceivedMeterData> _latest;
   Hashtable<uint32, ReceivedMeterData> _batch;
};

} // namespace qorvcommon

#endif
