#include "qorvcommon/glue/CoreConnectionImplementation.h"

#include <utility>

#include "corvid/reflector/ReflectServer.h"
#include "corvid/util/ProcessWide.h"
#include "corvid/util/SysLog.h"
#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/gateways/BasicControlPointValueUpdateGateway.h"
#include "qorvcommon/glue/CoreConnectionManagerSession.h"
#include "qorvcommon/glue/CoreConnectionMeteringSocketObject.h"
#include "qorvcommon/glue/CoreConnectionModule.h"
#include "qorvcommon/glue/CoreLinkPorts.h"
#include "qorvcommon/mcast/UDPMulticastGatewayRegistry.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/settings/CoreSettings.h"

namespace qorvcommon
{

static constexpr int16 METER_TOKEN_SYSTEM = static_cast<int16>(0x8009);
static constexpr int16 METER_TOKEN_METER = static_cast<int16>(0x801E);
static constexpr int16 METER_TOKEN_GEOMETRY = static_cast<int16>(0x8017);
static constexpr int16 METER_TOKEN_FAULT = static_cast<int16>(0x80C6);

namespace
{

// Whether a link address stands for a connected link: anything but the invalid address (the port key is not
// looked at).
bool IsLinkUp(const IPAddressAndPortKey& linkAddress)
{
   return (linkAddress.GetIPAddress() != invalidIP) ||
          (linkAddress.GetIPAddress().GetInterfaceIndex() != invalidIP.GetInterfaceIndex());
}

// The connections alive in the process, in order of construction: when one goes, the shared metering gateways
// that open their streams through it are handed to another.
Mutex& GetLiveConnectionsLock()
{
   static ProcessWide<Mutex> lock;
   return lock.Get();
}

Queue<CoreConnectionImplementation*>& GetLiveConnections()
{
   static ProcessWide<Queue<CoreConnectionImplementation*>> connections;
   return connections.Get();
}

} // namespace

CoreConnectionImplementation::CoreConnectionImplementation(CoreConnectionModule& module, ICallbackMechanism* mechanism,
                                                           CoreConnectionGatewaysFactory factory)
    : Thread(mechanism, true), _module(module),
      _meterStreams(newnothrow MeteringStreamPool(
          mechanism,
          [](void* self)
          {
             static_cast<CoreConnectionImplementation*>(self)->RequestCallbackInDispatchThread(
                 CORE_CONNECTION_BIT_STREAM_SWEEP);
          },
          this))
{
   {
      const MutexGuard mg(GetLiveConnectionsLock());
      (void)GetLiveConnections().AddTail(this); // without room, it is only never chosen as a replacement
   }
   _tcpFallbackFlags.SetBit(TCP_FALLBACK_CONDITION_METER_FAULT);
   if (!IsDebugFlagEnabled("disable_fallback_to_tcp_for_wifi")) _tcpFallbackFlags.SetBit(TCP_FALLBACK_CONDITION_WIFI);
   _gateways = factory ? factory(*this) : nullptr;
   if (_gateways == nullptr) return;
   _gateways->SetLocalPulseDemandWatcher(this);

   // As an automation subscriber it keeps every default operation; it registers all the same.
   IAutomationSubscriber::SetAutomationGateway(_gateways->GetAutomationGateway());
   if (IControlPointValueUpdateGateway* mixer = _gateways->GetMixerGateway())
   {
      SetMixerGateway(mixer, false);
      const ListAddressSet meterPoints(ControlPointAddress(METER_TOKEN_SYSTEM, METER_TOKEN_METER, METER_TOKEN_GEOMETRY),
                                       ControlPointAddress(METER_TOKEN_SYSTEM, METER_TOKEN_METER, METER_TOKEN_FAULT));
      const status_t ret = mixer->AddMixerSubscription(meterPoints, this);
      if (ret.IsError())
         LogTime(LOG_LEVEL_ERRORS, "CoreConnectionImplementation:  Couldn't subscribe to meter geometry! [%s]\n",
                 ret());
   }
   UpdateLocalPulseDemand();
}

CoreConnectionImplementation::~CoreConnectionImplementation()
{
   Stop();
   if (_gateways)
   {
      // The mixer chain lets go of the shared metering gateway now: its streams were opened through this
      // connection, which is going.
      _gateways->SetUDPMulticastMeteringSource(MeterGeometry(), true, *this);
   }
   HandOverMeteringStreams();
   if (_meterStreams()) _meterStreams()->Close();
   if (_gateways)
   {
      _gateways->SetLocalPulseDemandWatcher(nullptr);
      _gateways->GatewayShutdown();
      IAutomationSubscriber::SetAutomationGateway(nullptr);
      SetMixerGateway(nullptr, false);
      delete _gateways;
      _gateways = nullptr;
   }
}

void CoreConnectionImplementation::HandOverMeteringStreams()
{
   // Shared metering gateways still used by other connections open their streams through one of those now.
   IMulticastUDPSocketProvider* replacement = &GetNullUDPMulticastSocketProvider();
   {
      const MutexGuard mg(GetLiveConnectionsLock());
      Queue<CoreConnectionImplementation*>& live = GetLiveConnections();
      (void)live.RemoveFirstInstanceOf(this);
      for (uint32 i = 0; i < live.GetNumItems(); i++)
      {
         if (live[i]->GetCallbackMechanism() != nullptr)
         {
            replacement = live[i];
            break;
         }
      }
   }
   HandOverUDPMulticastSocketProvider(*this, *replacement);
}

IAutomationUpdateGateway* CoreConnectionImplementation::GetAutomationGateway() const
{
   return _gateways ? _gateways->GetAutomationGateway() : nullptr;
}

IControlPointValueUpdateGateway* CoreConnectionImplementation::GetMixerGateway() const
{
   return _gateways ? _gateways->GetMixerGateway() : nullptr;
}

bool CoreConnectionImplementation::ShouldUsePulseDrivenEvents() const
{
   static const bool _disablePulseDrivenEvents = IsDebugFlagEnabled("disable_system_time_pulse");
   return !_disablePulseDrivenEvents;
}

void CoreConnectionImplementation::Stop()
{
   ShutdownInternalThread(true);
   // What the links sent before the cut is not handed on after it.
   DropReplies();
   SetLinkAddress(_automationLinkAddress, _gateways ? _gateways->GetAutomationReceiver() : nullptr,
                  IPAddressAndPortKey());
   SetLinkAddress(_controlPointLinkAddress, _gateways ? _gateways->GetMixerReceiver() : nullptr, IPAddressAndPortKey());
}

status_t CoreConnectionImplementation::SendMessageToNetwork(const MessageRef& msg, void* userData)
{
   // A null message on the thread's queue means "stop": never queue one.
   if (msg() == nullptr) return B_BAD_ARGUMENT;
   UpdateLocalPulseDemand(); // a subscription going out may be one that needs the pulse
   if (userData == nullptr) return SendMessageToInternalThread(msg);

   MessageRef wrapper = GetMessageFromPool(CONNECTION_COMMAND_WRAPPED);
   if ((wrapper() == nullptr) || (wrapper()->AddMessage(WRAPPER_NAME_WRAPPEDMESSAGE, msg).IsError()))
      return B_OUT_OF_MEMORY;
   return SendMessageToInternalThread(wrapper);
}

void CoreConnectionImplementation::SetDataIsPending(void* /*userData*/)
{
   RequestCallbackInDispatchThread(CORE_CONNECTION_BIT_PENDING_DATA);
}

void CoreConnectionImplementation::UpdateLocalPulseDemand()
{
   const bool wanted = (_gateways != nullptr) && ShouldUsePulseDrivenEvents() && _gateways->IsLocalPulseNeeded();
   if ((_localPulseWanted.exchange(wanted, std::memory_order_acq_rel) == wanted) || (!wanted)) return;
   // The thread sleeps through unwanted pulses: wake it so that it schedules the next one now.
   MessageRef note = GetMessageFromPool(CONNECTION_COMMAND_PULSE_DEMAND);
   if (note()) (void)SendMessageToInternalThread(note);
}

void CoreConnectionImplementation::EnqueueReplyMessage(bool automationLink, const MessageRef& msg)
{
   if (msg() == nullptr) return;
   // What the message holds in memory, not its flat size: an empty nested message takes 16 bytes flat, ten times
   // that held, and the bound is one of memory.
   const uint64 size = msg()->GetHeldBytes();
   bool bothWereEmpty;
   status_t ret;
   {
      MutexGuard mg(_replyLock);
      bothWereEmpty = _automationInbound.IsEmpty() && _controlPointInbound.IsEmpty();
      ret = (automationLink ? _automationInbound : _controlPointInbound).AddTail(QueuedReply{msg, size});
      if (ret.IsOK())
      {
         ReplyBacklog& b = BacklogOf(automationLink);
         b.messages++;
         b.bytes += size;
      }
   }
   if ((bothWereEmpty) && (ret.IsOK())) RequestCallbackInDispatchThread(CORE_CONNECTION_BIT_REPLIES);
}

bool CoreConnectionImplementation::IsOverLimits(const ReplyBacklog& backlog) const
{
   return (backlog.messages >= _maxQueuedReplies) || (backlog.bytes >= _maxQueuedReplyBytes);
}

bool CoreConnectionImplementation::IsReplyQueueFull(bool automationLink)
{
   MutexGuard mg(_replyLock);
   ReplyBacklog& b = BacklogOf(automationLink);
   if (!IsOverLimits(b)) return false;
   b.heldBack = true;
   if (!b.warned)
   {
      b.warned = true;
      LogTime(LOG_LEVEL_WARNINGS,
              "CoreConnectionImplementation:  %u replies (%llu bytes) of the %s link wait to be handed on; the link is "
              "not read until they are.\n",
              static_cast<unsigned>(b.messages), static_cast<unsigned long long>(b.bytes),
              automationLink ? "automation" : "control-point");
   }
   return true;
}

void CoreConnectionImplementation::ReleaseHandedOn(ReplyBacklog& backlog, const HandedOn& handed)
{
   if (handed.messages == 0) return;
   bool wake = false;
   {
      MutexGuard mg(_replyLock);
      backlog.messages -= handed.messages;
      backlog.bytes -= handed.bytes;
      backlog.dispatchMessages -= handed.messages;
      backlog.dispatchBytes -= handed.bytes;
      if ((backlog.heldBack) && (!IsOverLimits(backlog)))
      {
         backlog.heldBack = false;
         wake = true;
      }
   }
   if (wake) SignalInternalThread(); // its loop looks at the link again
}

void CoreConnectionImplementation::DropReplies()
{
   MutexGuard mg(_replyLock);
   for (const bool automationLink : {false, true})
   {
      ReplyBacklog& b = BacklogOf(automationLink);
      Queue<QueuedReply>& taken = automationLink ? _automationDispatch : _controlPointDispatch;
      Queue<QueuedReply>& inbound = automationLink ? _automationInbound : _controlPointInbound;
      // Only what the queues hold: a reply being handed on now leaves the backlog when its slice ends.
      for (uint32 i = 0; i < taken.GetNumItems(); i++)
      {
         b.dispatchMessages--;
         b.dispatchBytes -= taken[i].bytes;
         b.messages--;
         b.bytes -= taken[i].bytes;
      }
      for (uint32 i = 0; i < inbound.GetNumItems(); i++)
      {
         b.messages--;
         b.bytes -= inbound[i].bytes;
      }
      taken.Clear();
      inbound.Clear();
      b.heldBack = false;
   }
}

void CoreConnectionImplementation::SetReplyQueueLimits(uint32 maxMessages, uint64 maxBytes)
{
   MutexGuard mg(_replyLock);
   _maxQueuedReplies = maxMessages;
   _maxQueuedReplyBytes = maxBytes;
}

uint64 CoreConnectionImplementation::GetNumQueuedReplyBytes(bool automationLink) const
{
   MutexGuard mg(_replyLock);
   return (automationLink ? _automationBacklog : _controlPointBacklog).bytes;
}

uint64 CoreConnectionImplementation::GetLogTime() const
{
   return _logClock ? _logClock() : GetRunTime64();
}

IPAddress CoreConnectionImplementation::GetSystemAddress() const
{
   if (IsLinkUp(_controlPointLinkAddress)) return _controlPointLinkAddress.GetIPAddress();
   if (IsLinkUp(_automationLinkAddress)) return _automationLinkAddress.GetIPAddress();
   return _module.GetIPAddressAndPortKey().GetIPAddress();
}

void CoreConnectionImplementation::DispatchCallbacks(uint32 bits)
{
   if (_gateways == nullptr) return;
   // What the owner does here follows what the system sent (its replies, its meter geometry, its clock): whatever
   // that logs passes the system's rate. The replies pass their own link's, below.
   const PeerLogScope systemLines(_ownerLines, GetSystemAddress(), GetLogTime());

   if (bits & CORE_CONNECTION_BIT_PENDING_DATA)
   {
      INetworkDataGenerator* gen = _gateways->GetMixerDataGenerator();
      if ((gen) && (gen->HasPendingData())) gen->GeneratePendingData();
   }
   if (bits & CORE_CONNECTION_BIT_REPLIES) DispatchReplies();
   if (bits & CORE_CONNECTION_BIT_LOCAL_PULSE)
   {
      _gateways->LocalPulse();
      _gateways->RetryFailedMeterStreams();
   }
   if (bits & CORE_CONNECTION_BIT_METERING_SOURCE) UpdateMulticastMeteringSource();
   if ((bits & CORE_CONNECTION_BIT_STREAM_SWEEP) && (_meterStreams())) _meterStreams()->SweepReleased();
   UpdateLocalPulseDemand();
}

void CoreConnectionImplementation::DispatchReplies()
{
   // A callback from inside a reply's handing on (a loop of the owner's thread nested in a receiver) hands on
   // nothing: the receivers are inside a message, and the replies keep their order. The outer one goes on.
   if (_dispatchingReplies)
   {
      _repliesAskedMeanwhile = true;
      return;
   }
   _dispatchingReplies = true;
   const DispatchSlice slice(_dispatchSlice, GetDispatchTurn());
   bool spent = false;
   while (!spent)
   {
      // A batch taken goes out to its end before the next is taken: neither link waits behind more than one batch
      // of the other's.
      if ((_controlPointDispatch.IsEmpty()) && (_automationDispatch.IsEmpty()) && (!TakeInboundReplies())) break;
      spent = DispatchIncomingMessages(false, _gateways->GetMixerReceiver(), _controlPointLinkAddress, slice) ||
              DispatchIncomingMessages(true, _gateways->GetAutomationReceiver(), _automationLinkAddress, slice);
   }
   _dispatchingReplies = false;
   // A callback whose slice was not spent took until nothing waited: what comes later asks for a callback as it
   // comes. A spent one asks for the next, for what it left and for replies whose request it took without taking
   // them; so does one whose nested callback took a request.
   if ((std::exchange(_repliesAskedMeanwhile, false)) || (spent))
      RequestCallbackInDispatchThread(CORE_CONNECTION_BIT_REPLIES);
}

bool CoreConnectionImplementation::TakeInboundReplies()
{
   MutexGuard mg(_replyLock);
   if ((_controlPointInbound.IsEmpty()) && (_automationInbound.IsEmpty())) return false;
   _controlPointInbound.SwapContents(_controlPointDispatch);
   _automationInbound.SwapContents(_automationDispatch);
   // The batch before was handed on to its end: what was taken is all of each backlog.
   for (ReplyBacklog* b : {&_controlPointBacklog, &_automationBacklog})
   {
      b->dispatchMessages = b->messages;
      b->dispatchBytes = b->bytes;
   }
   return true;
}

bool CoreConnectionImplementation::DispatchIncomingMessages(bool automationLink, INetworkReceiver* receiver,
                                                            IPAddressAndPortKey& linkAddress,
                                                            const DispatchSlice& slice)
{
   Queue<QueuedReply>& queue = automationLink ? _automationDispatch : _controlPointDispatch;
   if (queue.IsEmpty()) return false;
   HandedOn handed;
   if (receiver == nullptr)
   {
      for (uint32 i = 0; i < queue.GetNumItems(); i++)
      {
         handed.messages++;
         handed.bytes += queue[i].bytes;
      }
      queue.Clear();
      ReleaseHandedOn(BacklogOf(automationLink), handed);
      return false;
   }

   // One time for the slice: a slice of many messages is as many lines at once, most of them left out.
   const uint64 now = GetLogTime();
   {
      const PeerLogScope lines(_ownerLines, linkAddress.GetIPAddress(), now);
      receiver->BeginNetworkReceiveBatch(nullptr);
   }
   bool spent = false;
   while ((!spent) && (queue.HasItems()))
   {
      QueuedReply reply;
      (void)queue.RemoveHead(reply);
      handed.messages++;
      handed.bytes += reply.bytes;
      HandOnReply(reply.msg, *receiver, linkAddress, now);
      spent = slice.IsSpent();
   }
   {
      // The batch's end hands on what its messages changed: the link's lines too.
      const PeerLogScope lines(_ownerLines, linkAddress.GetIPAddress(), now);
      receiver->EndNetworkReceiveBatch(nullptr);
   }
   ReleaseHandedOn(BacklogOf(automationLink), handed);
   // The batch's end counts in the slice too.
   return (spent) || (slice.IsSpent());
}

void CoreConnectionImplementation::HandOnReply(const MessageRef& msg, INetworkReceiver& receiver,
                                               IPAddressAndPortKey& linkAddress, uint64 logTime)
{
   if (msg() == nullptr) return;
   switch (msg()->what)
   {
   case CONNECTION_COMMAND_DISCONNECTED:
   {
      const PeerLogScope lines(_ownerLines, linkAddress.GetIPAddress(), logTime);
      SetLinkAddress(linkAddress, &receiver, IPAddressAndPortKey());
   }
   break;

   case CONNECTION_COMMAND_CONNECTED:
   {
      IPAddressAndPort dest;
      if (msg()->FindFlat(CCS_NAME_DEST, 0, dest).IsError())
      {
         LogTime(LOG_LEVEL_CRITICAL, "CONNECTION_COMMAND_CONNECTED:  No CCS_NAME_DEST field found!\n");
         break;
      }
      const PeerLogScope lines(_ownerLines, dest.GetIPAddress(), logTime);
      SetLinkAddress(linkAddress, &receiver,
                     IPAddressAndPortKey(dest.GetIPAddress(), ComputePortKeyFromLinkPort(dest.GetPort())));
   }
   break;

   default:
   {
      const PeerLogScope lines(_ownerLines, linkAddress.GetIPAddress(), logTime);
      (void)receiver.MessageReceivedFromNetwork(msg, nullptr);
   }
   break;
   }
}

void CoreConnectionImplementation::SetLinkAddress(IPAddressAndPortKey& linkAddress, INetworkReceiver* receiver,
                                                  const IPAddressAndPortKey& value)
{
   if (linkAddress == value) return;
   const bool wasValid = IsLinkUp(linkAddress);
   const bool isValid = IsLinkUp(value);
   if ((wasValid) && (receiver)) receiver->DisconnectedFromNetwork(nullptr);
   linkAddress = value;
   if ((isValid) && (receiver)) receiver->ConnectedToNetwork(nullptr);
   RequestCallbackInDispatchThread(CORE_CONNECTION_BIT_METERING_SOURCE);
}

void CoreConnectionImplementation::SetTCPFallbackConditionFlags(const TCPFallbackConditionFlags& flags)
{
   if (flags == _tcpFallbackFlags) return;
   _tcpFallbackFlags = flags;
   RequestCallbackInDispatchThread(CORE_CONNECTION_BIT_METERING_SOURCE);
}

void CoreConnectionImplementation::ControlPointValueUpdated(const ControlPointAddress& address,
                                                            const ControlPointValue& value)
{
   if ((address.GetToken(0) != METER_TOKEN_SYSTEM) || (address.GetToken(1) != METER_TOKEN_METER)) return;
   if (address.GetToken(2) == METER_TOKEN_FAULT)
   {
      _meterFault = value.GetValueBool(false);
      RequestCallbackInDispatchThread(CORE_CONNECTION_BIT_METERING_SOURCE);
   }
   else if (address.GetToken(2) == METER_TOKEN_GEOMETRY)
   {
      // An equal geometry changes nothing; a value that holds no readable geometry gives the empty one. One past
      // the bounds of a geometry is refused, and the one held stays (its streams with it).
      MeterGeometry geometry;
      if (const Message* archive = value.GetValueMessage()())
      {
         // Read within the owner's ceiling for what a message makes it do (the hub's).
         const auto* hub = dynamic_cast<const BasicControlPointValueUpdateGateway*>(GetMixerGateway());
         const uint64 ceiling = hub ? hub->GetReceivedSetCpuCeiling() : DEFAULT_CPU_CEILING_NANOS;
         if (geometry.SetFromArchive(*archive, ceiling) == B_METER_GEOMETRY_TOO_LARGE)
         {
            uint32 numBlocks = 0;
            (void)archive->GetInfo("mg_cps", nullptr, &numBlocks);
            const PeerLogScope lines(_ownerLines, GetSystemAddress(), GetLogTime()); // a system that sends them again
            LogTime(
                LOG_LEVEL_WARNINGS,
                "CoreConnectionImplementation:  Refused a meter geometry of %u blocks: a geometry may hold %u blocks "
                "in %u streams, read within %.3f s of processor time; the geometry held before stays.\n",
                static_cast<unsigned>(numBlocks), static_cast<unsigned>(MAX_METER_GEOMETRY_BLOCKS),
                static_cast<unsigned>(MAX_METER_GEOMETRY_STREAMS), static_cast<double>(ceiling) / 1e9);
            return;
         }
      }
      if (!(geometry == _meterGeometry))
      {
         _meterGeometry = geometry;
         RequestCallbackInDispatchThread(CORE_CONNECTION_BIT_METERING_SOURCE);
      }
   }
}

bool CoreConnectionImplementation::IsConnectedViaWiFi() const
{
   const IPAddress ip =
       (IsLinkUp(_controlPointLinkAddress) ? _controlPointLinkAddress : _automationLinkAddress).GetIPAddress();
   if (!ip.IsValid()) return false;
   Queue<NetworkInterfaceInfo> interfaces;
   const NetworkInterfaceLister lister = _interfaceLister ? _interfaceLister : &GetNetworkInterfaceInfos;
   if (lister(interfaces, GNII_FLAGS_INCLUDE_ALL_ADDRESSED_INTERFACES).IsError()) return false;
   return IsLinkAddressOnWiFi(ip, interfaces);
}

void CoreConnectionImplementation::UpdateMulticastMeteringSource()
{
   if (_gateways == nullptr) return;
   static const bool _enableWatchTheClock = !IsDebugFlagEnabled("disable_wifi_clock_preroll");

   const bool viaWiFi = IsConnectedViaWiFi();
   const bool useTCP = ShouldFallBackToTCP(_tcpFallbackFlags, _meterFault, viaWiFi);
   if (_enableWatchTheClock) _gateways->SetAlwaysWatchTheClock(viaWiFi);

   // While either link is down there is no system to meter: the empty geometry joins nothing.
   const bool bothLinksUp = IsLinkUp(_automationLinkAddress) && IsLinkUp(_controlPointLinkAddress);
   _gateways->SetUDPMulticastMeteringSource(bothLinksUp ? _meterGeometry : MeterGeometry(), useTCP, *this);
}

Ref<IMulticastUDPSocketObject> CoreConnectionImplementation::CreateUDPSocketObject(IUDPPacketReceiver* receiver,
                                                                                   const MeterGeometry& geometry,
                                                                                   uint8 meterStreamID)
{
   if (_meterStreams() == nullptr) return Ref<IMulticastUDPSocketObject>(); // without memory for it at construction
   return _meterStreams()->Open(receiver, geometry, meterStreamID, _dispatchSlice);
}

void CoreConnectionImplementation::InternalThreadEntry()
{
   ReflectServer server;
   CoreConnectionManagerSession manager(_module.GetSystemName(), _module.GetIPAddressAndPortKey(), this,
                                        ShouldUsePulseDrivenEvents());
   const status_t ret =
       server.AddNewSession(AbstractReflectSessionRef(&manager, false), GetInternalThreadWakeupSocket());
   if (ret.IsError())
      LogTime(LOG_LEVEL_ERRORS, "CoreConnectionServer:  Couldn't add CoreConnectionManagerSession! [%s]\n", ret());
   else
      (void)server.ServerProcessLoop();
   server.Cleanup();
}

} // namespace qorvcommon
