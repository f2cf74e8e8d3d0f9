// The hub chained to the network gateway as a connection chains them: replies of the control-point link reach
// the subscribers through the hub, and a value request travels out and back under the subscriber's tag.
#include <gtest/gtest.h>

#include "qorvcommon/gateways/NetworkControlPointValueUpdateGateway.h"
#include "qorvcommon/sets/SetsCommand.h"
#include "qorvcommon/util/PointerTags.h"
#include "support/HubTestSupport.h"
#include "support/RecordingNetworkTransmitter.h"

using namespace hub_test;

namespace
{

// Messages fed to the network gateway pass through its reverse proxy to the hub and on to s.
// Requests made at the hub take the opposite way, through its proxy to the transmitter, where the
// test reads them.
class HubOverNetworkGateway : public ::testing::Test
{
protected:
   void SetUp() override
   {
      // Both links do not count, as inside one complete gateway.
      hub()->SetProxy(Ref<IControlPointValueUpdateGateway>(&network, false));
      // The network gateway is a plain member of the fixture, not a heap object, so a counted
      // reference must not own it.
      network.SetReverseProxy(Ref<IControlPointValueUpdateGateway>(hub(), false));
      s.SetMixerGateway(hub(), true);
      network.BeginNetworkReceiveBatch(nullptr);
      network.ConnectedToNetwork(nullptr);
      network.EndNetworkReceiveBatch(nullptr);
   }
   // The hub's proxy is cleared last, after the shutdown, so that the hub keeps no pointer to the
   // network gateway when the members are destroyed.
   void TearDown() override
   {
      s.SetMixerGateway(nullptr, false);
      hub()->GatewayShutdown();
      hub()->SetProxy(Ref<IControlPointValueUpdateGateway>());
   }

   // Gives each message a receive batch of its own, so updates held until the end of a batch are
   // delivered before this returns.
   void Feed(const MessageRef& msg)
   {
      network.BeginNetworkReceiveBatch(nullptr);
      EXPECT_TRUE(network.MessageReceivedFromNetwork(msg, nullptr).IsOK());
      network.EndNetworkReceiveBatch(nullptr);
   }

   qorvcommon_test::RecordingNetworkTransmitter transmitter;
   NetworkControlPointValueUpdateGateway network{&transmitter, Ref<IControlPointValueUpdateGateway>(), nullptr, 200};
   Ref<BasicControlPointValueUpdateGateway> hub{
       newnothrow BasicControlPointValueUpdateGateway(nullptr, Ref<IControlPointValueUpdateGateway>(), nullptr)};
   std::vector<std::string> journal;
   // Declared after the journal it writes to, and therefore destroyed before it.
   JournalSubscriber s{"s", journal};
};

} // namespace

TEST_F(HubOverNetworkGateway, AnUpdateReachesTheSubscriberOnceWithItsCompletion)
{
   ASSERT_TRUE(hub()->IsConnected());
   EXPECT_EQ(journal, std::vector<std::string>({"s state 1"}));
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1, 2}), &s).IsOK());
   journal.clear();

   const ListAddressSet addresses = Addrs({1, 2});
   const ListValueSet values = Vals({5, 6});
   Feed(MakeSetsCommand(CP_REPLY_VALUES_UPDATED, &addresses, &values));
   // Delivery runs from the newest value back: A2 was stored second and is heard first. One
   // completion covers both values.
   EXPECT_EQ(journal, std::vector<std::string>({"s A2=6", "s A1=5", "s done"}));
}

TEST_F(HubOverNetworkGateway, ARequestGoesOutUnderTheSubscribersTagAndComesBackToItAlone)
{
   JournalSubscriber other("o", journal);
   other.SetMixerGateway(hub(), false);
   // Empties the transmitter so that the single message expected below can be the request alone.
   transmitter.Reset();
   ASSERT_TRUE(
       hub()->RequestControlPointValues("t", AddressSetRef(newnothrow ListAddressSet(A(1))), MixerFlags(), &s).IsOK());
   const std::vector<MessageRef> out = transmitter.Delivered();
   ASSERT_EQ(out.size(), 1u);
   EXPECT_EQ(out[0]()->what, static_cast<uint32>(CP_COMMAND_REQUEST_VALUES));
   String tag;
   ASSERT_TRUE(out[0]()->FindString(CP_FIELD_REQUEST_TAG, tag).IsOK());
   // The hub puts the subscriber's pointer in front of its tag, giving "<pointer>:t" on the wire.
   // The reply has to carry this whole text back; s then hears plain "t", and the other registered
   // subscriber hears nothing.
   EXPECT_EQ(std::string(tag.Cstr()), std::string(PointerToASCII(&s).Cstr()) + ":t");

   const ListAddressSet addresses = Addrs({1});
   const ListValueSet values = Vals({7});
   MessageRef reply = MakeSetsCommand(CP_REPLY_REQUEST_RESULTS, &addresses, &values);
   ASSERT_TRUE(reply()->AddString(CP_FIELD_REQUEST_TAG, tag).IsOK());
   journal.clear();
   Feed(reply);
   Feed(reply); // a second identical answer finds nothing pending
   EXPECT_EQ(journal, std::vector<std::string>({"s result t"}));
   ASSERT_EQ(s.results.size(), 1u);
   EXPECT_EQ(s.results[0].second[0].GetValueInt32(), 7);

   // A request still pending when the link goes ends with empty results.
   ASSERT_TRUE(
       hub()->RequestControlPointValues("u", AddressSetRef(newnothrow ListAddressSet(A(1))), MixerFlags(), &s).IsOK());
   journal.clear();
   network.BeginNetworkReceiveBatch(nullptr);
   network.DisconnectedFromNetwork(nullptr);
   network.EndNetworkReceiveBatch(nullptr);
   // The pending request is ended first, with a null result, and then each subscriber is told of
   // the lost connection. A subscriber can thus close its open requests before it handles the new
   // state.
   EXPECT_EQ(journal, std::vector<std::string>({"s result u null", "s state 0", "o state 0"}));
}
