// The connection thread behind a connection module: it runs the event loop of the manager and link sessions,
// is the gateways' transmitter, and hands what the links receive, with their connect and cut notices, to the
// gateways on the owner's thread. Every line that the owner's side of the connection logs passes the connection's
// own PeerLogLimiter, as lines on the connection thread pass its event loop's: what a link's messages cause by that
// link's address, the rest (the metering source, the local pulse) by the system's. The replies are handed on for at
// most a slice of the owner's thread per callback (corvid/system/DispatchSlice.h), the rest in the next callbacks.
#ifndef QORVCOMMON_GLUE_CORECONNECTIONIMPLEMENTATION_H
#define QORVCOMMON_GLUE_CORECONNECTIONIMPLEMENTATION_H

#include <atomic>

#include "corvid/support/Mutex.h"
#include "corvid/system/DispatchSlice.h"
#include "corvid/system/Thread.h"
#include "corvid/util/PeerLogLimiter.h"
#include "qorvcommon/gateways/IAutomationUpdateGateway.h"
#include "qorvcommon/glue/CoreConnectionNotices.h"
#include "qorvcommon/glue/ICoreConnectionGateways.h"
#include "qorvcommon/glue/MeteringStreamPool.h"
#include "qorvcommon/glue/TCPFallbackConditionFlags.h"
#include "qorvcommon/glue/WiFiLinkDetection.h"
#include "qorvcommon/mcast/MeterGeometry.h"
#include "qorvcommon/util/IPAddressAndPortKey.h"

