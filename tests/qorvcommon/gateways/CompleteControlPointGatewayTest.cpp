// The complete control-point gateway: hub and network gateway wired inside one object, fed by a connection.
#include <gtest/gtest.h>

#include "qorvcommon/gateways/CompleteControlPointValueUpdateGateway.h"
#include "qorvcommon/sets/SetsCommand.h"
#include "support/HubTestSupport.h"
#include "support/RecordingNetworkTransmitter.h"

using namespace hub_test;

namespace
{

int Cookie; // its address is the connection's cookie

Ref<CompleteControlPointValueUpdateGateway> MakeGateway(qorvcommon_test::RecordingNetworkTransmitter& tx)
{
   return Ref<CompleteControlPointValueUpdateGateway>(
       newnothrow CompleteControlPointValueUpdateGateway(nullptr, nullptr, &tx, &Cookie, 200));
}

} // namespace

TEST(CompleteControlPointGateway, IsWiredBothWaysWithoutCountingAndFollowsTheLink)
{
   qorvcommon_test::RecordingNetworkTransmitter tx;
   Ref<CompleteControlPointValueUpdateGateway> gw = MakeGateway(tx);
   ASSERT_TRUE(gw() != nullptr);
   EXPECT_EQ(gw()->GetProxy()(), &gw()->GetNetworkGateway());
   EXPECT_EQ(gw()->GetNetworkGateway().GetReverseProxy()(), gw());
   EXPECT_FALSE(gw()->GetProxy().IsRefCounting());
   EXPECT_FALSE(gw()->GetNetworkGateway().GetReverseProxy().IsRefCounting());
   EXPECT_EQ(gw()->GetRefCount(), 1u); // only ours
   EXPECT_FALSE(gw()->IsConnected());

   std::vector<std::string> journal;
   JournalSubscriber s("s", journal);
   s.SetMixerGateway(gw(), true);
   ASSERT_TRUE(gw()->AddMixerSubscription(Addrs({1, 2}), &s).IsOK());
   EXPECT_TRUE(tx.Delivered().empty()); // nothing goes out on a link that is down

   gw()->BeginNetworkReceiveBatch(&Cookie);
   gw()->ConnectedToNetwork(&Cookie);
   gw()->EndNetworkReceiveBatch(&Cookie);
   EXPECT_TRUE(gw()->IsConnected());
   EXPECT_EQ(journal.back(), "s state 1");
   ASSERT_FALSE(tx.Delivered().empty());
   EXPECT_EQ(tx.DeliveredCodes()[0], "qnt1"); // held addresses are subscribed
   EXPECT_EQ(tx.sent[0].cookie, &Cookie);

   // A reply reaches the subscriber through the hub, inside the connection's brackets.
   const ListAddressSet addresses = Addrs({2});
   const ListValueSet values = Vals({9});
   journal.clear();
   gw()->BeginNetworkReceiveBatch(&Cookie);
   EXPECT_TRUE(
       gw()->MessageReceivedFromNetwork(MakeSetsCommand(CP_REPLY_VALUES_UPDATED, &addresses, &values), &Cookie).IsOK());
   EXPECT_TRUE(journal.empty()); // held until the received batch ends
   gw()->EndNetworkReceiveBatch(&Cookie);
   EXPECT_EQ(journal, std::vector<std::string>({"s A2=9", "s done"}));

   // Writes are coalesced in the embedded gateway until the connection polls.
   tx.Reset();
   ASSERT_TRUE(gw()->SetControlPointValues(Addrs({1}), Vals({4}), &s, MixerFlags()).IsOK());
   EXPECT_TRUE(gw()->HasPendingData());
   EXPECT_EQ(tx.NumPendingCalls(), 1);
   EXPECT_EQ(tx.pendingCookies[0], &Cookie);
   gw()->GeneratePendingData();
   EXPECT_FALSE(gw()->HasPendingData());
   EXPECT_EQ(tx.DeliveredCodes(), std::vector<std::string>({"qnt4"}));

   journal.clear();
   gw()->BeginNetworkReceiveBatch(&Cookie);
   gw()->DisconnectedFromNetwork(&Cookie);
   gw()->EndNetworkReceiveBatch(&Cookie);
   EXPECT_FALSE(gw()->IsConnected());
   EXPECT_EQ(journal.back(), "s state 0");
   s.SetMixerGateway(nullptr, false);
}

TEST(CompleteControlPointGateway, DiesQuietlyWithPendingValuesRequestsAndSubscriptions)
{
   // The embedded gateway goes before the hub part; the hub part's teardown must not reach it (sanitizers).
   qorvcommon_test::RecordingNetworkTransmitter tx;
   std::vector<std::string> journal;
   JournalSubscriber s("s", journal);
   {
      Ref<CompleteControlPointValueUpdateGateway> gw = MakeGateway(tx);
      ASSERT_TRUE(gw() != nullptr);
      gw()->ConnectedToNetwork(&Cookie);
      s.SetMixerGateway(gw(), true);
      ASSERT_TRUE(gw()->AddMixerSubscription(Addrs({1, 2, 3}), &s).IsOK());
      ASSERT_TRUE(gw()->SetControlPointValues(Addrs({1}), Vals({4}), &s, MixerFlags()).IsOK());
      ASSERT_TRUE(gw()->RequestControlPointValues("t", AddressSetRef(newnothrow ListAddressSet(A(3))), MixerFlags(), &s)
                      .IsOK());
      ASSERT_TRUE(gw()->HasPendingData());
      s.SetMixerGateway(nullptr, false);
      EXPECT_TRUE(gw()->HasPendingData());
      tx.Reset();
   }
   EXPECT_TRUE(tx.sent.empty()); // pending values are dropped unsent
}
