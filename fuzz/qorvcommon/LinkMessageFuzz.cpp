// Reads arbitrary bytes as what a system sends on the two links of a connection and hands it, with the link
// notices, through the connection's reply queues to its real gateway chains (the complete automation and
// control-point gateways), each with a subscriber. Input: records of [control byte] and what the control byte asks
// for. Bit 0 names the link (set: automation); bits 1-2 the record: 0 a message ([uint16 length][flat message]
// follow; a length of 0xFFFF is followed by a uint32 length, for messages as large as a link frame takes), 1 a
// connect notice to the port of the next two bytes, 2 a cut notice, 3 the owner takes what waits (bit 3
// set: after its local pulse), in callbacks whose slice of a clock that counts its reads holds a few messages (bits
// 4-5: 1 to 4 reads), until none waits. The metering source is never chosen here: that would open multicast sockets.
// Keepalive echoes are recognised exactly; the batch brackets every delivery; every message reaches its link's
// chain and no notice does; a link address names a TCP bank only; nothing is counted as waiting once the owner has
// taken it; the subscribers hear only in batches and only of what they subscribed to; and the final cuts leave
// both links and both chains disconnected.
#include <set>

#include "BatchCheckingSubscriber.h"
#include "FuzzSupport.h"
#include "qorvcommon/glue/CompleteCoreConnectionGateways.h"
#include "qorvcommon/glue/CoreConnectionImplementation.h"
#include "qorvcommon/glue/CoreConnectionModule.h"
#include "qorvcommon/glue/CoreConnectionSession.h"
#include "qorvcommon/sets/ListAddressSet.h"

using namespace corvid;
using namespace qorvcommon;

namespace
{

/** Dispatches nothing by itself: the harness hands the connection the bits it chooses. */
class ManualMechanism : public ICallbackMechanism
{
protected:
   void SignalDispatchThread() override {}
};

/** Stands between the connection and a real chain's receiver, checking and counting what passes. */
class CountingReceiver : public INetworkReceiver
{
public:
   void BeginNetworkReceiveBatch(void* cookie) override
   {
      FUZZ_CHECK(depth == 0);
      depth++;
      inner->BeginNetworkReceiveBatch(cookie);
   }
   status_t MessageReceivedFromNetwork(const MessageRef& msg, void* cookie) override
   {
      FUZZ_CHECK(depth == 1);
      FUZZ_CHECK(msg() != nullptr);
      FUZZ_CHECK((msg()->what != CONNECTION_COMMAND_CONNECTED) && (msg()->what != CONNECTION_COMMAND_DISCONNECTED));
      delivered++;
      return inner->MessageReceivedFromNetwork(msg, cookie);
   }
   void EndNetworkReceiveBatch(void* cookie) override
   {
      FUZZ_CHECK(depth == 1);
      depth--;
      inner->EndNetworkReceiveBatch(cookie);
   }
   void ConnectedToNetwork(void* cookie) override
   {
      FUZZ_CHECK(connected == disconnected); // never twice without a cut between
      connected++;
      inner->ConnectedToNetwork(cookie);
   }
   void DisconnectedFromNetwork(void* cookie) override
   {
      FUZZ_CHECK(connected == disconnected + 1);
      disconnected++;
      inner->DisconnectedFromNetwork(cookie);
   }

   INetworkReceiver* inner = nullptr;
   int depth = 0, delivered = 0, connected = 0, disconnected = 0;
};

/** The connection's real chains, their receivers watched. */
class WatchedGateways : public ICoreConnectionGateways
{
public:
   explicit WatchedGateways(INetworkTransmitter& transmitter) : real(MakeCompleteCoreConnectionGateways(transmitter))
   {
      FUZZ_CHECK(real != nullptr);
      automation.inner = real->GetAutomationReceiver();
      mixer.inner = real->GetMixerReceiver();
   }
   ~WatchedGateways() override { delete real; }

