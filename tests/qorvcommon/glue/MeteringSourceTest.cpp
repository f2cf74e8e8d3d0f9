// The connection's choice of metering source: multicast or the control-point link by the fallback flags, the
// meter fault and Wi-Fi; the stored geometry only while both links are up; and Wi-Fi found from a (faked)
// interface list, by interface index or, for addresses without one, by address.
#include <gtest/gtest.h>

#include "ConnectionTestSupport.h"
#include "qorvcommon/glue/CompleteCoreConnectionGateways.h"
#include "qorvcommon/mcast/UDPMulticastUpdateGateway.h"
#include "qorvcommon/settings/CorePortDelta.h"

using namespace connection_test;

namespace
{

Queue<NetworkInterfaceInfo> _fakeInterfaces;
bool _fakeListFails = false;

status_t ListFakeInterfaces(Queue<NetworkInterfaceInfo>& results, GNIIFlags flags)
{
   EXPECT_EQ(flags.GetBits(), 0x7Fu); // every record that has an address
   if (_fakeListFails) return B_IO_ERROR;
   return results.AddTailMulti(_fakeInterfaces);
}

NetworkInterfaceInfo Interface(const char* name, const IPAddress& ip, const IPAddress& netmask, uint32 hardwareType)
{
   return NetworkInterfaceInfo(name, "", ip, netmask, invalidIP, true, true, 0, hardwareType);
}

const IPAddress WIFI_LINK_LOCAL(0x0000000000000005ULL, 0xfe80000000000000ULL, 7);
const IPAddress WIRED_LINK_LOCAL(0x0000000000000005ULL, 0xfe80000000000000ULL, 3);

void UseInterfaces()
{
   _fakeListFails = false;
   _fakeInterfaces.Clear();
   const IPAddress v6mask(0, 0xFFFFFFFFFFFFFFFFULL);
   (void)_fakeInterfaces.AddTail(Interface("eth0", IPAddress(0x1ULL, 0xfe80000000000000ULL, 3), v6mask,
                                           NETWORK_INTERFACE_HARDWARE_TYPE_ETHERNET));
   (void)_fakeInterfaces.AddTail(
       Interface("eth0", IPAddress(0xC0A80A02ULL), IPAddress(0xFFFFFF00ULL), NETWORK_INTERFACE_HARDWARE_TYPE_ETHERNET));
   (void)_fakeInterfaces.AddTail(
       Interface("wlan0", IPAddress(0x2ULL, 0xfe80000000000000ULL, 7), v6mask, NETWORK_INTERFACE_HARDWARE_TYPE_WIFI));
   (void)_fakeInterfaces.AddTail(
       Interface("wlan0", IPAddress(0xC0A80114ULL), IPAddress(0xFFFFFF00ULL), NETWORK_INTERFACE_HARDWARE_TYPE_WIFI));
}

MessageRef ConnectedNotice(const IPAddress& ip, uint16 port)
{
   MessageRef m = GetMessageFromPool(CONNECTION_COMMAND_CONNECTED);
   EXPECT_TRUE(m()->AddFlat(CCS_NAME_DEST, IPAddressAndPort(ip, port)).IsOK());
   return m;
}

MeterGeometry TestGeometry()
{
   return MeterGeometry(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0xff12000000000000ULL), 38000), 0x51);
}

class MeteringSourceTest : public ::testing::Test
{
protected:
   void SetUp() override
   {
      SetCorePortDelta(0);
      UseInterfaces();
      impl.SetNetworkInterfaceLister(&ListFakeInterfaces);
   }

   /** Dispatches until nothing is pending (every request here is made on this thread); returns the last choice
    *  made meanwhile, or null. */
   const RecordingGateways::MeteringSource* Settle()
   {
      const size_t before = gateways.meteringSources.size();
      pollfd p = {mechanism.GetDispatchSocket().GetFileDescriptor(), POLLIN, 0};
      while (poll(&p, 1, 0) > 0) mechanism.DispatchCallbacks();
      return (gateways.meteringSources.size() > before) ? &gateways.meteringSources.back() : nullptr;
   }

   void ConnectBothLinks(const IPAddress& ip)
   {
      impl.EnqueueReplyMessage(false, ConnectedNotice(ip, 38002));
      impl.EnqueueReplyMessage(true, ConnectedNotice(ip, 38001));
   }

