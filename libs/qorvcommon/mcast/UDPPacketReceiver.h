// The base of metering receivers: works out which meter streams and packet roles its subclass needs and has a
// socket provider open them; then, fed with received datagrams batch by batch, drops packets of other systems,
// of unwanted roles and of old sequence numbers, keeps the newest packet of each kind, hands each kept packet's
// bytes (inflated when compressed) to the subclass at the end of the batch, hands a packet once more as blank
// when its kind has gone silent, follows the senders' system clock and tracks silent (panicked) streams. What a
// packet makes the receiver or its subclass log (or print) passes its sender's address's rate of lines, on the
// receiver's clock; the lines of streams going silent or alive pass a sender's rate of their own, kept for the system
// across its receivers (MeterStreamLineRate.h). Everything runs on
// the one thread that owns the receiver; nothing is locked.
#ifndef QORVCOMMON_MCAST_UDPPACKETRECEIVER_H
#define QORVCOMMON_MCAST_UDPPACKETRECEIVER_H

#include "corvid/support/Void.h"
#include "corvid/util/AddressShares.h"
#include "corvid/util/BitChord.h"
#include "corvid/util/ByteBuffer.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/LogLineBudget.h"
#include "corvid/util/NestCount.h"
#include "corvid/util/OrderedHashtable.h"
#include "corvid/util/PeerLogLimiter.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/mcast/IUDPPacketReceiver.h"
#include "qorvcommon/mcast/MeterGeometry.h"
#include "qorvcommon/mcast/MeterStreamLineRate.h"

namespace qorvcommon
{

/** The debug flag "debug_meters", read on the first construction of any receiver in the process. */
extern bool _debugMeters;

/** How long a stream whose socket could not be opened waits before it is tried again, in microseconds. */
inline constexpr uint64 DEFAULT_METER_STREAM_RETRY_INTERVAL = 3000000;

/** At most this many packet kinds are followed at once, and this many senders' clocks: a system has a few dozen
 *  of either, and a flood of made-up kinds or senders must not make the tables (which hold whole datagrams)
 *  grow without bound. Kinds and senders beyond them are ignored until older ones expire. A sender is an address
 *  and port; one address, whatever its ports, holds at most MAX_METER_PACKET_KINDS_PER_ADDRESS of the kinds (the
 *  address that sent a kind last holds it) and MAX_METER_CLOCK_SENDERS_PER_ADDRESS of the clocks, so that one host
 *  cannot fill either table and keep the others' streams out. */
inline constexpr uint32 MAX_METER_PACKET_KINDS = 1024;
inline constexpr uint32 MAX_METER_PACKET_KINDS_PER_ADDRESS = 128;
inline constexpr uint32 MAX_METER_CLOCK_SENDERS = 256;
inline constexpr uint32 MAX_METER_CLOCK_SENDERS_PER_ADDRESS = 8;

/** The packet-drop cadence that the value text of "disable_receive_meter_packets_cadence" asks for: the text's
 *  decimal number, or 2 when it is not a positive number. */
uint32 ParseMeterPacketDropCadence(const String& valueText);

/** The process's packet-drop cadence (0: off); settled on the first construction of any receiver. */
uint32 GetMeterPacketDropCadence();

class UDPPacketReceiver : public IUDPPacketReceiver
{
public:
   /** The last clock seen from one sender. Ordered by period ascending, then by clock descending: the first
    *  record in that order is the clock source. */
   class TimeStampRecord
   {
   public:
      TimeStampRecord() = default;
      TimeStampRecord(uint64 sysClock_, uint64 localTime_, uint16 period_)
          : sysClock(sysClock_), localTime(localTime_), period(period_)
      {
      }
      bool operator<(const TimeStampRecord& rhs) const
      {
         return (period != rhs.period) ? (period < rhs.period) : (sysClock > rhs.sysClock);
      }

      uint64 sysClock = 0;
      uint64 localTime = 0;
      uint16 period = 0;
   };

   /** Copies the geometry (its table is shared, not copied); the provider is not owned and must outlive the
    *  receiver. The lines of streams going silent or alive pass the rate of the provider's sender, when it names
    *  one, else one of the receiver's own. */
   UDPPacketReceiver(const MeterGeometry& geometry, IMulticastUDPSocketProvider& provider);
   ~UDPPacketReceiver() override;

   UDPPacketReceiver(const UDPPacketReceiver&) = delete;
   UDPPacketReceiver& operator=(const UDPPacketReceiver&) = delete;

   void BeginUDPPacketReceivedBatch() override {}
   void MulticastUDPPacketReceived(const ReceivedMeterData& data) override;
   /** Updates the clock, then delivers the batch's newest packet of each kind. A subclass that overrides it
    *  calls it. */
   void EndUDPPacketReceivedBatch() override;
   void CheckForStaleUDPStreams() override;
   void SetStreamIsPanicked(uint8 meterStreamID, bool isPanicked) override;

   /** Whether the subclass wants the values of this block of addresses. */
   virtual bool IsInterestedInChunk(const BlockAddressSet& chunk) const = 0;
   virtual bool IsInterestedInAnything() const { return true; }
   virtual void MeterConfigChanged() {}
   /** One packet's bytes, header first (inflated when it came compressed); valid during the call only. blank
    *  tells that the packet's kind has gone stale. */
   virtual void UDPMeterDataReceived(const uint8* data, uint32 numBytes, bool blank) = 0;
   virtual void UDPPacketSystemClockUpdated(uint64 /*sysClock*/) {}
   /** All wanted streams have gone silent (true), or not any more (false). */
   virtual void PanicStatusChanged(bool isPanicked) = 0;