   IAutomationUpdateGateway* GetAutomationGateway() override { return real->GetAutomationGateway(); }
   INetworkReceiver* GetAutomationReceiver() override { return &automation; }
   IControlPointValueUpdateGateway* GetMixerGateway() override { return real->GetMixerGateway(); }
   INetworkReceiver* GetMixerReceiver() override { return &mixer; }
   INetworkDataGenerator* GetMixerDataGenerator() override { return real->GetMixerDataGenerator(); }
   void LocalPulse() override { real->LocalPulse(); }
   void SetUDPMulticastMeteringSource(const MeterGeometry& geometry, bool disableMulticast,
                                      IMulticastUDPSocketProvider& provider) override
   {
      // Only the empty geometry of a connection that goes: any other would open multicast sockets.
      FUZZ_CHECK(geometry == MeterGeometry());
      real->SetUDPMulticastMeteringSource(geometry, disableMulticast, provider);
   }
   void SetAlwaysWatchTheClock(bool always) override { real->SetAlwaysWatchTheClock(always); }
   void RetryFailedMeterStreams() override { real->RetryFailedMeterStreams(); }
   void GatewayShutdown() override { real->GatewayShutdown(); }

   static ICoreConnectionGateways* Make(INetworkTransmitter& transmitter) { return new WatchedGateways(transmitter); }

   ICoreConnectionGateways* real;
   CountingReceiver automation, mixer;
};

/** Subscribed to a few addresses: hears updates of those only, and only inside a batch. */
class ValueSubscriber : public IControlPointValueSubscriber
{
public:
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue&) override
   {
      FUZZ_CHECK(subscribed.count(address) == 1);
      updates++;
   }

   std::set<ControlPointAddress> subscribed;
   int updates = 0;
};

class TreeSubscriber : public BatchCheckingSubscriber
{
public:
   status_t MiscMessageReceivedFromGateway(const MessageRef&) override { return B_NO_ERROR; }
};

constexpr uint32 OWNER_BITS = CORE_CONNECTION_BIT_REPLIES | CORE_CONNECTION_BIT_PENDING_DATA;

uint64 sliceClockReads = 0;

