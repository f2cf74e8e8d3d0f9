// The hub's choice of metering source: the shared metering gateway of the geometry's target, the proxy when
// multicast is disabled (still registered for the clock and the panic flag), or the proxy alone without a valid
// target; the shared gateways flushed once no hub uses them; and value requests whose metered half the old route
// no longer answers still end.
#include <gtest/gtest.h>

#include <functional>

#include "MeterTestSupport.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/gateways/HubAddresses.h"
#include "qorvcommon/mcast/UDPMulticastGatewayRegistry.h"
#include "qorvcommon/mcast/UDPMulticastUpdateGateway.h"
#include "qorvcommon/util/PointerTags.h"
#include "support/HubTestSupport.h"

using namespace hub_test;

namespace hub_metering_source_test
{

MeterGeometry Geometry(uint16 port = 38000)
{
   MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), port), 0x51);
   ControlPointAddress first;
   ControlPointAddress last;
   EXPECT_TRUE(first.FromString("Input Dynamics Meter 1").IsOK());
   EXPECT_TRUE(last.FromString("Input Dynamics Meter 8").IsOK());
   (void)g.PutChunk(BlockAddressSet(first, last), MeterDataLocation(1, 3, 22, 8, 1));
   return g;
}

/** The same target and system key, with another location table: the registry replaces the gateway. */
MeterGeometry OtherTableGeometry()
{
   MeterGeometry g(IPAddressAndPort(IPAddress(0xbeef0000ULL, 0), 38000), 0x51);
   ControlPointAddress first;
   ControlPointAddress last;
   EXPECT_TRUE(first.FromString("Input Dynamics Meter 1").IsOK());
   EXPECT_TRUE(last.FromString("Input Dynamics Meter 8").IsOK());
   (void)g.PutChunk(BlockAddressSet(first, last), MeterDataLocation(1, 3, 30, 8, 1));
   return g;
}

UDPMulticastUpdateGateway* Meter(const Ref<TestHub>& hub)
{
   return dynamic_cast<UDPMulticastUpdateGateway*>(hub()->GetMixerGatewayPointer());
}

class HubMeteringSource : public HubFixture
{
protected:
   void SetUp() override
   {
      HubFixture::SetUp();
      ASSERT_TRUE(metered.FromString("Input Dynamics Meter 4").IsOK());
      ASSERT_TRUE(GetAddressInfo(metered).GetFlags().IsBitSet(CP_FLAG_UDP_METER));
      s.SetMixerGateway(hub(), true);
      ASSERT_TRUE(hub()->AddMixerSubscription(ListAddressSet(metered, A(1)), &s).IsOK());
      up()->calls.clear();
   }
   void TearDown() override
   {
      s.SetMixerGateway(nullptr, false);
      HubFixture::TearDown();
      hub.Reset();
      EXPECT_EQ(GetNumUDPMulticastMeteringReceptionGateways(), 0u); // the hub's destructor flushed
   }

   bool ProxyGot(const std::string& call) const
   {
      for (const auto& c : up()->Named(call))
         for (const ControlPointAddress& a : c.addresses)
            if (a == metered) return true;
      return false;
   }

   meter_test::FakeProvider provider;
   ControlPointAddress metered;
   JournalSubscriber s{"s", journal};
};

TEST_F(HubMeteringSource, ValidTargetRegistersWithTheSharedGatewayAndMovesMeteredAddresses)
{
   hub()->SetUDPMulticastMeteringSource(Geometry(), false, provider);
   UDPMulticastUpdateGateway* m = Meter(hub);
   ASSERT_NE(m, nullptr);
   EXPECT_EQ(GetNumUDPMulticastMeteringReceptionGateways(), 1u);
   EXPECT_TRUE(hub()->GetMeterGeometry() == Geometry());
   EXPECT_TRUE(m->IsRegisteredSubscriber(hub()));
   EXPECT_TRUE(m->HasRecord(metered));
   EXPECT_TRUE(m->HasRecord(SYSTEM_METER_FAULT_ADDRESS));
   EXPECT_FALSE(m->HasRecord(A(1)));
   EXPECT_TRUE(ProxyGot("RemoveMixerSubscription")); // withdrawn from the proxy
   EXPECT_TRUE(m->IsStreamJoined(1));

   // The same geometry and flag again change nothing.
   const size_t requests = provider.requests.size();
   up()->calls.clear();
   hub()->SetUDPMulticastMeteringSource(Geometry(), false, provider);
   EXPECT_EQ(Meter(hub), m);
   EXPECT_EQ(provider.requests.size(), requests);
   EXPECT_TRUE(up()->calls.empty());
}

TEST_F(HubMeteringSource, DisabledMulticastKeepsTheClockAndPanicButRoutesThroughTheProxy)
{
   hub()->SetUDPMulticastMeteringSource(Geometry(), false, provider);
   up()->calls.clear();
   hub()->SetUDPMulticastMeteringSource(Geometry(), true, provider);
   UDPMulticastUpdateGateway* m = Meter(hub);
   ASSERT_NE(m, nullptr);
   EXPECT_TRUE(hub()->IsUDPMulticastDisabled());
   EXPECT_TRUE(m->IsRegisteredSubscriber(hub()));
   EXPECT_TRUE(m->HasRecord(SYSTEM_METER_FAULT_ADDRESS));
   EXPECT_FALSE(m->HasRecord(metered));
   EXPECT_TRUE(ProxyGot("AddMixerSubscription"));
   EXPECT_EQ(GetNumUDPMulticastMeteringReceptionGateways(), 1u); // still in use by the hub
}

