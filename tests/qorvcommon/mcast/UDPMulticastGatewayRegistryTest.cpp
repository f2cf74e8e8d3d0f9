// The process-wide registry of metering gateways: sharing, replacement, flushing, re-joining and its text.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MeteringGatewayTestSupport.h"
#include "qorvcommon/mcast/UDPMulticastGatewayRegistry.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/ListAddressSet.h"

using namespace meter_test;
using namespace metering_test;

namespace
{

// Each call builds a fresh geometry, so two calls with the same arguments give equal but separate
// objects. The system key and the interface index are part of what tells gateways apart, while
// numValues changes only the chunk table: 4 values match the block's four addresses, 3 leave its
// last address without one.
MeterGeometry Geometry(int32 systemKey = SYSTEM_KEY, uint32 interfaceIndex = INVALID_INTERFACE_INDEX,
                       uint16 numValues = 4)
{
   // The interface index travels inside the IP address, so it becomes part of the multicast target
   // rather than a separate property.
   MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0, interfaceIndex), 38000), systemKey);
   (void)g.PutChunk(BlockAddressSet(ControlPointAddress(1, 0), ControlPointAddress(1, 3)),
                    MeterDataLocation(1, 3, 22, numValues, 1));
   return g;
}

// The cast gives null when the registry hands out another kind of gateway. The result is a
// borrowed pointer, valid only while a reference or the registry keeps the gateway.
UDPMulticastUpdateGateway* AsGateway(const Ref<IControlPointValueUpdateGateway>& r)
{
   return dynamic_cast<UDPMulticastUpdateGateway*>(r());
}

/** Every test leaves the registry empty, whatever it did. */
class RegistryTest : public ::testing::Test
{
protected:
   // The registry is shared by the whole process, so a gateway left behind by an earlier test
   // would falsify every count here. The assertion stops the test before its body runs.
   void SetUp() override { ASSERT_EQ(GetNumUDPMulticastMeteringReceptionGateways(), 0u); }
   void TearDown() override
   {
      // Detaching comes before the flush because a gateway with an attached subscriber counts as
      // used and would survive it. References local to the test body are already gone when this
      // runs.
      a.SetMixerGateway(nullptr, false);
      b.SetMixerGateway(nullptr, false);
      FlushUnusedUDPMulticastMeteringReceptionGateways();
      EXPECT_EQ(GetNumUDPMulticastMeteringReceptionGateways(), 0u);
   }

   // The gateways open their streams through this provider. The flush in TearDown destroys them
   // while the provider still exists, since fixture members go only afterwards.
   FakeProvider provider;
   RecordingSubscriber a;
   RecordingSubscriber b;
};

} // namespace

TEST_F(RegistryTest, EqualGeometriesShareOneGateway)
{
   const Ref<IControlPointValueUpdateGateway> g1 = GetUDPMulticastMeteringReceptionGateway(Geometry(), provider);
   const Ref<IControlPointValueUpdateGateway> g2 = GetUDPMulticastMeteringReceptionGateway(Geometry(), provider);
   ASSERT_NE(g1(), nullptr);
   // The two geometries are separate objects, so the same pointer shows that the registry compares
   // them by content.
   EXPECT_EQ(g1(), g2());
   EXPECT_NE(AsGateway(g1), nullptr);
   EXPECT_EQ(GetNumUDPMulticastMeteringReceptionGateways(), 1u);
}

TEST_F(RegistryTest, AnotherChunkTableReplacesTheGatewayAndDetachesItsSubscribers)
{
   const Ref<IControlPointValueUpdateGateway> g1 = GetUDPMulticastMeteringReceptionGateway(Geometry(), provider);
   a.SetMixerGateway(g1(), true);
   // The address lies in the one block of the geometry, so this subscription makes the gateway
   // open stream 1.
   ASSERT_TRUE(g1()->AddMixerSubscription(ListAddressSet(ControlPointAddress(1, 2)), &a).IsOK());
   EXPECT_EQ(provider.live, 1);

   // Target and system key stay the same and only the number of values drops from 4 to 3. The
   // local g1 still holds the old gateway, so the checks below see the effect of the replacement
   // itself, not of a destruction.
   const Ref<IControlPointValueUpdateGateway> g2 =
       GetUDPMulticastMeteringReceptionGateway(Geometry(SYSTEM_KEY, INVALID_INTERFACE_INDEX, 3), provider);
   ASSERT_NE(g2(), nullptr);
   EXPECT_NE(g1(), g2());
   EXPECT_EQ(a.GetMixerGatewayPointer(), nullptr);
   EXPECT_EQ(provider.live, 0); // the old one left its stream
   EXPECT_EQ(GetNumUDPMulticastMeteringReceptionGateways(), 1u);
}