   /** Checks a packet, inflates it when compressed and hands it to UDPMeterDataReceived(). B_BAD_DATA for a
    *  malformed packet or a payload that does not inflate within 20 times the packet's size plus 560 bytes (printed
    *  when the thread's log-line gate lets a line out). */
   status_t ParsePacket(const uint8* data, uint32 numBytes, bool blank);

   /** Switches the clock stream (255, role 0) on or off; rebuilds the listener set at once outside an
    *  operation batch. */
   void SetFastSystemClockUpdatesRequired(bool required);

   /** When the listener set is dirty, brings the joined streams and wanted roles into line with what the
    *  subclass wants. */
   void EnsureListenerSetUpdated();

   /** Sets the wanted roles of one stream, opening it (through the provider) or closing it (empty roles).
    *  B_IO_ERROR when it cannot be opened: it is then tried again after the retry interval. */
   status_t SetMulticastReceiverPageRoleIDsChord(uint8 meterStreamID, const BitChord<256>& roleIDs);

   /** Tries the streams whose socket could not be opened once more, when their retry time has come. The owner
    *  calls it from a timer (see GetNextStreamRetryTime(); in an event loop a MeterStreamRetrySession does); the
    *  receiver also calls it whenever it is asked to check for stale streams or ends a batch. */
   void RetryFailedStreams();

   /** When the next retry of a failed stream is due (GetRunTime64() microseconds), or CORVID_TIME_NEVER when no
    *  stream has failed. */
   uint64 GetNextStreamRetryTime() const { return _failedStreams.IsEmpty() ? CORVID_TIME_NEVER : _nextRetryTime; }

   void SetStreamRetryInterval(uint64 micros) { _retryInterval = micros; }

   /** The receiver's state, one line per stream, wanted-roles entry and batch entry. */
   String ToString() const;

   const MeterGeometry& GetMeterGeometry() const { return _geometry; }

   /** The provider through which streams are opened from now on (the one given at construction until then):
    *  for a provider that goes away while the receiver stays. Streams already open stay as they are. */
   void SetSocketProvider(IMulticastUDPSocketProvider& provider) { _provider = &provider; }
   IMulticastUDPSocketProvider& GetSocketProvider() const { return *_provider; }
   bool IsPanicked() const { return _panicStatus; }
   bool IsStreamJoined(uint8 meterStreamID) const { return _streamSockets.ContainsKey(meterStreamID); }
   /** The wanted roles of a stream (none when not joined). */
   BitChord<256> GetWantedRoles(uint8 meterStreamID) const { return _wantedRoles.GetWithDefault(meterStreamID); }
   uint32 GetNumJoinedStreams() const { return _streamSockets.GetNumItems(); }
   uint32 GetNumFailedStreams() const { return _failedStreams.GetNumItems(); }
   /** Packet kinds held until they go stale, and senders whose clock is followed. */
   uint32 GetNumHeldKinds() const { return _latest.GetNumItems(); }
   uint32 GetNumClockSenders() const { return _clockRecords.GetNumItems(); }

protected:
   /** The clock of the receiver, GetRunTime64() microseconds. */
   virtual uint64 GetReceiverTime() const { return GetRunTime64(); }

   bool IsListening() const { return _listening; }
   /** The subclass's shutdown switches it off; a following rebuild then closes every stream. */
   void SetListening(bool listening) { _listening = listening; }
   bool IsFastSystemClockUpdatesRequired() const { return _fastClockRequired; }
   /** Raised by the subclass around its operation batches; rebuilds wait for the end of the outermost one. */
   NestCount& GetOperationBatchNestCount() { return _operationBatchNest; }
   bool IsListenerSetDirty() const { return _listenerSetDirty; }
   void SetListenerSetDirty() { _listenerSetDirty = true; }

private:
   void RecordFailedStream(uint8 meterStreamID, const BitChord<256>& roleIDs);
   void UpdatePanicStatus(bool fromStreamReport);

   const MeterGeometry _geometry;
   bool _listening = true;
   bool _fastClockRequired = false;
   Hashtable<uint8, Ref<IMulticastUDPSocketObject>> _streamSockets;
   Hashtable<uint8, Void> _panickedStreams;
   Hashtable<uint8, BitChord<256>> _wantedRoles;
   Hashtable<uint32, ReceivedMeterData> _batch;
   Hashtable<uint32, ReceivedMeterData> _latest;
   OrderedValuesHashtable<IPAddressAndPort, TimeStampRecord> _clockRecords;
   AddressShares _kindShares{MAX_METER_PACKET_KINDS_PER_ADDRESS};   ///< of the kinds held, by their sender's address
   AddressShares _clockShares{MAX_METER_CLOCK_SENDERS_PER_ADDRESS}; ///< of the clock records, by address
   PeerLogLimiter _logLimiter;
   Ref<MeterStreamLineRate> _panicLines; ///< of the lines of streams going silent or alive, on the receiver's clock
   uint8 _configID = 0;
   IMulticastUDPSocketProvider* _provider;
   NestCount _operationBatchNest;
   bool _listenerSetDirty = true;
   Hashtable<uint32, uint32> _dropCountdowns;
   ByteBuffer _inflateBuffer;
   bool _panicStatus = true;
   uint32 _clockCountdown = 0;

   // Streams wanted but whose socket could not be opened, with their wanted roles; they count as silent.
   Hashtable<uint8, BitChord<256>> _failedStreams;
   uint64 _nextRetryTime = 0;
   uint64 _retryInterval = DEFAULT_METER_STREAM_RETRY_INTERVAL;
   bool _panicReported = false;
};

} // namespace qorvcommon

#endif