TEST_F(HubMeteringSource, InvalidTargetLeavesTheGatewayAndFlushesIt)
{
   hub()->SetUDPMulticastMeteringSource(Geometry(), false, provider);
   up()->calls.clear();
   hub()->SetUDPMulticastMeteringSource(Geometry(0), false, provider);
   EXPECT_EQ(hub()->GetMixerGatewayPointer(), nullptr);
   EXPECT_EQ(GetNumUDPMulticastMeteringReceptionGateways(), 0u);
   EXPECT_EQ(provider.live, 0);
   EXPECT_TRUE(ProxyGot("AddMixerSubscription"));
   EXPECT_FALSE(up()->Named("RequestControlPointValues").empty()); // the fake-time query
}

TEST_F(HubMeteringSource, TwoHubsShareOneGatewayUntilBothAreGone)
{
   hub()->SetUDPMulticastMeteringSource(Geometry(), false, provider);
   {
      Ref<UpstreamRecorder> up2(newnothrow UpstreamRecorder);
      Ref<TestHub> hub2(newnothrow TestHub(Ref<IControlPointValueUpdateGateway>(up2)));
      hub2()->GatewayConnected();
      hub2()->SetUDPMulticastMeteringSource(Geometry(), false, provider);
      EXPECT_EQ(hub2()->GetMixerGatewayPointer(), hub()->GetMixerGatewayPointer());
      hub2()->GatewayShutdown();
   }
   EXPECT_EQ(GetNumUDPMulticastMeteringReceptionGateways(), 1u); // the first hub still uses it
}

// The metering gateway cancels the requests of a hub that leaves it, without an answer; the hub then ends their
// metered halves as failed, whichever way the route changed, so that every request ends: with the proxy's half
// alone, or with no result.
TEST_F(HubMeteringSource, ARequestWhoseMeteredHalfIsAbandonedStillEnds)
{
   struct Case
   {
      const char* name;
      std::function<void()> reroute;
      bool mixed;      // a plain address besides the metered one
      bool proxyFirst; // the proxy's half answered before the route changes
      const char* expected;
      size_t numAddresses;
   };
   const auto results = [&]
   {
      std::vector<std::string> ret; // the blanked meter values of each route change are left out
      for (const std::string& line : journal)
         if (line.find(" result ") != std::string::npos) ret.push_back(line);
      return ret;
   };
   const auto replacedByAnotherConnection = [&]
   {
      Ref<UpstreamRecorder> up2(newnothrow UpstreamRecorder);
      Ref<TestHub> hub2(newnothrow TestHub(Ref<IControlPointValueUpdateGateway>(up2)));
      hub2()->GatewayConnected();
      hub2()->SetUDPMulticastMeteringSource(OtherTableGeometry(), false, provider);
      EXPECT_EQ(hub()->GetMixerGatewayPointer(), nullptr); // the gateway went under the hub
      EXPECT_TRUE(results().empty());
      hub2()->GatewayShutdown();
      hub()->LocalPulse(); // where the hub notices
   };
   const Case cases[] = {
       {"geometry empties, metered only",
        [&] { hub()->SetUDPMulticastMeteringSource(MeterGeometry(), false, provider); }, false, false,
        "s result t null", 0},
       {"geometry changes, proxy half in",
        [&] { hub()->SetUDPMulticastMeteringSource(Geometry(38002), false, provider); }, true, true, "s result t", 1},
       {"multicast disabled, metered only", [&] { hub()->SetUDPMulticastMeteringSource(Geometry(), true, provider); },
        false, false, "s result t null", 0},
       {"another connection replaces the gateway", replacedByAnotherConnection, true, true, "s result t", 1},
       {"geometry empties, proxy half later",
        [&] { hub()->SetUDPMulticastMeteringSource(MeterGeometry(), false, provider); }, true, false, "s result t", 1},
   };
   const std::string proxyTag = std::string(PointerToASCII(&s).Cstr()) + ":t";
   const auto answerProxy = [&]
   {
      hub()->ControlPointValuesRequestReturned(proxyTag.c_str(), AddressSetRef(newnothrow ListAddressSet(A(1))),
                                               ValueSetRef(newnothrow ListValueSet(I32(5))));
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      hub()->SetUDPMulticastMeteringSource(Geometry(), false, provider);
      ASSERT_NE(Meter(hub), nullptr);
      journal.clear();
      s.results.clear();
      const AddressSetRef set(c.mixed ? newnothrow ListAddressSet(metered, A(1)) : newnothrow ListAddressSet(metered));
      ASSERT_TRUE(hub()->RequestControlPointValues("t", set, MixerFlags(), &s).IsOK());
      if (c.proxyFirst) answerProxy();
      EXPECT_TRUE(results().empty()); // the metered half is still due
      c.reroute();
      if ((c.mixed) && (!c.proxyFirst))
      {
         EXPECT_TRUE(results().empty());
         answerProxy();
      }
      EXPECT_EQ(results(), std::vector<std::string>({c.expected}));
      ASSERT_EQ(s.results.size(), 1u);
      EXPECT_EQ(s.results[0].first.size(), c.numAddresses);
      // No cancelled request keeps a gateway that no hub uses from being flushed.
      EXPECT_EQ(GetNumUDPMulticastMeteringReceptionGateways(), (hub()->GetMixerGatewayPointer() != nullptr) ? 1u : 0u);
   }
}

} // namespace hub_metering_source_test