/** A clock that moves on by one at each read: a slice of n holds n messages (the last batch's end may spend it). */
uint64 CountingSliceClock()
{
   return sliceClockReads++;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
   corvid_fuzz::UsePlainSchedule(argc, argv);
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (size > corvid_fuzz::MAX_FRAME_BODY + 65536) return 0;

   ManualMechanism mechanism;
   CoreConnectionModule module(&mechanism, IPAddressAndPortKey(localhostIP, 0x00030000), &WatchedGateways::Make);
   CoreConnectionImplementation* impl = module.GetImplementation();
   FUZZ_CHECK((impl != nullptr) && (impl->HasGateways()));
   WatchedGateways& gateways = *static_cast<WatchedGateways*>(impl->GetGateways());

   ValueSubscriber values;
   values.SetMixerGateway(module.GetMixerGateway(), true);
   const ControlPointAddress a(0x8018, 1), b(0x8018, 2), c(0x800A, 0x8018, 4);
   values.subscribed = {a, b, c};
   FUZZ_CHECK(module.GetMixerGateway()->AddMixerSubscription(ListAddressSet(a, b), &values).IsOK());
   FUZZ_CHECK(module.GetMixerGateway()->AddMixerSubscription(ListAddressSet(c), &values).IsOK());
   TreeSubscriber tree;
   tree.SetAutomationGateway(module.GetAutomationGateway());
   (void)module.GetAutomationGateway()->AddAutomationSubscription("*", ConstRef<QueryFilter>(), &tree, false);
   (void)module.GetAutomationGateway()->AddAutomationSubscription("*/*", ConstRef<QueryFilter>(), &tree, true);

   int sent[2] = {0, 0}; // messages per link: [control-point, automation]
   int notices = 0;
   const auto takeAll = [&](bool pulse, uint64 slice)
   {
      if (pulse) module.DispatchCallbacks(CORE_CONNECTION_BIT_LOCAL_PULSE);
      impl->SetDispatchSlice(DispatchSliceSetting{slice, &CountingSliceClock});
      // Each callback hands on at least one message: as many callbacks as messages at most.
      const int most = sent[0] + sent[1] + notices + 1;
      int calls = 0;
      do {
         module.DispatchCallbacks(OWNER_BITS);
         FUZZ_CHECK(++calls <= most);
      } while (impl->GetNumQueuedReplyBytes(false) + impl->GetNumQueuedReplyBytes(true) > 0);
      FUZZ_CHECK(impl->GetNumQueuedReplyBytes(false) == 0);
      FUZZ_CHECK(impl->GetNumQueuedReplyBytes(true) == 0);
      FUZZ_CHECK(!impl->IsReplyQueueFull(false) && !impl->IsReplyQueueFull(true));
      FUZZ_CHECK((gateways.mixer.delivered == sent[0]) && (gateways.automation.delivered == sent[1]));
      FUZZ_CHECK(!tree.inBatch);
      for (const IPAddressAndPortKey* link : {&impl->GetControlPointLinkAddress(), &impl->GetAutomationLinkAddress()})
         FUZZ_CHECK((link->GetPortKey() & 0xFF0000FF) == 0);
   };

   for (size_t at = 0; at < size;)
   {
      const size_t left = size - at - 1; // after the control byte
      const uint8 control = data[at++];
      const bool automation = (control & 1) != 0;
      switch ((control >> 1) & 3)
      {
      case 0:
      {
         if (left < 2)
         {
            at = size;
            break;
         }
         size_t stated = LoadLittleEndian<uint16>(data + at);
         at += 2;
         if ((stated == 0xFFFF) && (size - at >= 4))
         {
            stated = LoadLittleEndian<uint32>(data + at);
            at += 4;
         }
         const uint32 length = static_cast<uint32>(std::min<size_t>(stated, size - at));
         const MessageRef msg = GetMessageFromPool(data + at, length);
         at += length;
         if (msg() == nullptr) break;

         bool kip = false;
         const bool echo =
             (msg()->what == CORE_KEEPALIVE_ECHO_WHAT) && msg()->FindBool("ccs_kip", 0, kip).IsOK() && kip;
         FUZZ_CHECK(IsKeepaliveEcho(*msg()) == echo);

         if ((msg()->what != CONNECTION_COMMAND_CONNECTED) && (msg()->what != CONNECTION_COMMAND_DISCONNECTED))
            sent[automation ? 1 : 0]++;
         impl->EnqueueReplyMessage(automation, msg);
         break;
      }
      case 1:
      {
         if (left < 2)
         {
            at = size;
            break;
         }
         MessageRef notice = GetMessageFromPool(CONNECTION_COMMAND_CONNECTED);
         FUZZ_CHECK(notice()
                        ->AddFlat(CCS_NAME_DEST, IPAddressAndPort(localhostIP, LoadLittleEndian<uint16>(data + at)))
                        .IsOK());
         at += 2;
         impl->EnqueueReplyMessage(automation, notice);
         notices++;
         break;
      }
      case 2:
         impl->EnqueueReplyMessage(automation, GetCoreDisconnectNotice());
         notices++;
         break;
      default:
         takeAll((control & 8) != 0, 1 + ((control >> 4) & 3));
         break;
      }
   }

   // The links are cut: nothing stays connected.
   impl->EnqueueReplyMessage(false, GetCoreDisconnectNotice());
   impl->EnqueueReplyMessage(true, GetCoreDisconnectNotice());
   notices += 2;
   takeAll(false, 4);
   FUZZ_CHECK(module.GetConnectionAddress() == IPAddressAndPortKey());
   FUZZ_CHECK(gateways.mixer.connected == gateways.mixer.disconnected);
   FUZZ_CHECK(gateways.automation.connected == gateways.automation.disconnected);
   FUZZ_CHECK(!module.GetMixerGateway()->IsConnected());
   FUZZ_CHECK(!module.GetAutomationGateway()->IsConnected());
   return 0;
}