   void SetGeometry(const MeterGeometry& g)
   {
      MessageRef archive = GetMessageFromPool();
      ASSERT_TRUE(g.SaveToArchive(*archive()).IsOK());
      ControlPointValue v;
      v.SetValueMessage(archive);
      impl.ControlPointValueUpdated(
          ControlPointAddress(static_cast<int16>(0x8009), static_cast<int16>(0x801E), static_cast<int16>(0x8017)), v);
   }

   void SetMeterFault(bool fault)
   {
      ControlPointValue v;
      v.SetValueBool(fault);
      impl.ControlPointValueUpdated(
          ControlPointAddress(static_cast<int16>(0x8009), static_cast<int16>(0x801E), static_cast<int16>(0x80C6)), v);
   }

   SocketCallbackMechanism mechanism;
   CoreConnectionModule module{&mechanism, IPAddressAndPortKey(localhostIP, 0), &RecordingGateways::Make};
   CoreConnectionImplementation& impl = *module.GetImplementation();
   RecordingGateways& gateways = GatewaysOf(module);
};

} // namespace

TEST_F(MeteringSourceTest, ChoiceTable)
{
   EXPECT_EQ(module.GetTCPFallbackConditionFlags(), MakeTCPFallbackConditionFlags(3)); // the default
   SetGeometry(TestGeometry());
   const struct
   {
      uint32 flags;
      bool fault;
      bool wifi;
      bool tcp;
   } cases[] = {
       {0, true, true, false},  {8, false, false, false}, {15, true, true, false},  {12, false, false, false},
       {4, false, false, true}, {5, false, true, true},   {3, false, false, false}, {3, true, false, true},
       {3, false, true, true},  {1, false, true, false},  {2, true, false, false},  {2, false, true, true},
   };
   for (const auto& tc : cases)
   {
      ConnectBothLinks(tc.wifi ? WIFI_LINK_LOCAL : WIRED_LINK_LOCAL);
      SetMeterFault(tc.fault);
      module.SetTCPFallbackConditionFlags(MakeTCPFallbackConditionFlags(tc.flags));
      const RecordingGateways::MeteringSource* s = Settle();
      ASSERT_NE(s, nullptr) << tc.flags;
      EXPECT_EQ(s->disableMulticast, tc.tcp) << "flags " << tc.flags << " fault " << tc.fault << " wifi " << tc.wifi;
      EXPECT_EQ(s->geometry, TestGeometry());
      EXPECT_EQ(s->provider, static_cast<IMulticastUDPSocketProvider*>(&impl));
      EXPECT_EQ(gateways.watchTheClock.back(), tc.wifi); // over Wi-Fi the clock is watched all the time
   }
}

TEST_F(MeteringSourceTest, RequestsOnlyOnChangeAndGivesTheEmptyGeometryWhileALinkIsDown)
{
   SetGeometry(TestGeometry());
   impl.EnqueueReplyMessage(false, ConnectedNotice(WIRED_LINK_LOCAL, 38002));
   const RecordingGateways::MeteringSource* s = Settle();
   ASSERT_NE(s, nullptr);
   EXPECT_EQ(s->geometry, MeterGeometry()) << "only the control-point link is up";

   impl.EnqueueReplyMessage(true, ConnectedNotice(WIRED_LINK_LOCAL, 38001));
   s = Settle();
   ASSERT_NE(s, nullptr);
   EXPECT_EQ(s->geometry, TestGeometry());
   EXPECT_FALSE(s->disableMulticast);

   // Equal flags and an equal geometry request nothing; a meter-fault update always does.
   module.SetTCPFallbackConditionFlags(module.GetTCPFallbackConditionFlags());
   SetGeometry(TestGeometry());
   EXPECT_EQ(Settle(), nullptr);
   SetMeterFault(false);
   EXPECT_NE(Settle(), nullptr);

   impl.EnqueueReplyMessage(true, GetCoreDisconnectNotice());
   s = Settle();
   ASSERT_NE(s, nullptr);
   EXPECT_EQ(s->geometry, MeterGeometry()) << "the automation link is cut";

   // A list that cannot be had means no Wi-Fi.
   _fakeListFails = true;
   module.SetTCPFallbackConditionFlags(MakeTCPFallbackConditionFlags(2));
   ConnectBothLinks(WIFI_LINK_LOCAL);
   s = Settle();
   ASSERT_NE(s, nullptr);
   EXPECT_FALSE(s->disableMulticast);
}

