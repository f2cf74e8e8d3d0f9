// Replies and link events fed to the network control-point gateway through the receiver calls, as the reverse
// proxy sees them, and hostile replies.
#include <functional>

#include "NetworkGatewayFixture.h"
#include "qorvcommon/util/PointerTags.h"

using namespace qorvcommon_test;

namespace
{

// Takes pointers so that a case can pass null for the set its reply is meant to lack. A case can
// then add its own, wrongly typed field under that name.
MessageRef Reply(uint32 what, const IControlPointAddressSet* a, const IControlPointValueSet* v)
{
   return MakeSetsCommand(what, a, v);
}

// For replies that carry both sets. The references may bind to temporaries such as
// LevelAddrs({1}), which live until the whole call expression ends.
MessageRef Reply(uint32 what, const IControlPointAddressSet& a, const IControlPointValueSet& v)
{
   return MakeSetsCommand(what, &a, &v);
}

// Builds the text the recorded pairs are compared with: address, "=", value, ";" for each pair, in
// the order given. With %g, 0.25f becomes "=0.25;" and 8.0f becomes "=8;", so values have to be
// ones that print exactly.
std::string PairText(std::initializer_list<std::pair<int, float>> pairs)
{
   std::string ret;
   for (const auto& [id, f] : pairs)
   {
      // %g prints a float in at most about a dozen characters, so 32 bytes leave room for "=", ";"
      // and the terminator.
      char buf[32];
      snprintf(buf, sizeof(buf), "=%g;", static_cast<double>(f));
      ret += std::string(Addr(id).ToString().Cstr()) + buf;
   }
   return ret;
}

} // namespace

TEST_F(NetworkGatewayTest, UpdateThroughTheReceiverCallsReachesTheReverseProxyOnce)
{
   INetworkReceiver& rx = *gateway();
   rx.ConnectedToNetwork(nullptr);
   EXPECT_TRUE(gateway()->IsConnected());
   rx.BeginNetworkReceiveBatch(nullptr);
   EXPECT_EQ(rx.MessageReceivedFromNetwork(Reply(CP_REPLY_VALUES_UPDATED, LevelAddrs({1, 2}), FloatVals({0.25f, 8.0f})),
                                           nullptr),
             B_NO_ERROR);
   // Has to be checked before the batch ends, since the same call is expected to be false
   // afterwards.
   EXPECT_TRUE(hub.IsInsideReceivedBatch());
   rx.EndNetworkReceiveBatch(nullptr);

   // Comparing the whole call list, not just looking for the update, is what proves that it
   // arrived once and between the begin and end calls.
   EXPECT_EQ(hub.Names(), (std::vector<std::string>{"GatewayConnected", "BeginGatewayMessageReceivedBatch",
                                                    "ControlPointsUpdated", "EndGatewayMessageReceivedBatch"}));
   ASSERT_EQ(hub.updates.size(), 1u);
   EXPECT_EQ(hub.updates[0], PairText({{1, 0.25f}, {2, 8.0f}}));
   EXPECT_FALSE(hub.IsInsideReceivedBatch());
   EXPECT_EQ(gateway()->GetReceivedBatchNestDepth(), 0u);
}

TEST_F(NetworkGatewayTest, RequestResultsAndEventsReachTheReverseProxy)
{
   INetworkReceiver& rx = *gateway();
   // The tag goes out and comes back unchanged; the gateway does not interpret it.
   const String tag = PointerToASCII(&hub) + ":t";
   // 16 characters from PointerToASCII() and two from ":t".
   ASSERT_EQ(tag.Length(), 18u);
   ASSERT_TRUE(gateway()
                   ->RequestControlPointValues(tag, Ref<IControlPointAddressSet>(new ListAddressSet(Addr(3))), Flags(0),
                                               nullptr)
                   .IsOK());
   // FindString() hands back a pointer into the recorded message, so tx must not be reset before
   // the last use of sentTag.
   const char* sentTag = nullptr;
   ASSERT_TRUE(Last().FindString("k", 0, sentTag).IsOK());
   EXPECT_EQ(tag, sentTag);

   MessageRef result = Reply(CP_REPLY_REQUEST_RESULTS, LevelAddrs({3}), FloatVals({-1.5f}));
   ASSERT_TRUE(result()->AddString("k", sentTag).IsOK());
   EXPECT_EQ(rx.MessageReceivedFromNetwork(result, nullptr), B_NO_ERROR);
   ASSERT_EQ(hub.results.size(), 1u);
   EXPECT_EQ(hub.results[0].tag, tag.Cstr());
   EXPECT_EQ(hub.results[0].pairs, PairText({{3, -1.5f}}));

   // Two strings under one field name form one reply, so the hub is expected to record a single
   // event entry holding both names in order, not two entries.
   MessageRef events = GetMessageFromPool(CP_REPLY_EVENTS_OCCURRED);
   ASSERT_TRUE(events()->AddString("evn", "start").IsOK());
   ASSERT_TRUE(events()->AddString("evn", "stop").IsOK());
   EXPECT_EQ(rx.MessageReceivedFromNetwork(events, nullptr), B_NO_ERROR);
   ASSERT_EQ(hub.events.size(), 1u);
   EXPECT_EQ(hub.events[0], (std::vector<std::string>{"start", "stop"}));
   EXPECT_EQ(hub.calls.back().first, events()); // the whole message, as it came
}