namespace qorvcommon
{

class CoreConnectionModule;

/** Callback bits of a connection. */
enum : uint32
{
   CORE_CONNECTION_BIT_REPLIES = 1,
   CORE_CONNECTION_BIT_PENDING_DATA = 2,
   CORE_CONNECTION_BIT_METERING_SOURCE = 4,
   CORE_CONNECTION_BIT_LOCAL_PULSE = 8,
   CORE_CONNECTION_BIT_STREAM_SWEEP = 16, ///< meter streams were released: those no receiver took over close
};

/** Once a link's replies waiting for the owner thread reach this many messages or bytes (what they hold in memory,
 *  Message::GetHeldBytes(), whatever their flat size), the link is not read until the owner has taken them: a
 *  stalled owner thread (or a system sending large messages) cannot make the connection grow without bound, and
 *  nothing is dropped. One read cycle and one frame of the link may go past the bounds. */
inline constexpr uint32 CORE_MAX_QUEUED_REPLIES = 65536;
inline constexpr uint64 CORE_MAX_QUEUED_REPLY_BYTES = 32 * 1024 * 1024;

/** The clock of the owner's line rate: microseconds, rising. */
using CoreLogClock = uint64 (*)();

class CoreConnectionImplementation : public Thread,
                                     public INetworkTransmitter,
                                     public ICoreConnectionThreadPort,
                                     public IAutomationSubscriber,
                                     public IControlPointValueSubscriber,
                                     public IMulticastUDPSocketProvider,
                                     public ILocalPulseDemandWatcher
{
public:
   CoreConnectionImplementation(CoreConnectionModule& module, ICallbackMechanism* mechanism,
                                CoreConnectionGatewaysFactory factory);
   ~CoreConnectionImplementation() override;

   /** Whether the gateways could be made. */
   bool HasGateways() const { return _gateways != nullptr; }
   ICoreConnectionGateways* GetGateways() const { return _gateways; }
   IAutomationUpdateGateway* GetAutomationGateway() const;
   IControlPointValueUpdateGateway* GetMixerGateway() const;

   /** Owner thread: ends the connection thread and reports both links as cut. */
   void Stop();

   /** The replies (bit 1) go out for at most the dispatch slice, each link's in order and in a batch of its own
    *  (BeginNetworkReceiveBatch() to EndNetworkReceiveBatch()), the control-point link's first; what the slice left
    *  goes out in the next callbacks, which this one asks for. */
   void DispatchCallbacks(uint32 bits) override;

   bool ShouldUsePulseDrivenEvents() const;

   // INetworkTransmitter
   status_t SendMessageToNetwork(const MessageRef& msg, void* userData) override;
   bool IsOutputQueueEmpty(void* /*userData*/) const override { return true; }
   void SetDataIsPending(void* userData) override;

   // ICoreConnectionThreadPort (connection thread)
   void EnqueueReplyMessage(bool automationLink, const MessageRef& msg) override;
   bool IsReplyQueueFull(bool automationLink) override;
   int32 TakeNextOwnerMessage(MessageRef& retMsg) override { return WaitForNextMessageFromOwner(retMsg, 0); }
   void RequestLocalPulse() override { RequestCallbackInDispatchThread(CORE_CONNECTION_BIT_LOCAL_PULSE); }
   bool IsLocalPulseWanted() const override { return _localPulseWanted.load(std::memory_order_acquire); }

   // ILocalPulseDemandWatcher (owner thread)
   void LocalPulseDemandMayHaveChanged() override { UpdateLocalPulseDemand(); }

   /** Owner thread: asks the gateways whether they need the local pulse and tells the thread when they start to. */
   void UpdateLocalPulseDemand();

   // IControlPointValueSubscriber: [System, Meter, Geometry] and [System, Meter, Fault]
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

   const IPAddressAndPortKey& GetAutomationLinkAddress() const { return _automationLinkAddress; }
   const IPAddressAndPortKey& GetControlPointLinkAddress() const { return _controlPointLinkAddress; }
   bool GetMeterFaultState() const { return _meterFault; }
   const MeterGeometry& GetMeterGeometry() const { return _meterGeometry; }
   const TCPFallbackConditionFlags& GetTCPFallbackConditionFlags() const { return _tcpFallbackFlags; }
   /** Stores the flags; when they differ from the stored ones the metering source is chosen again (bit 4). */
   void SetTCPFallbackConditionFlags(const TCPFallbackConditionFlags& flags);

   // ---- metering source (owner's thread) ----

   /** Whether the link to the system (the control-point link's, else the automation link's) runs over Wi-Fi. */
   bool IsConnectedViaWiFi() const;

   /** Chooses between the multicast streams and the control-point link for the meter values, and hands the
    *  geometry (empty while either link is down) to the mixer chain. */
   void UpdateMulticastMeteringSource();

   /** Opens one meter stream of the geometry for receiver: a worker thread that feeds it on this connection's
    *  callback mechanism, or one of the connection's that its receiver released and no other took over yet (see
    *  MeteringStreamPool.h). Null when the stream's socket cannot be opened or a bound of streams is reached. */
   Ref<IMulticastUDPSocketObject> CreateUDPSocketObject(IUDPPacketReceiver* receiver, const MeterGeometry& geometry,
                                                        uint8 meterStreamID) override;
   /** The system's address: the lines of its meter streams pass one rate of that address. */
   IPAddress GetMeterStreamSender() const override { return GetSystemAddress(); }

   /** The meter streams open through this connection (null only when there was no memory for them). */
   const MeteringStreamPool* GetMeteringStreams() const { return _meterStreams(); }

   /** Lets a test stand in for the machine's interface list (null: the real one). */
   void SetNetworkInterfaceLister(NetworkInterfaceLister lister) { _interfaceLister = lister; }

   /** The bounds of each link's waiting replies (CORE_MAX_QUEUED_REPLIES and CORE_MAX_QUEUED_REPLY_BYTES unless a
    *  test sets its own). */
   void SetReplyQueueLimits(uint32 maxMessages, uint64 maxBytes);

   /** What a link's replies that the owner has not finished handing on hold in memory (Message::GetHeldBytes()). */
   uint64 GetNumQueuedReplyBytes(bool automationLink) const;

   /** The owner's slice of its thread per callback for handing on replies, and for the meter records of the
    *  streams opened through this connection from then on (DEFAULT_DISPATCH_SLICE_MICROS of GetRunTime64() unless
    *  a test sets its own). */
   void SetDispatchSlice(const DispatchSliceSetting& setting) { _dispatchSlice = setting; }

   /** Lets a test stand in for the clock of the owner's line rate (null: GetRunTime64()). */
   void SetLogClock(CoreLogClock clock) { _logClock = clock; }

   /** Owner thread: the lines the owner's side of the connection has left out so far. */
   uint64 GetNumLinesLeftOut() const { return _ownerLines.GetNumLinesLeftOut(); }

protected:
   void InternalThreadEntry() override;

private:
   /** A reply waiting for the owner, with what it holds in memory as counted on its arrival. */
   struct QueuedReply
   {
      MessageRef msg;
      uint64 bytes = 0;
   };

   /** What waits for the owner on one link, counted from its arrival until the owner has handed it on. */
   struct ReplyBacklog
   {
      uint32 messages = 0;
      uint64 bytes = 0;
      uint32 dispatchMessages = 0; // the part taken for handing on and not handed on yet
      uint64 dispatchBytes = 0;
      bool heldBack = false; // the link is not read until the backlog is under the bounds
      bool warned = false;
   };

   /** What one link's part of a slice handed on. */
   struct HandedOn
   {
      uint32 messages = 0;
      uint64 bytes = 0;
   };

   void SetLinkAddress(IPAddressAndPortKey& linkAddress, INetworkReceiver* receiver, const IPAddressAndPortKey& value);
   ReplyBacklog& BacklogOf(bool automationLink) { return automationLink ? _automationBacklog : _controlPointBacklog; }
   bool IsOverLimits(const ReplyBacklog& backlog) const;
   /** Owner thread: hands on replies for one slice; asks for the next callback when some are left. */
   void DispatchReplies();
   /** Owner thread: takes every link's waiting replies for handing on; false when none waited. */
   bool TakeInboundReplies();
   /** Owner thread: hands on a link's taken replies in one batch until they are done or the slice is spent (after
    *  at least one). Applies the link notices to linkAddress; what they make the owner's thread log passes the
    *  connection's rate by the link's address. Returns whether the slice is spent. */
   bool DispatchIncomingMessages(bool automationLink, INetworkReceiver* receiver, IPAddressAndPortKey& linkAddress,
                                 const DispatchSlice& slice);
   void HandOnReply(const MessageRef& msg, INetworkReceiver& receiver, IPAddressAndPortKey& linkAddress,
                    uint64 logTime);
   /** Owner thread: what was handed on leaves the backlog; a held-back link is read again once under the bounds. */
   void ReleaseHandedOn(ReplyBacklog& backlog, const HandedOn& handed);
   /** Owner thread: drops every reply not handed on yet, and its count. */
   void DropReplies();
   void HandOverMeteringStreams();
   uint64 GetLogTime() const;
   /** The system's address: the control-point link's, else the automation link's, else the one asked for. */
   IPAddress GetSystemAddress() const;

   CoreConnectionModule& _module;
   ICoreConnectionGateways* _gateways = nullptr;
   IPAddressAndPortKey _automationLinkAddress;
   IPAddressAndPortKey _controlPointLinkAddress;
   bool _meterFault = false;
   TCPFallbackConditionFlags _tcpFallbackFlags;
   NetworkInterfaceLister _interfaceLister = nullptr;
   MeterGeometry _meterGeometry;
   Ref<MeteringStreamPool> _meterStreams;
   mutable Mutex _replyLock;
   Queue<QueuedReply> _automationInbound;
   Queue<QueuedReply> _automationDispatch; // owner thread: taken for handing on
   Queue<QueuedReply> _controlPointInbound;
   Queue<QueuedReply> _controlPointDispatch;
   ReplyBacklog _automationBacklog;
   ReplyBacklog _controlPointBacklog;
   uint32 _maxQueuedReplies = CORE_MAX_QUEUED_REPLIES;
   uint64 _maxQueuedReplyBytes = CORE_MAX_QUEUED_REPLY_BYTES;
   std::atomic<bool> _localPulseWanted{false}; // written on the owner's thread, read on the connection thread
   PeerLogLimiter _ownerLines;                 // owner thread: the rate of what the connection makes it log
   CoreLogClock _logClock = nullptr;
   DispatchSliceSetting _dispatchSlice;
   bool _dispatchingReplies = false;    // owner thread: a callback is handing on replies (a nested one waits)
   bool _repliesAskedMeanwhile = false; // owner thread: a nested callback asked for replies
};

} // namespace qorvcommon

#endif
