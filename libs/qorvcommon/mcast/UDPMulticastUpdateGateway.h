// The gateway that turns the meter streams of one processor system into control-point values: subscribers
// (the connections' hubs) subscribe meter addresses, and every decoded value, the system clock and the meter
// fault flag reach them through per-address callback records. Value requests for meter addresses are answered
// from the values as they arrive. Everything runs on the one thread that owns the control-point gateways.
#ifndef QORVCOMMON_MCAST_UDPMULTICASTUPDATEGATEWAY_H
#define QORVCOMMON_MCAST_UDPMULTICASTUPDATEGATEWAY_H

#include "corvid/util/Queue.h"
#include "qorvcommon/controlpoints/ControlPointAddressInfo.h"
#include "qorvcommon/gateways/CallbackRecord.h"
#include "qorvcommon/gateways/IControlPointValueUpdateGateway.h"
#include "qorvcommon/gateways/IMulticastMeteringGateway.h"
#include "qorvcommon/mcast/UDPPacketReceiver.h"
#include "qorvcommon/sets/HeldAddressWalk.h"

namespace qorvcommon
{

/** Tokens of the gateway's own addresses. */
inline constexpr int16 MCAST_TOKEN_SYSTEM = static_cast<int16>(0x8009);
inline constexpr int16 MCAST_TOKEN_LOWLEVEL = static_cast<int16>(0x8030);
inline constexpr int16 MCAST_TOKEN_TIMEBASE = static_cast<int16>(0x8034);
inline constexpr int16 MCAST_TOKEN_METER = static_cast<int16>(0x801E);
inline constexpr int16 MCAST_TOKEN_FAULT = static_cast<int16>(0x80C6);
inline constexpr int16 MCAST_TOKEN_DYNAMICS = static_cast<int16>(0x8023);

/** [System, LowLevel, TimeBase]: the system clock in nanoseconds, an int64. */
inline constexpr ControlPointAddress MCAST_SYSTEM_CLOCK_ADDRESS(MCAST_TOKEN_SYSTEM, MCAST_TOKEN_LOWLEVEL,
                                                                MCAST_TOKEN_TIMEBASE);
/** [System, Meter, Fault]: true while every wanted meter stream is silent. */
inline constexpr ControlPointAddress MCAST_METER_FAULT_ADDRESS(MCAST_TOKEN_SYSTEM, MCAST_TOKEN_METER,
                                                               MCAST_TOKEN_FAULT);

/** How long a value request waits for its values, in microseconds. */
inline constexpr uint64 UDP_CONTROL_POINTS_REQUEST_EXPIRY = 3000000;

/** The debug flag "simulate_flaky_udp_clock": only about one clock in five is published. */
extern bool _simulateFlakyClock;

/** The value of one address of a meter block, read from the bytes of its slot (bytesPerValue bytes at data). */
ControlPointValue DecodeMeterValue(const ControlPointAddress& address, ValueCategory category, const uint8* data,
                                   uint16 bytesPerValue, bool blank);

/** True when the address lies in the box spanned by the block's corners, whichever way each token runs. */
bool IsAddressInsideBlockBox(const ControlPointAddress& address, const BlockAddressSet& block);

class UDPMulticastUpdateGateway : public UDPPacketReceiver,
                                  public IControlPointValueUpdateGateway,
                                  public IMulticastMeteringGateway
{
public:
   /** One pending value request: subscribes its addresses on the gateway and collects the values as they come. */
   class UDPControlPointsRequest : public RefCountable, public IControlPointValueSubscriber
   {
   public:
      UDPControlPointsRequest(UDPMulticastUpdateGateway* gateway, const String& tag,
                              const IControlPointAddressSet& addresses, IControlPointValueSubscriber* requester);
      ~UDPControlPointsRequest() override;

      void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

      /** Replies to the requester (when its gateway still has it registered) and leaves the gateway. */
      void Expire();

      /** Forgets the requester without a reply, and leaves the gateway. */
      void Cancel();

      bool IsFinished() const { return _requesterGateway == nullptr; }
      uint64 GetExpiryTime() const { return _expiryTime; }
      IControlPointValueSubscriber* GetRequester() const { return _requester; }
      IControlPointValueUpdateGateway* GetRequesterGateway() const { return _requesterGateway; }
      /** The requester's gateway as a subscriber (a hub is both), taken while it was whole: when that subscriber
       *  unregisters, even from its destructor, the request is cancelled. */
      const IControlPointValueSubscriber* GetRequesterGatewayAsSubscriber() const
      {
         return _requesterGatewayAsSubscriber;
      }
      const Hashtable<ControlPointAddress, ControlPointValue>& GetAnswers() const { return _answers; }

   private:
      /** Drops its subscriptions and leaves the gateway. */
      void StopListening();

      UDPMulticastUpdateGateway* _owner;
      uint64 _expiryTime;
      String _tag;
      Hashtable<ControlPointAddress, ControlPointValue> _answers;
      Hashtable<ControlPointAddress, Void> _answered;
      IControlPointValueSubscriber* _requester;
      IControlPointValueUpdateGateway* _requesterGateway;
      const IControlPointValueSubscriber* _requesterGatewayAsSubscriber;
      int32 _remaining = 0;
   };

   UDPMulticastUpdateGateway(const MeterGeometry& geometry, IMulticastUDPSocketProvider& provider);
   ~UDPMulticastUpdateGateway() override;

   // receiver side
   void EndUDPPacketReceivedBatch() override;
   void CheckForStaleUDPStreams() override;
   void SetStreamIsPanicked(uint8 meterStreamID, bool isPanicked) override;
   bool IsInterestedInChunk(const BlockAddressSet& chunk) const override;
   bool IsInterestedInAnything() const override;
   void UDPMeterDataReceived(const uint8* data, uint32 numBytes, bool blank) override;
   void UDPPacketSystemClockUpdated(uint64 sysClock) override;
   void PanicStatusChanged(bool isPanicked) override;

   // gateway side
   void BeginGatewayOperationBatch(const char* batchName) override;
   void EndGatewayOperationBatch(const char* batchName) override;
   status_t SendMessageToGateway(const MessageRef& msg, IUpdateGatewaySubscriber* subscriber) override;
   void GatewayShutdown() override;
   bool IsConnected() const override { return true; }
   status_t AddMixerSubscription(const IControlPointAddressSet& addresses,
                                 IControlPointValueSubscriber* subscriber) override;
   status_t RemoveMixerSubscription(const IControlPointAddressSet& addresses,
                                    IControlPointValueSubscriber* subscriber) override;
   status_t RemoveAllMixerSubscriptions(IControlPointValueSubscriber* subscriber) override;
   status_t SetControlPointValues(const IControlPointAddressSet&, const IControlPointValueSet&,
                                  IControlPointValueSubscriber*, MixerFlags) override
   {
      return B_UNIMPLEMENTED;
   }
   status_t AddControlPointValues(const IControlPointAddressSet&, const IControlPointValueSet&,
                                  const IControlPointValueSet*, const IControlPointValueSet*,
                                  IControlPointValueSubscriber*) override
   {
      return B_UNIMPLEMENTED;
   }
   status_t RequestControlPointValues(const String& requestTag, const Ref<IControlPointAddressSet>& addresses,
                                      MixerFlags flags, IControlPointValueSubscriber* requester) override;
   status_t CancelControlPointValuesRequest(const String&, IControlPointValueSubscriber*) override
   {
      return B_UNIMPLEMENTED;
   }
   status_t CopyControlPointValues(const Ref<IControlPointAddressSet>&, const Ref<IControlPointAddressSet>&) override
   {
      return B_UNIMPLEMENTED;
   }
   status_t SendTriggerEvent(const String&) override { return B_UNIMPLEMENTED; }
   status_t AddEventSubscription(const String&, IControlPointValueSubscriber*) override { return B_UNIMPLEMENTED; }
   status_t RemoveEventSubscription(const String&, IControlPointValueSubscriber*) override { return B_UNIMPLEMENTED; }
   status_t RemoveAllEventSubscriptions(IControlPointValueSubscriber*) override { return B_UNIMPLEMENTED; }
   void ControlPointsUpdated(const IControlPointAddressSet&, const IControlPointValueSet&) override {}
   void EventsOccurred(const MessageRef&) override {}
   bool IsUpdateFromLocal() const override { return false; }
   void ControlPointValuesRequestReturned(const String&, const Ref<IControlPointAddressSet>&,
                                          const Ref<IControlPointValueSet>&) override
   {
   }
   const ControlPointValue* GetSubscribedLocalValue(const ControlPointAddress&) const override { return nullptr; }
   bool IsSubscribedLocalValueTimeDependentAtTime(const ControlPointAddress&, int64) const override { return false; }
   bool IsRegisteredSubscriber(const IControlPointValueSubscriber* subscriber) const override;
   void GatewayDisconnected() override;
   void GatewayConnected() override;
   int64 GetSystemTime() const override;
   void RegisterSubscriber(IControlPointValueSubscriber* subscriber, bool wantsBatchCompletions) override;
   void UnregisterSubscriber(IControlPointValueSubscriber* subscriber) override;
   bool IsAccessAllowed(int32, const ControlPointAddress*) const override { return true; }

   // metering side, as the hub sees it
   bool HasValidMeterTarget() const override;
   uint64 GetLastClockPacketReceiveTime() const override { return _lastClockLocalTime; }
   bool IsPanicked() const override { return _panicked; }
   void SetSubscriberWantsFastSystemClockUpdates(IControlPointValueSubscriber* subscriber, bool wants) override;

   status_t SetMixerSubscription(const IControlPointAddressSet& addresses, IControlPointValueSubscriber* subscriber,
                                 bool add);
   /** Takes the subscriber off the address's record, and the record away when it has no subscriber left; true when
    *  that leaves a block of the geometry without records. */
   bool RemoveRecord(const ControlPointAddress& address, IControlPointValueSubscriber* subscriber);
   void NotifySubscribersOfUpdate(const ControlPointAddress& address, const ControlPointValue& value);
   /** Moves a request that has completed from the active to the finished requests. */
   void UDPControlPointsRequestComplete(UDPControlPointsRequest* request);

   bool HasRegisteredSubscribers() const { return _subscribers.HasItems(); }
   uint32 GetNumActiveRequests() const { return _activeRequests.GetNumItems(); }
   uint32 GetNumRecords() const { return _records.GetNumItems(); }
   bool HasRecord(const ControlPointAddress& address) const { return _records.ContainsKey(address); }
   int64 GetLastSystemClock() const { return _lastSystemClock; }

   /** Lowers the ceiling of processor time that walking one packet's blocks may take to nanos, when that is lower
    *  (DEFAULT_CPU_CEILING_NANOS at first): a gateway that several hubs share keeps the strictest of theirs. */
   void LimitReceivedSetCpuCeiling(uint64 nanos)
   {
      if (nanos < _receivedSetCpuCeiling) _receivedSetCpuCeiling = nanos;
   }
   uint64 GetReceivedSetCpuCeiling() const { return _receivedSetCpuCeiling; }

   using UDPPacketReceiver::EnsureListenerSetUpdated;
   using UDPPacketReceiver::IsListening;

   /** Sets the listening switch and rebuilds the listener set (at once outside an operation batch). */
   void SetListeningAndRebuild(bool listening);

private:
   /** Holds a counted reference to this gateway for the life of an entry point that calls out, so that a
    *  callback that drops the last outside reference cannot destroy the gateway under its own feet. A gateway
    *  that nothing counts (one on the stack) is not held. */
   class SelfHold
   {
   public:
      explicit SelfHold(UDPMulticastUpdateGateway* gw);
      ~SelfHold();
      SelfHold(const SelfHold&) = delete;
      SelfHold& operator=(const SelfHold&) = delete;

   private:
      UDPMulticastUpdateGateway* _gw;
   };

   void RebuildListenerSet();
   /** Ends, without reply, every active request whose requester is the subscriber or whose requester's gateway
    *  is the subscriber itself (a hub that is going away). */
   void CancelRequestsOf(const IControlPointValueSubscriber* subscriber);

   Queue<Ref<UDPControlPointsRequest>> _activeRequests;
   Queue<Ref<UDPControlPointsRequest>> _finishedRequests;
   Hashtable<IControlPointValueSubscriber*, bool> _subscribers;
   Hashtable<IControlPointValueSubscriber*, Void> _fastClockSubscribers;
   Hashtable<ControlPointAddress, Ref<CallbackRecord>> _records;
   HeldAdditions _recordAdditions; // every record put into _records is noted
   /** For each block of the geometry (in its table's order), how many records lie in it: a block with none is not
    *  listened to. The blocks' places, to find a block's count from the block. */
   Queue<uint32> _recordsInChunk;
   Queue<const BlockAddressSet*> _chunkBlocks;
   Hashtable<const BlockAddressSet*, uint32> _chunkIndices;
   bool _chunkCountsIncomplete = false; // the counts could not be kept: every block is listened to
   uint64 _receivedSetCpuCeiling = DEFAULT_CPU_CEILING_NANOS;

   /** One block of the geometry and where its values travel (both live as long as the gateway's geometry). */
   struct MeterChunk
   {
      const BlockAddressSet* block = nullptr;
      const MeterDataLocation* location = nullptr;
   };

   /** Counts a record just put into (added) or taken out of the table in every block that holds its address; true
    *  when a block gained its first record or lost its last one. */
   bool CountRecordInChunks(const ControlPointAddress& address, bool added);
   /** Takes the address's record out of the table and its counts out of the blocks. */
   void RemoveRecordEntry(ControlPointAddress address);

   /** Plans the walk of a block the packet carries (as Plan() plans: B_SET_WALK_LIMIT past the budget). */
   status_t PlanChunk(HeldWalk& walk, const MeterChunk& chunk);
   /** Hands each subscribed address of the planned block its value from the packet. */
   status_t WalkChunk(HeldWalk& walk, const MeterChunk& chunk, const uint8* data, bool blank);
   /** The geometry's blocks by the packet kind that carries them (stream and role), each kind's in table order. */
   Hashtable<uint16, Queue<MeterChunk>> _chunksByKind;

public:
   int64 _lastSystemClock = INT64_MAX;
   uint64 _lastClockLocalTime = 0;
   bool _panicked = false;
};

} // namespace qorvcommon

#endif