// The link state goes down before the reverse proxy hears of it; pending values survive both link events.
TEST_F(NetworkGatewayTest, LinkEventsKeepPendingValues)
{
   // The subscription has to come before the write, because subscribing flushes pending values.
   // The other way round, nothing would be pending when the link events arrive.
   ASSERT_TRUE(gateway()->AddMixerSubscription(LevelAddrs({1}), nullptr).IsOK());
   ASSERT_TRUE(Write({1}, {1.0f}).IsOK());
   gateway()->ConnectedToNetwork(nullptr);
   gateway()->DisconnectedFromNetwork(nullptr);
   EXPECT_FALSE(gateway()->IsConnected());
   EXPECT_FALSE(gateway()->AreSubscriptionsSent());
   EXPECT_EQ(hub.Names(), (std::vector<std::string>{"GatewayConnected", "GatewayDisconnected"}));
   EXPECT_TRUE(gateway()->HasPendingData());
   gateway()->GeneratePendingData();
   // One code from the subscription and one from the poll: neither link event sent anything or
   // flushed the value itself.
   EXPECT_EQ(tx.DeliveredCodes(), (std::vector<std::string>{"qnt1", "qnt4"}));
}

// Replies that are malformed, mistyped, unknown or forged never crash: unknown codes give B_BAD_DATA, the rest are
// ignored, and the reverse proxy hears nothing.
TEST_F(NetworkGatewayTest, HostileRepliesAreRefusedOrIgnored)
{
   // The lambdas below capture these by reference, so they must stay alive until the loop has run.
   const ListAddressSet a = LevelAddrs({1});
   const ListValueSet v = FloatVals({1.0f});
   struct Case
   {
      const char* name;
      // A function rather than a finished message, so each reply is built inside the loop under
      // its own trace name.
      std::function<MessageRef()> make;
      status_t expected;
   };
   // The first three entries are no recognised reply at all and expect B_BAD_DATA. The others have
   // a known reply code but unusable contents, which is dropped with B_NO_ERROR.
   const std::vector<Case> cases = {
       {"null", [] { return MessageRef(); }, B_BAD_DATA},
       {"unknown code", [] { return GetMessageFromPool(0x716E7239); }, B_BAD_DATA},
       {"command echoed back", [&] { return Reply(CP_COMMAND_SET_VALUES, &a, &v); }, B_BAD_DATA},
       {"update without values", [&] { return Reply(CP_REPLY_VALUES_UPDATED, &a, nullptr); }, B_NO_ERROR},
       {"update without addresses", [&] { return Reply(CP_REPLY_VALUES_UPDATED, nullptr, &v); }, B_NO_ERROR},
       {"update with a string for addresses",
        [&]
        {
           MessageRef m = Reply(CP_REPLY_VALUES_UPDATED, nullptr, &v);
           (void)m()->AddString("a", "8018.1");
           return m;
        },
        B_NO_ERROR},
       {"update with an unknown archive",
        [&]
        {
           MessageRef m = Reply(CP_REPLY_VALUES_UPDATED, nullptr, &v);
           MessageRef archive = GetMessageFromPool(0x63736939); // 'csi9'
           (void)archive()->AddData("cpas", B_RAW_TYPE, "\x01\x00\x00\x00", 4);
           (void)m()->AddMessage("a", archive);
           return m;
        },
        B_NO_ERROR},
       {"update with truncated addresses",
        [&]
        {
           MessageRef m = Reply(CP_REPLY_VALUES_UPDATED, nullptr, &v);
           // The count E8 03 00 00 is little-endian, 0xE8 + 3 * 256 = 1000, yet only two bytes
           // follow it, less than one address.
           MessageRef archive = GetMessageFromPool(0x63736931); // 'csi1' claiming 1000 addresses
           (void)archive()->AddData("cpas", B_RAW_TYPE, "\xE8\x03\x00\x00\x18\x80", 6);
           (void)m()->AddMessage("a", archive);
           return m;
        },
        B_NO_ERROR},
       {"results without a tag", [&] { return Reply(CP_REPLY_REQUEST_RESULTS, &a, &v); }, B_NO_ERROR},
       {"results with a numeric tag",
        [&]
        {
           MessageRef m = Reply(CP_REPLY_REQUEST_RESULTS, &a, &v);
           (void)m()->AddInt32("k", 7);
           return m;
        },
        B_NO_ERROR},
       {"results without values",
        [&]
        {
           // The tag is a proper string here, so the missing values are the only reason left for
           // dropping the reply.
           MessageRef m = Reply(CP_REPLY_REQUEST_RESULTS, &a, nullptr);
           (void)m()->AddString("k", "0123456789abcdef:t");
           return m;
        },
        B_NO_ERROR},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(gateway()->MessageReceivedFromNetwork(c.make(), nullptr), c.expected);
   }
   // The hub is not cleared between cases, so this one check covers them all. It must stay ahead
   // of the forged reply, which does reach the hub.
   EXPECT_TRUE(hub.calls.empty());

   // A forged tag is passed on as it came: deciding whether it names a requester is the hub's business.
   MessageRef forged = Reply(CP_REPLY_REQUEST_RESULTS, &a, &v);
   ASSERT_TRUE(forged()->AddString("k", "ffffffffffffffff:x").IsOK());
   EXPECT_EQ(gateway()->MessageReceivedFromNetwork(forged, nullptr), B_NO_ERROR);
   ASSERT_EQ(hub.results.size(), 1u);
   EXPECT_EQ(hub.results[0].tag, "ffffffffffffffff:x");
}