TEST_F(RegistryTest, SystemKeyAndInterfaceIndexMakeDistinctGateways)
{
   const Ref<IControlPointValueUpdateGateway> g1 = GetUDPMulticastMeteringReceptionGateway(Geometry(), provider);
   const Ref<IControlPointValueUpdateGateway> g2 = GetUDPMulticastMeteringReceptionGateway(Geometry(7), provider);
   // Only the interface index differs from the first geometry here, and that alone must give a
   // third gateway.
   const Ref<IControlPointValueUpdateGateway> g3 =
       GetUDPMulticastMeteringReceptionGateway(Geometry(SYSTEM_KEY, 2), provider);
   EXPECT_NE(g1(), g2());
   EXPECT_NE(g1(), g3());
   EXPECT_NE(g2(), g3());
   EXPECT_EQ(GetNumUDPMulticastMeteringReceptionGateways(), 3u);
}

TEST_F(RegistryTest, FlushRemovesExactlyTheUnusedGateways)
{
   {
      // The inner scope drops both references, after which the attached subscribers are what keeps
      // the gateways in use. Subscriber a never asks for an address, so being attached must
      // already count as use.
      const Ref<IControlPointValueUpdateGateway> g1 = GetUDPMulticastMeteringReceptionGateway(Geometry(), provider);
      const Ref<IControlPointValueUpdateGateway> g2 = GetUDPMulticastMeteringReceptionGateway(Geometry(7), provider);
      a.SetMixerGateway(g1(), true);
      b.SetMixerGateway(g2(), true);
      ASSERT_TRUE(g2()->AddMixerSubscription(ListAddressSet(ControlPointAddress(1, 2)), &b).IsOK());
   }
   FlushUnusedUDPMulticastMeteringReceptionGateways();
   EXPECT_EQ(GetNumUDPMulticastMeteringReceptionGateways(), 2u);

   b.SetMixerGateway(nullptr, false);
   EXPECT_EQ(GetNumUDPMulticastMeteringReceptionGateways(), 2u); // stays until the next flush
   FlushUnusedUDPMulticastMeteringReceptionGateways();
   EXPECT_EQ(GetNumUDPMulticastMeteringReceptionGateways(), 1u);
   EXPECT_EQ(provider.live, 0); // the flushed gateway was destroyed with its stream
   // A lookup with an equal geometry would silently create a new gateway if the flush had taken
   // the old one, so the pointer is compared with the one a still holds.
   const Ref<IControlPointValueUpdateGateway> again = GetUDPMulticastMeteringReceptionGateway(Geometry(), provider);
   EXPECT_EQ(again(), a.GetMixerGatewayPointer()); // the one in use is still there
}

TEST_F(RegistryTest, RethinkRejoinsTheStreamsOfListeningGateways)
{
   const Ref<IControlPointValueUpdateGateway> g1 = GetUDPMulticastMeteringReceptionGateway(Geometry(), provider);
   const Ref<IControlPointValueUpdateGateway> g2 = GetUDPMulticastMeteringReceptionGateway(Geometry(7), provider);
   a.SetMixerGateway(g1(), true);
   b.SetMixerGateway(g2(), true);
   ASSERT_TRUE(g1()->AddMixerSubscription(ListAddressSet(ControlPointAddress(1, 2)), &a).IsOK());
   ASSERT_TRUE(g2()->AddMixerSubscription(ListAddressSet(ControlPointAddress(1, 2)), &b).IsOK());
   // The second gateway keeps its subscriber and its subscription but stops listening, so the
   // re-join has to look at the listening state and not at the subscriptions.
   g2()->GatewayDisconnected();
   const void* before = provider.objects[1];
   provider.requests.clear();

   RethinkUDPMulticastInterfaces();
   EXPECT_EQ(provider.requests, std::vector<uint8>({1})); // only the listening gateway asked again
   EXPECT_NE(provider.objects[1], before);
   EXPECT_TRUE(AsGateway(g1)->IsStreamJoined(1));
   EXPECT_FALSE(AsGateway(g2)->IsStreamJoined(1));

   // Inside an operation batch the re-join waits for its end.
   provider.requests.clear();
   // While the batch is open the gateway still reports that it listens, although no stream has
   // been requested again yet. Ending the batch carries out the postponed join.
   g1()->BeginGatewayOperationBatch(nullptr);
   RethinkUDPMulticastInterfaces();
   EXPECT_TRUE(provider.requests.empty());
   EXPECT_TRUE(AsGateway(g1)->IsListening());
   g1()->EndGatewayOperationBatch(nullptr);
   EXPECT_TRUE(AsGateway(g1)->IsStreamJoined(1));
}

