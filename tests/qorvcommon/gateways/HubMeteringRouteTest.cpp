// Metered addresses go to the metering gateway the hub is registered with, the rest through the proxy; with
// metering disabled everything goes through the proxy. The metering gateway's own updates are delivered at once.
#include <algorithm>

#include <gtest/gtest.h>

#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "support/HubTestSupport.h"

using namespace hub_test;

namespace
{

// The hub has two upstream sides here: the metering gateway, with which it registers as a
// subscriber, and the proxy recorder behind up(). Each test compares the calls that the two
// recorders received.
class HubMeteringRoute : public HubFixture
{
protected:
   void SetUp() override
   {
      HubFixture::SetUp();
      ASSERT_TRUE(metered.FromString("Input Dynamics Meter 4").IsOK());
      // The routing under test depends on this flag, so set-up stops here if the catalogue does
      // not give it to the address.
      ASSERT_TRUE(GetAddressInfo(metered).GetFlags().IsBitSet(CP_FLAG_UDP_METER));
      hub()->SetMixerGateway(meter(), true);
      s.SetMixerGateway(hub(), true);
   }
   // Undoes the set-up from the outside in: s leaves the hub, the base fixture closes down, and
   // the hub leaves the metering gateway last. That last step still uses hub(), so the base
   // tear-down must leave the hub object in place.
   void TearDown() override
   {
      s.SetMixerGateway(nullptr, false);
      HubFixture::TearDown();
      hub()->SetMixerGateway(nullptr, false);
   }

   Ref<MeteringRecorder> meter{newnothrow MeteringRecorder};
   ControlPointAddress metered;
   JournalSubscriber s{"s", journal};
};

} // namespace

TEST_F(HubMeteringRoute, MeteredAddressesGoToTheMeteringGatewayAndTheRestToTheProxy)
{
   // One set with an address of each kind is split into two upstream calls of one address each.
   ASSERT_TRUE(hub()->AddMixerSubscription(ListAddressSet(metered, A(1)), &s).IsOK());
   auto meterAdds = meter()->Named("AddMixerSubscription");
   ASSERT_EQ(meterAdds.size(), 1u);
   EXPECT_EQ(meterAdds[0].addresses, std::vector<ControlPointAddress>({metered}));
   // The hub subscribes in its own name, not that of s, so metering updates come to the hub, which
   // passes them on.
   EXPECT_EQ(meterAdds[0].subscriber, static_cast<IControlPointValueSubscriber*>(hub()));
   auto proxyAdds = up()->Named("AddMixerSubscription");
   ASSERT_EQ(proxyAdds.size(), 1u);
   EXPECT_EQ(Indices(proxyAdds[0].addresses), std::vector<int>({1}));
   EXPECT_EQ(hub()->GetUDPAddressCount(), 1);

   // The metering gateway's updates are delivered at once, and an equal value is not delivered again.
   journal.clear();
   hub()->ControlPointValueUpdated(metered, I32(3));
   hub()->ControlPointValueUpdated(metered, I32(3));
   // The journal names an address by its token 1, so the expected text is built from the metered
   // address instead of being written out.
   const std::string m = "s A" + std::to_string(metered.GetToken(1)) + "=";
   EXPECT_EQ(journal, std::vector<std::string>({m + "3"}));
   // The values went out without a batch around them, but the completion waits for this call: the
   // journal had no "s done" before it.
   hub()->ControlPointValueUpdateBatchCompleted();
   EXPECT_EQ(journal, std::vector<std::string>({m + "3", "s done"}));

   ASSERT_TRUE(hub()->RemoveMixerSubscription(ListAddressSet(metered, A(1)), &s).IsOK());
   EXPECT_EQ(meter()->Named("RemoveMixerSubscription").size(), 1u);
   EXPECT_EQ(up()->Named("RemoveMixerSubscription").size(), 1u);
   EXPECT_EQ(hub()->GetUDPAddressCount(), 0);
}

TEST_F(HubMeteringRoute, WithMeteringDisabledEverythingGoesThroughTheProxy)
{
   hub()->SetUDPMulticastDisabled(true);
   ASSERT_TRUE(hub()->AddMixerSubscription(ListAddressSet(metered, A(1)), &s).IsOK());
   EXPECT_TRUE(meter()->Named("AddMixerSubscription").empty());
   auto proxyAdds = up()->Named("AddMixerSubscription");
   ASSERT_EQ(proxyAdds.size(), 1u);
   // The set is not split now: the metered address travels with A(1) in a single proxy call.
   EXPECT_EQ(proxyAdds[0].addresses.size(), 2u);
   EXPECT_EQ(hub()->GetUDPAddressCount(), 1); // still a metered address
   hub()->SetUDPMulticastDisabled(false);
}

TEST_F(HubMeteringRoute, OnReconnectionEachSideGetsItsOwnAddresses)
{
   ASSERT_TRUE(hub()->AddMixerSubscription(ListAddressSet(metered, A(1)), &s).IsOK());
   hub()->GatewayDisconnected();
   EXPECT_EQ(meter()->Named("RemoveAllMixerSubscriptions").size(), 1u);
   // Clearing both recorders leaves just the calls of the reconnection to count. s does not
   // subscribe again, so the addresses sent then come from the hub's own records.
   meter()->calls.clear();
   up()->calls.clear();

   hub()->GatewayConnected();
   auto meterAdds = meter()->Named("AddMixerSubscription");
   ASSERT_EQ(meterAdds.size(), 1u);
   EXPECT_EQ(meterAdds[0].addresses, std::vector<ControlPointAddress>({metered}));
   auto proxyAdds = up()->Named("AddMixerSubscription");
   ASSERT_EQ(proxyAdds.size(), 1u);
   EXPECT_EQ(Indices(proxyAdds[0].addresses), std::vector<int>({1}));
   EXPECT_TRUE(up()->Named("RequestControlPointValues").empty()); // the metering gateway gives the clock
}

TEST_F(HubMeteringRoute, BlankingOnlyTheMeteredValues)
{
   ASSERT_TRUE(hub()->AddMixerSubscription(ListAddressSet(metered, A(1)), &s).IsOK());
   hub()->ControlPointValueUpdated(metered, I32(3));
   // Both addresses need a value before blanking, 3 for the metered one and 4 for A(1). Otherwise
   // the test could not tell a value that was kept from one that was never there.
   Receive({{1, 4}});
   journal.clear();
   hub()->SetControlsToBlank(true);
   const std::string m = "s A" + std::to_string(metered.GetToken(1)) + "=";
   EXPECT_EQ(journal, std::vector<std::string>({m + "unset", "s done"}));
   EXPECT_EQ(hub()->GetSubscribedLocalValue(A(1))->GetValueInt32(), 4);
}

TEST_F(HubMeteringRoute, ALocalSetInsideAReceivedBatchCompletesAtOnce)
{
   JournalSubscriber writer("w", journal);
   writer.SetMixerGateway(hub(), false);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &s).IsOK());
   journal.clear();
   hub()->BeginGatewayMessageReceivedBatch();
   // The writer is registered but holds no subscription, so s alone is called. Value and
   // completion must both be in the journal before the batch ends, and ending it must not add a
   // second "s done".
   ASSERT_TRUE(hub()->SetControlPointValues(Addrs({1}), Vals({2}), &writer, MixerFlags()).IsOK());
   EXPECT_EQ(journal, std::vector<std::string>({"s A1=2", "s done"}));
   hub()->EndGatewayMessageReceivedBatch();
   EXPECT_EQ(journal.size(), 2u);
}