TEST_F(NetworkGatewayTest, RepliesWithoutAReverseProxyAreDropped)
{
   gateway()->SetReverseProxy(Ref<IControlPointValueUpdateGateway>());
   gateway()->BeginNetworkReceiveBatch(nullptr);
   EXPECT_EQ(gateway()->MessageReceivedFromNetwork(Reply(CP_REPLY_VALUES_UPDATED, LevelAddrs({1}), FloatVals({1.0f})),
                                                   nullptr),
             B_NO_ERROR);
   gateway()->EndNetworkReceiveBatch(nullptr);
   gateway()->ConnectedToNetwork(nullptr);
   // The gateway keeps the link state itself, so it changes even with nobody to tell.
   EXPECT_TRUE(gateway()->IsConnected());
   EXPECT_TRUE(hub.calls.empty());
}

// The flags are cleared before the reverse proxy hears of a disconnect, so a removal it sends while handling it
// goes nowhere, and it already reads the link as down.
TEST(NetworkGatewayLinkOrder, DisconnectClearsStateBeforeTellingTheReverseProxy)
{
   struct Hub : RecordingReverseProxy
   {
      NetworkControlPointValueUpdateGateway* gateway = nullptr;
      status_t removeResult;
      // Starts as true so that the test also fails if the callback never runs.
      bool sawConnected = true;
      void GatewayDisconnected() override
      {
         sawConnected = gateway->IsConnected();
         removeResult = gateway->RemoveAllMixerSubscriptions(nullptr);
         RecordingReverseProxy::GatewayDisconnected();
      }
   };
   RecordingNetworkTransmitter tx;
   Hub hub;
   NetworkControlPointValueUpdateGateway g(&tx, Ref<IControlPointValueUpdateGateway>(), nullptr, 200);
   // The false keeps the Ref from managing the lifetime of hub, which lives on the stack and must
   // not be deleted through it.
   g.SetReverseProxy(Ref<IControlPointValueUpdateGateway>(&hub, false));
   hub.gateway = &g;
   g.ConnectedToNetwork(nullptr);
   ASSERT_TRUE(g.AddMixerSubscription(LevelAddrs({1}), nullptr).IsOK());
   g.DisconnectedFromNetwork(nullptr);
   EXPECT_FALSE(hub.sawConnected);
   EXPECT_EQ(hub.removeResult, B_NO_ERROR);
   // The removal reported success but sent nothing: "qnt3" would appear here if the
   // subscriptions-sent flag were still set during the callback.
   EXPECT_EQ(tx.DeliveredCodes(), std::vector<std::string>{"qnt1"});
   g.SetReverseProxy(Ref<IControlPointValueUpdateGateway>());
}