TEST_F(RegistryTest, InfoTextNamesEveryGateway)
{
   EXPECT_EQ(GetCurrentUDPMulticastInterfacesInfoText(), String());
   const Ref<IControlPointValueUpdateGateway> g1 = GetUDPMulticastMeteringReceptionGateway(Geometry(), provider);
   const Ref<IControlPointValueUpdateGateway> g2 = GetUDPMulticastMeteringReceptionGateway(Geometry(-1), provider);
   g2()->GatewayDisconnected();
   // Each gateway contributes a line with its key and state, then its receiver text, each closed
   // by a line feed. The qualified call picks the receiver base's ToString.
   const String expected = IPAddressAndPortAndSystemKey(Geometry().GetMulticastTarget(), SYSTEM_KEY).ToString() +
                           " (Active)\n" + AsGateway(g1)->UDPPacketReceiver::ToString() + "\n" +
                           IPAddressAndPortAndSystemKey(Geometry().GetMulticastTarget(), -1).ToString() +
                           " (Inactive)\n" + AsGateway(g2)->UDPPacketReceiver::ToString() + "\n";
   EXPECT_EQ(GetCurrentUDPMulticastInterfacesInfoText(), expected);
}

TEST(RegistryKeyTest, TextEqualityAndHash)
{
   const IPAddressAndPort target(Inet_AtoN("239.1.2.3"), 38000);
   const IPAddressAndPortAndSystemKey k(target, -1);
   // The key is printed as an unsigned 32-bit number, so -1 appears as 4294967295, which is 2 to
   // the power 32 minus 1.
   EXPECT_EQ(k.ToString(), target.ToString(true, true) + " (sk=4294967295)");
   EXPECT_EQ(IPAddressAndPortAndSystemKey(target, 81).ToString(), target.ToString(true, true) + " (sk=81)");

   EXPECT_EQ(k, IPAddressAndPortAndSystemKey(target, -1));
   EXPECT_EQ(k.HashCode(), IPAddressAndPortAndSystemKey(target, -1).HashCode());
   EXPECT_NE(k, IPAddressAndPortAndSystemKey(target, 1));
   EXPECT_NE(k, IPAddressAndPortAndSystemKey(IPAddressAndPort(target.GetIPAddress(), 38001), -1));
   // The address bits are the same and only the interface index, 3, differs, so the index has to
   // take part in the comparison.
   const IPAddress scoped(target.GetIPAddress().GetLowBits(), target.GetIPAddress().GetHighBits(), 3);
   EXPECT_NE(k, IPAddressAndPortAndSystemKey(IPAddressAndPort(scoped, 38000), -1));
   // The sum of its parts: a port one higher and a key one lower hash alike, as the key's users expect.
   EXPECT_EQ(IPAddressAndPortAndSystemKey(IPAddressAndPort(target.GetIPAddress(), 38001), -2).HashCode(), k.HashCode());
}

TEST_F(RegistryTest, AskedFromAnotherThreadWhileGatewaysComeAndGo)
{
   std::atomic<bool> stop{false};
   std::atomic<uint32> reads{0};
   std::thread reader(
       [&]()
       {
          while (!stop)
          {
             const String text = GetCurrentUDPMulticastInterfacesInfoText();
             const uint32 n = GetNumUDPMulticastMeteringReceptionGateways();
             // Both chunk tables used below share one target and one system key, so a replacement
             // must never show up as two gateways, not even for a moment.
             EXPECT_LE(n, 1u);
             reads++;
          }
       });
   // Even turns ask for 4 values and odd turns for 3, so each request differs from the one before
   // and forces a replacement while the reader is running. Every third turn also flushes while g
   // is still held.
   for (int i = 0; i < 200; i++)
   {
      const Ref<IControlPointValueUpdateGateway> g = GetUDPMulticastMeteringReceptionGateway(
          Geometry(SYSTEM_KEY, INVALID_INTERFACE_INDEX, (i % 2) ? 3 : 4), provider);
      EXPECT_NE(g(), nullptr);
      if (i % 3 == 0) FlushUnusedUDPMulticastMeteringReceptionGateways();
   }
   while (reads < 10) std::this_thread::yield();
   // The wait above lets the reader finish at least ten rounds, so the test cannot end before any
   // reading took place. The flag must be set before the join, which would otherwise never return.
   stop = true;
   reader.join();
}