TEST_F(MeteringSourceTest, WiFiIsFoundByIndexOrByAddress)
{
   const struct
   {
      IPAddress link;
      bool wifi;
   } cases[] = {
       {WIFI_LINK_LOCAL, true},
       {WIRED_LINK_LOCAL, false},
       {IPAddress(0x5ULL, 0xfe80000000000000ULL, 42), false}, // an index missing from the list
       {IPAddress(0xC0A80163ULL), true},                      // IPv4, in the Wi-Fi interface's subnet
       {IPAddress(0x0000FFFFC0A80163ULL), true},              // the same, mapped
       {IPAddress(0xC0A80114ULL), true},                      // the Wi-Fi interface's own address
       {IPAddress(0xC0A80A63ULL), false},                     // in the wired interface's subnet
       {IPAddress(0x0A000001ULL), false},                     // in no subnet
   };
   for (const auto& tc : cases)
   {
      ConnectBothLinks(tc.link);
      (void)Settle();
      EXPECT_EQ(impl.IsConnectedViaWiFi(), tc.wifi) << Inet_NtoA(tc.link).Cstr();
   }
   impl.EnqueueReplyMessage(false, GetCoreDisconnectNotice());
   impl.EnqueueReplyMessage(true, GetCoreDisconnectNotice());
   (void)Settle();
   EXPECT_FALSE(impl.IsConnectedViaWiFi()) << "no link";
}

namespace
{

class NullSocketProvider : public IMulticastUDPSocketProvider
{
public:
   Ref<IMulticastUDPSocketObject> CreateUDPSocketObject(IUDPPacketReceiver*, const MeterGeometry&, uint8) override
   {
      return Ref<IMulticastUDPSocketObject>(newnothrow Handle);
   }

private:
   class Handle : public IMulticastUDPSocketObject
   {
   };
};

} // namespace

// The owner chooses how much of its thread one received message's sets may take: the connection hands its choice
// to its hub, and the hub to the metering gateway it takes its meters from (a gateway that several hubs share keeps
// the strictest).
TEST(ReceivedSetCeilingTest, TheConnectionsCeilingReachesItsHubAndItsMeteringGateway)
{
   SocketCallbackMechanism mechanism;
   CoreConnectionModule module(&mechanism, IPAddressAndPortKey(localhostIP, 0), &MakeCompleteCoreConnectionGateways);
   auto* hub = dynamic_cast<BasicControlPointValueUpdateGateway*>(module.GetMixerGateway());
   ASSERT_NE(hub, nullptr);
   EXPECT_EQ(hub->GetReceivedSetCpuCeiling(), DEFAULT_CPU_CEILING_NANOS);
   module.SetReceivedSetCpuCeiling(MESSAGE_THREAD_CPU_CEILING_NANOS);
   EXPECT_EQ(hub->GetReceivedSetCpuCeiling(), MESSAGE_THREAD_CPU_CEILING_NANOS);

   NullSocketProvider provider;
   hub->SetUDPMulticastMeteringSource(TestGeometry(), false, provider);
   const auto* meter = dynamic_cast<const UDPMulticastUpdateGateway*>(hub->GetMixerGatewayPointer());
   ASSERT_NE(meter, nullptr);
   EXPECT_EQ(meter->GetReceivedSetCpuCeiling(), MESSAGE_THREAD_CPU_CEILING_NANOS);
   // Set later, it is handed on as well; a looser one does not loosen the shared gateway.
   module.SetReceivedSetCpuCeiling(MESSAGE_THREAD_CPU_CEILING_NANOS / 2);
   EXPECT_EQ(meter->GetReceivedSetCpuCeiling(), MESSAGE_THREAD_CPU_CEILING_NANOS / 2);
   module.SetReceivedSetCpuCeiling(DEFAULT_CPU_CEILING_NANOS);
   EXPECT_EQ(meter->GetReceivedSetCpuCeiling(), MESSAGE_THREAD_CPU_CEILING_NANOS / 2);
   hub->SetUDPMulticastMeteringSource(MeterGeometry(), false, provider);
   hub->GatewayShutdown();
}
