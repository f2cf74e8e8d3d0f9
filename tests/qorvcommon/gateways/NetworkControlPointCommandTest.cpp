// The commands the network control-point gateway sends: what-codes, fields and their order, undo keys, the flat
// form of a flush, subscription chunking and the subscriptions-sent rule, batches, and missing transmitters.
#include <functional>

#include "NetworkGatewayFixture.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "support/LogCapture.h"
#include "support/PlainSubscriber.h"

using namespace qorvcommon_test;
using corvid_test::Describe;

namespace
{

struct CommandCase
{
   const char* name;
   std::function<void(NetworkControlPointValueUpdateGateway&)> setup; // runs before the batch that names "x"
   std::function<status_t(NetworkControlPointValueUpdateGateway&)> call;
   const char* code;
   const char* fields;    // Describe() of the message sent
   const char* text = ""; // the "k" or "evn" string, when the command has one
};

const Ref<IControlPointAddressSet> SOURCES(new ListAddressSet(Addr(1), Addr(2)));
const Ref<IControlPointAddressSet> DESTINATIONS(new ListAddressSet(Addr(7)));

void Subscribe(NetworkControlPointValueUpdateGateway& g)
{
   ASSERT_TRUE(g.AddMixerSubscription(LevelAddrs({1}), nullptr).IsOK());
}

std::vector<CommandCase> CommandCases()
{
   const auto none = [](NetworkControlPointValueUpdateGateway&) {};
   const ListValueSet values = FloatVals({1.0f, 2.0f});
   return {
       {"subscribe", none,
        [](auto& g) {
           return g.AddMixerSubscription(LevelAddrs({1, 2}), nullptr);
        },
        "qnt1", "a:MSGG:1,uk:CSTR:1"},
       {"unsubscribe", Subscribe, [](auto& g) { return g.RemoveMixerSubscription(LevelAddrs({1}), nullptr); }, "qnt2",
        "a:MSGG:1,uk:CSTR:1"},
       {"unsubscribe all", Subscribe, [](auto& g) { return g.RemoveAllMixerSubscriptions(nullptr); }, "qnt3",
        "uk:CSTR:1"},
       {"send now", none,
        [values](auto& g) {
           return g.SetControlPointValues(LevelAddrs({1, 2}), values, nullptr, Flags(0x8001));
        },
        "qnt4", "a:MSGG:1,v:MSGG:1,flags:LONG:1,uk:CSTR:1"},
       {"request", none,
        [](auto& g) { return g.RequestControlPointValues("abcdefghijklmnop:t", SOURCES, Flags(3), nullptr); }, "qnt7",
        "a:MSGG:1,flags:LONG:1,k:CSTR:1", "abcdefghijklmnop:t"},
       {"request without addresses", none,
        [](auto& g) { return g.RequestControlPointValues("r", Ref<IControlPointAddressSet>(), Flags(0), nullptr); },
        "qnt7", "k:CSTR:1", "r"},
       {"cancel", none, [](auto& g) { return g.CancelControlPointValuesRequest("r2", nullptr); }, "qnt;", "k:CSTR:1",
        "r2"},
       {"copy", none, [](auto& g) { return g.CopyControlPointValues(SOURCES, DESTINATIONS); }, "qntA",
        "a:MSGG:2,uk:CSTR:1"},
       {"add with limits", none,
        [values](auto& g) {
           return g.AddControlPointValues(LevelAddrs({1, 2}), values, &values, &values, nullptr);
        },
        "qntD", "a:MSGG:1,v:MSGG:1,minv:MSGG:1,maxv:MSGG:1,uk:CSTR:1"},
       {"add", none,
        [values](auto& g) { return g.AddControlPointValues(LevelAddrs({1}), values, nullptr, nullptr, nullptr); },
        "qntD", "a:MSGG:1,v:MSGG:1,uk:CSTR:1"},
       {"trigger", none, [](auto& g) { return g.SendTriggerEvent("go"); }, "qntH", "evn:CSTR:1", "go"},
       {"event subscribe", none, [](auto& g) { return g.AddEventSubscription("ev*", nullptr); }, "qntL", "evn:CSTR:1",
        "ev*"},
       {"event unsubscribe", none, [](auto& g) { return g.RemoveEventSubscription("ev1", nullptr); }, "qntM",
        "evn:CSTR:1", "ev1"},
       {"event unsubscribe all", none, [](auto& g) { return g.RemoveAllEventSubscriptions(nullptr); }, "qntN", ""},
   };
}

} // namespace

// Each command inside a batch named "x", with a transmitter that returns the batch name as the undo key: exactly
// the commands that ask for a key carry "uk" = "x", after their other fields.
TEST_F(NetworkGatewayTest, EveryCommandSendsItsCodeAndFieldsInOrder)
{
   tx.undoKeyIsBatchName = true;
   for (const CommandCase& c : CommandCases())
   {
      SCOPED_TRACE(c.name);
      tx.Reset();
      c.setup(*gateway());
      tx.Reset();
      gateway()->BeginGatewayOperationBatch("x");
      ASSERT_TRUE(c.call(*gateway()).IsOK());
      gateway()->EndGatewayOperationBatch(nullptr);
      ASSERT_EQ(tx.sent.size(), 1u);
      EXPECT_EQ(tx.sent[0].cookie, &cookie);
      EXPECT_EQ(CodeText(Last().what), c.code);
      EXPECT_EQ(Describe(Last()), c.fields);
      const char* s = nullptr;
      if (Last().FindString("uk", 0, s).IsOK())
      {
         EXPECT_STREQ(s, "x");
      }
      if (*c.text)
      {
         ASSERT_TRUE((Last().FindString("k", 0, s).IsOK()) || (Last().FindString("evn", 0, s).IsOK()));
         EXPECT_STREQ(s, c.text);
      }
   }
}

TEST_F(NetworkGatewayTest, CommandContentsAndUndoKeyArguments)
{
   ASSERT_TRUE(gateway()->RequestControlPointValues("t", SOURCES, Flags(0x0003), nullptr).IsOK());
   EXPECT_EQ(SentFlags(Last()), 3u);
   ConstAddressSetRef requested = GetAddressSet(Last());
   ASSERT_TRUE(requested());
   EXPECT_EQ(requested()->GetSize(), 2u);
   EXPECT_TRUE(tx.undoKeyRequests.empty()); // requests never ask for a key

   ASSERT_TRUE(gateway()->CopyControlPointValues(SOURCES, DESTINATIONS).IsOK());
   ConstAddressSetRef src = GetAddressSet(Last(), 0), dst = GetAddressSet(Last(), 1);
   ASSERT_TRUE((src()) && (dst()));
   EXPECT_EQ(src()->GetFirstAddress(), Addr(1));
   EXPECT_EQ(src()->GetSize(), 2u);
   EXPECT_EQ(dst()->GetFirstAddress(), Addr(7));
   ASSERT_EQ(tx.undoKeyRequests.size(), 1u);
   EXPECT_EQ(tx.undoKeyRequests[0].whatCode, CP_COMMAND_COPY_VALUES);
   EXPECT_EQ(tx.undoKeyRequests[0].addresses, SOURCES());
   EXPECT_EQ(tx.undoKeyRequests[0].otherAddresses, DESTINATIONS());

   EXPECT_EQ(gateway()->CopyControlPointValues(SOURCES, Ref<IControlPointAddressSet>()), B_BAD_ARGUMENT);
   EXPECT_EQ(gateway()->CopyControlPointValues(Ref<IControlPointAddressSet>(), DESTINATIONS), B_BAD_ARGUMENT);
   EXPECT_EQ(tx.sent.size(), 2u);
}

// The flush's flat form, byte for byte: a 'csi3' archive of the count and the addresses in table order, and a
// 'cvi1' archive whose data starts with eight 0xFF bytes.
TEST_F(NetworkGatewayTest, FlushFlatBytes)
{
   using corvid_test::Bytes;
   using corvid_test::FlatBuilder;
   ASSERT_TRUE(Write({1, 2}, {0.5f, -2.0f}, 0x0004).IsOK());
   gateway()->GeneratePendingData();
   ASSERT_EQ(tx.sent.size(), 1u);

   const Bytes addressList = corvid_test::Hex("02000000"
                                              "1880 0100 0000 0000 0000 0000 0000 0000"
                                              "1880 0200 0000 0000 0000 0000 0000 0000");
   const Bytes csi3 =
       FlatBuilder()
           .Header(0x63736933, 1)
           .Record("cpas", B_RAW_TYPE, FlatBuilder().Word(1).Word(addressList.size()).Raw(addressList).Get())
           .Get();
   Bytes valueList = corvid_test::Hex("FFFFFFFF FFFFFFFF 02000000");
   for (float f : {0.5f, -2.0f})
   {
      const ControlPointValue v = Val(f);
      Bytes b(v.FlattenedSize());
      v.Flatten(b.data());
      valueList.insert(valueList.end(), b.begin(), b.end());
   }
   const Bytes cvi1 = FlatBuilder()
                          .Header(0x63766931, 1)
                          .Record("cpvs", B_RAW_TYPE, FlatBuilder().Word(1).Word(valueList.size()).Raw(valueList).Get())
                          .Get();
   const Bytes expected = FlatBuilder()
                              .Header(CP_COMMAND_SET_VALUES, 3)
                              .Record("a", B_MESSAGE_TYPE, FlatBuilder().Word(csi3.size()).Raw(csi3).Get())
                              .Record("v", B_MESSAGE_TYPE, FlatBuilder().Word(cvi1.size()).Raw(cvi1).Get())
                              .Record("flags", B_INT32_TYPE, FlatBuilder().Word(4).Get())
                              .Get();
   EXPECT_EQ(tx.sent[0].flat, expected);
}

TEST_F(NetworkGatewayTest, WritesCoalescePerAddressWithOredFlags)
{
   ASSERT_TRUE(Write({1}, {1.0f}, 0x0001).IsOK());
   ASSERT_TRUE(Write({2}, {2.0f}, 0x0002).IsOK());
   ASSERT_TRUE(Write({1, 3}, {3.0f, 4.0f}, 0x0004).IsOK());
   EXPECT_TRUE(tx.sent.empty());
   ASSERT_EQ(tx.NumPendingCalls(), 1);
   EXPECT_EQ(tx.pendingCookies[0], &cookie);
   EXPECT_TRUE(gateway()->HasPendingData());

   gateway()->GeneratePendingData();
   ASSERT_EQ(tx.DeliveredCodes(), std::vector<std::string>{"qnt4"});
   EXPECT_EQ(SentPairs(Last()), Addr(1).ToString().Cstr() + std::string("=3;") + Addr(2).ToString().Cstr() + "=2;" +
                                    Addr(3).ToString().Cstr() + "=4;");
   EXPECT_EQ(SentFlags(Last()), 7u);
   EXPECT_FALSE(gateway()->HasPendingData());
   EXPECT_EQ(tx.NumPendingCalls(), 1); // nothing left, nothing asked

   // The next fill asks again; flag-less writes send no "flags".
   ASSERT_TRUE(Write({4}, {5.0f}).IsOK());
   ASSERT_TRUE(Write({5}, {6.0f}).IsOK());
   EXPECT_EQ(tx.NumPendingCalls(), 2);
   gateway()->GeneratePendingData();
   EXPECT_EQ(Describe(Last()), "a:MSGG:1,v:MSGG:1");
}

TEST_F(NetworkGatewayTest, EmptyWrites)
{
   EXPECT_TRUE(Write({}, {}, 0x0001).IsOK());
   EXPECT_TRUE(tx.sent.empty());
   EXPECT_EQ(tx.NumPendingCalls(), 0);
   EXPECT_EQ(gateway()->GetPendingFlags().GetWord(0), 0u);

   // A send-now write of nothing still goes.
   ASSERT_TRUE(Write({}, {}, 0x8000).IsOK());
   ASSERT_EQ(tx.DeliveredCodes(), std::vector<std::string>{"qnt4"});
}

// A send-now write goes out at once, and the older pending values for its addresses are dropped so that they
// cannot follow it and overwrite it; the other pending values go out at the next poll.
TEST_F(NetworkGatewayTest, SendNowDropsOlderPendingValuesOfItsAddresses)
{
   ASSERT_TRUE(Write({1, 2}, {1.0f, 2.0f}, 0x0001).IsOK());
   ASSERT_TRUE(Write({1}, {5.0f}, 0x8000).IsOK());
   ASSERT_EQ(tx.sent.size(), 1u);
   EXPECT_EQ(SentPairs(Last()), Addr(1).ToString().Cstr() + std::string("=5;"));
   EXPECT_EQ(SentFlags(Last()), 0x8000u);

   gateway()->GeneratePendingData();
   ASSERT_EQ(tx.sent.size(), 2u);
   EXPECT_EQ(SentPairs(Last()), Addr(2).ToString().Cstr() + std::string("=2;"));
   EXPECT_EQ(SentFlags(Last()), 1u);

   // Every pending address overwritten: nothing is left, not even the flags.
   ASSERT_TRUE(Write({3}, {3.0f}, 0x0002).IsOK());
   ASSERT_TRUE(Write({3, 4}, {6.0f, 7.0f}, 0x8000).IsOK());
   EXPECT_FALSE(gateway()->HasPendingData());
   EXPECT_EQ(gateway()->GetPendingFlags().GetWord(0), 0u);
   gateway()->GeneratePendingData();
   EXPECT_EQ(tx.sent.size(), 3u);
}

// A send-now write over addresses too many to walk cannot drop them one by one: the older values go out first.
TEST_F(NetworkGatewayTest, SendNowOverAnUnwalkableSetFlushesFirst)
{
   const BlockAddressSet huge(ControlPointAddress(0x8018, 0, 0), ControlPointAddress(0x8018, 0x7FFF, 0x7FFF));
   ASSERT_GT(huge.GetSize(), MAX_ITERABLE_ADDRESS_SET_SIZE);
   ASSERT_TRUE(Write({1}, {1.0f}).IsOK());
   ASSERT_TRUE(gateway()->SetControlPointValues(huge, FloatVals({9.0f}), nullptr, Flags(0x8000)).IsOK());
   ASSERT_EQ(tx.sent.size(), 2u);
   EXPECT_EQ(SentPairs(*tx.sent[0].msg()), Addr(1).ToString().Cstr() + std::string("=1;"));
   ConstAddressSetRef sent = GetAddressSet(*tx.sent[1].msg());
   ASSERT_TRUE(sent());
   EXPECT_EQ(sent()->GetSize(), huge.GetSize());
   EXPECT_FALSE(gateway()->HasPendingData());
}

TEST_F(NetworkGatewayTest, FlushFirstSendsPendingValuesBeforeTheWrite)
{
   ASSERT_TRUE(Write({1}, {1.0f}).IsOK());
   ASSERT_TRUE(Write({2}, {2.0f}, 0x0800).IsOK());
   ASSERT_EQ(tx.sent.size(), 2u);
   EXPECT_EQ(SentPairs(*tx.sent[0].msg()), Addr(1).ToString().Cstr() + std::string("=1;"));
   EXPECT_EQ(SentPairs(*tx.sent[1].msg()), Addr(2).ToString().Cstr() + std::string("=2;"));
   EXPECT_EQ(SentFlags(*tx.sent[1].msg()), 0x0800u);
   EXPECT_FALSE(gateway()->HasPendingData());
}

// Which commands flush the pending values before they go, and which go ahead of them.
TEST_F(NetworkGatewayTest, FlushPointsOfTheCommands)
{
   const ListValueSet one = FloatVals({1.0f});
   struct Case
   {
      const char* name;
      std::function<status_t(NetworkControlPointValueUpdateGateway&)> call;
      bool flushes;
   };
   const std::vector<Case> cases = {
       {"message", [](auto& g) { return g.SendMessageToGateway(GetMessageFromPool(1234), nullptr); }, true},
       {"subscribe", [](auto& g) { return g.AddMixerSubscription(LevelAddrs({9}), nullptr); }, true},
       {"add", [&one](auto& g) { return g.AddControlPointValues(LevelAddrs({9}), one, nullptr, nullptr, nullptr); },
        true},
       {"copy", [](auto& g) { return g.CopyControlPointValues(SOURCES, DESTINATIONS); }, true},
       {"request", [](auto& g) { return g.RequestControlPointValues("r", SOURCES, Flags(0), nullptr); }, false},
       {"cancel", [](auto& g) { return g.CancelControlPointValuesRequest("r", nullptr); }, false},
       {"trigger", [](auto& g) { return g.SendTriggerEvent("e"); }, false},
       {"event", [](auto& g) { return g.AddEventSubscription("e", nullptr); }, false},
   };
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.name);
      tx.Reset();
      ASSERT_TRUE(Write({1}, {1.0f}).IsOK());
      ASSERT_TRUE(c.call(*gateway()).IsOK());
      if (c.flushes)
      {
         ASSERT_EQ(tx.sent.size(), 2u);
         EXPECT_EQ(tx.sent[0].msg()->what, CP_COMMAND_SET_VALUES);
         EXPECT_FALSE(gateway()->HasPendingData());
      }
      else
      {
         EXPECT_EQ(tx.sent.size(), 1u);
         EXPECT_TRUE(gateway()->HasPendingData());
         gateway()->FlushPendingOutputs();
      }
   }
}

// While the output queue is busy the values wait, and the gateway asks to be polled again.
TEST_F(NetworkGatewayTest, BusyOutputQueueKeepsValuesAndAsksAgain)
{
   ASSERT_TRUE(Write({1}, {1.0f}).IsOK());
   tx.outputQueueEmpty = false;
   gateway()->GeneratePendingData();
   EXPECT_TRUE(tx.sent.empty());
   EXPECT_EQ(tx.outputQueueQueries, 1);
   EXPECT_EQ(tx.NumPendingCalls(), 2);
   EXPECT_TRUE(gateway()->HasPendingData());

   tx.outputQueueEmpty = true;
   gateway()->GeneratePendingData();
   EXPECT_EQ(tx.DeliveredCodes(), std::vector<std::string>{"qnt4"});
   EXPECT_EQ(tx.NumPendingCalls(), 2);
}

// A flush whose send fails keeps the values and their flags and logs it; the poll is not repeated at once (that
// would spin while the link refuses everything), but the next write or connect asks again, and the next
// successful flush carries the kept values with what was written since.
TEST_F(NetworkGatewayTest, FailedFlushKeepsValuesForTheNextOne)
{
   LogCapture log;
   ASSERT_TRUE(Write({1}, {1.0f}, 0x0001).IsOK());
   tx.failNextSends = 1;
   gateway()->GeneratePendingData();
   ASSERT_EQ(tx.sent.size(), 1u);
   EXPECT_EQ(tx.sent[0].result, B_IO_ERROR);
   EXPECT_TRUE(gateway()->HasPendingData());
   EXPECT_EQ(gateway()->GetPendingFlags().GetWord(0), 1u);
   EXPECT_EQ(tx.NumPendingCalls(), 1);
   EXPECT_TRUE(log.Contains("Could not send 1 pending values"));

   ASSERT_TRUE(Write({2}, {2.0f}, 0x0002).IsOK());
   ASSERT_TRUE(Write({3}, {3.0f}).IsOK());
   EXPECT_EQ(tx.NumPendingCalls(), 2);
   gateway()->GeneratePendingData();
   ASSERT_EQ(tx.Delivered().size(), 1u);
   EXPECT_EQ(SentPairs(Last()), Addr(1).ToString().Cstr() + std::string("=1;") + Addr(2).ToString().Cstr() + "=2;" +
                                    Addr(3).ToString().Cstr() + "=3;");
   EXPECT_EQ(SentFlags(Last()), 3u);
   EXPECT_FALSE(gateway()->HasPendingData());

   // Refused again, then the link comes back: the connect asks for the poll that sends them.
   ASSERT_TRUE(Write({4}, {4.0f}).IsOK());
   tx.failNextSends = 1;
   gateway()->GeneratePendingData();
   EXPECT_EQ(tx.NumPendingCalls(), 3);
   gateway()->ConnectedToNetwork(nullptr);
   EXPECT_EQ(tx.NumPendingCalls(), 4);
   gateway()->ConnectedToNetwork(nullptr); // a poll is already asked for
   EXPECT_EQ(tx.NumPendingCalls(), 4);
   gateway()->GeneratePendingData();
   EXPECT_EQ(SentPairs(Last()), Addr(4).ToString().Cstr() + std::string("=4;"));
}

TEST_F(NetworkGatewayTest, SubscriptionsAreChunkedByTheLimit)
{
   for (int n : {200, 201, 450})
   {
      SCOPED_TRACE(n);
      tx.Reset();
      ListAddressSet set;
      for (int i = 0; i < n; i++) (void)set.GetAddresses().AddTail(Addr(i + 1));
      ASSERT_TRUE(gateway()->AddMixerSubscription(set, nullptr).IsOK());
      ASSERT_EQ(tx.sent.size(), static_cast<size_t>((n + CHUNK - 1) / CHUNK));
      std::vector<ControlPointAddress> covered;
      for (const auto& s : tx.sent)
      {
         EXPECT_EQ(s.msg()->what, CP_COMMAND_SUBSCRIBE);
         ConstAddressSetRef piece = GetAddressSet(*s.msg());
         ASSERT_TRUE(piece());
         EXPECT_LE(piece()->GetSize(), CHUNK);
         ControlPointAddressSetIterator it;
         ASSERT_TRUE(piece()->GetIterator(it).IsOK());
         while (const ControlPointAddress* a = it.GetNextAddress()) covered.push_back(*a);
      }
      ASSERT_EQ(covered.size(), static_cast<size_t>(n));
      for (int i = 0; i < n; i++) EXPECT_EQ(covered[i], Addr(i + 1));
   }
}

TEST_F(NetworkGatewayTest, ChunkFailures)
{
   ListAddressSet set;
   for (int i = 0; i < 3; i++) (void)set.GetAddresses().AddTail(Addr(i + 1));
   NetworkControlPointValueUpdateGateway zero(&tx, Ref<IControlPointValueUpdateGateway>(), nullptr, 0);
   EXPECT_EQ(zero.AddMixerSubscription(set, nullptr), B_BAD_ARGUMENT);
   EXPECT_TRUE(tx.sent.empty());
   EXPECT_FALSE(zero.AreSubscriptionsSent());

   // The first failed piece ends the operation; the pieces before it stay sent, the rest are not sent, and the
   // subscriptions-sent flag stays as it was.
   NetworkControlPointValueUpdateGateway one(&tx, Ref<IControlPointValueUpdateGateway>(), nullptr, 1);
   tx.answer = [](const MessageRef&, size_t index) { return (index == 1) ? B_IO_ERROR : B_NO_ERROR; };
   EXPECT_EQ(one.AddMixerSubscription(set, nullptr), B_IO_ERROR);
   EXPECT_EQ(tx.sent.size(), 2u);
   EXPECT_FALSE(one.AreSubscriptionsSent());
}

// No removal goes out on a link where nothing was subscribed, before the first subscription, after removing all,
// or after a connect or disconnect.
TEST_F(NetworkGatewayTest, RemovalsOnlyAfterSubscriptionsWereSent)
{
   EXPECT_TRUE(gateway()->RemoveMixerSubscription(LevelAddrs({1}), nullptr).IsOK());
   EXPECT_TRUE(gateway()->RemoveAllMixerSubscriptions(nullptr).IsOK());
   EXPECT_TRUE(tx.sent.empty());

   ASSERT_TRUE(gateway()->AddMixerSubscription(LevelAddrs({}), nullptr).IsOK()); // sends nothing, counts as sent
   EXPECT_TRUE(tx.sent.empty());
   EXPECT_TRUE(gateway()->AreSubscriptionsSent());
   ASSERT_TRUE(gateway()->RemoveAllMixerSubscriptions(nullptr).IsOK());
   EXPECT_EQ(tx.DeliveredCodes(), std::vector<std::string>{"qnt3"});
   ASSERT_TRUE(gateway()->RemoveMixerSubscription(LevelAddrs({1}), nullptr).IsOK());
   EXPECT_EQ(tx.sent.size(), 1u);

   for (bool connect : {true, false})
   {
      ASSERT_TRUE(gateway()->AddMixerSubscription(LevelAddrs({1}), nullptr).IsOK());
      if (connect)
         gateway()->ConnectedToNetwork(nullptr);
      else
         gateway()->DisconnectedFromNetwork(nullptr);
      EXPECT_FALSE(gateway()->AreSubscriptionsSent());
      const size_t before = tx.sent.size();
      ASSERT_TRUE(gateway()->RemoveMixerSubscription(LevelAddrs({1}), nullptr).IsOK());
      EXPECT_EQ(tx.sent.size(), before);
   }

   // A failed removal of all keeps the flag, so that it can be tried again.
   ASSERT_TRUE(gateway()->AddMixerSubscription(LevelAddrs({1}), nullptr).IsOK());
   tx.failNextSends = 1;
   EXPECT_EQ(gateway()->RemoveAllMixerSubscriptions(nullptr), B_IO_ERROR);
   EXPECT_TRUE(gateway()->AreSubscriptionsSent());
}

TEST_F(NetworkGatewayTest, RemoveAllForASubscriberIsRefused)
{
   LogCapture log;
   PlainSubscriber sub;
   ASSERT_TRUE(gateway()->AddMixerSubscription(LevelAddrs({1}), nullptr).IsOK());
   tx.Reset();
   EXPECT_EQ(gateway()->RemoveAllMixerSubscriptions(&sub), B_BAD_ARGUMENT);
   EXPECT_EQ(gateway()->RemoveAllEventSubscriptions(&sub), B_BAD_ARGUMENT);
   EXPECT_TRUE(tx.sent.empty());
   ASSERT_EQ(log.events.size(), 2u);
   EXPECT_EQ(log.events[0].level, LOG_LEVEL_ERRORS);
   EXPECT_NE(
       log.events[0].text.find(
           "NetworkControlPointValueUpdateGateway:  Can not RemoveAllMixerSubscriptions() for a specific subscriber!"),
       std::string::npos);
   EXPECT_NE(log.events[1].text.find("Can not RemoveAllEventSubscriptions() for a specific subscriber!"),
             std::string::npos);
}

// Begin and End reach the transmitter at every level; pending values keep the name of the batch they came from
// until they are flushed, and the name goes with the first command that asks for an undo key.
TEST_F(NetworkGatewayTest, BatchNamesAndUndoKeys)
{
   tx.undoKeyIsBatchName = true;
   gateway()->BeginGatewayOperationBatch("outer");
   gateway()->BeginGatewayOperationBatch("inner");
   EXPECT_EQ(gateway()->GetBatchName(), "outer");
   ASSERT_TRUE(Write({1}, {1.0f}).IsOK());
   gateway()->EndGatewayOperationBatch("inner-end");
   EXPECT_EQ(gateway()->GetBatchName(), "outer");
   gateway()->EndGatewayOperationBatch("outer-end");
   EXPECT_EQ(tx.beginCookies, (std::vector<void*>{&cookie, &cookie}));
   EXPECT_EQ(tx.endCookies, (std::vector<void*>{&cookie, &cookie}));
   EXPECT_EQ(gateway()->GetBatchName(), "outer-end");

   gateway()->BeginGatewayOperationBatch("later"); // values pending: the name stays
   gateway()->EndGatewayOperationBatch(nullptr);
   gateway()->GeneratePendingData();
   const char* uk = nullptr;
   ASSERT_TRUE(Last().FindString("uk", 0, uk).IsOK());
   EXPECT_STREQ(uk, "outer-end");

   ASSERT_TRUE(gateway()->CopyControlPointValues(SOURCES, DESTINATIONS).IsOK());
   EXPECT_TRUE(Last().FindString("uk", 0, uk).IsError());

   // Values kept by a refused flush keep their batch's name for the flush that sends them.
   gateway()->BeginGatewayOperationBatch("kept");
   ASSERT_TRUE(Write({2}, {2.0f}).IsOK());
   gateway()->EndGatewayOperationBatch(nullptr);
   tx.failNextSends = 1;
   gateway()->GeneratePendingData();
   gateway()->GeneratePendingData();
   ASSERT_TRUE(Last().FindString("uk", 0, uk).IsOK());
   EXPECT_STREQ(uk, "kept");
}

TEST(NetworkGatewayWithoutTransmitter, CommandsFailWithBadObject)
{
   NetworkControlPointValueUpdateGateway g(nullptr, 200);
   EXPECT_EQ(g.SetControlPointValues(LevelAddrs({1}), FloatVals({1.0f}), nullptr, MixerFlags()), B_BAD_OBJECT);
   EXPECT_FALSE(g.HasPendingData());
   EXPECT_EQ(g.AddMixerSubscription(LevelAddrs({1}), nullptr), B_BAD_OBJECT);
   EXPECT_EQ(g.SendTriggerEvent("e"), B_BAD_OBJECT);
   EXPECT_EQ(g.RemoveAllEventSubscriptions(nullptr), B_BAD_OBJECT);
   EXPECT_EQ(g.SendMessageToGateway(GetMessageFromPool(1), nullptr), B_BAD_OBJECT);
   g.GeneratePendingData();
   EXPECT_FALSE(g.IsRegisteredSubscriber(nullptr));
   EXPECT_EQ(g.GetSystemTime(), 0);
}

TEST(NetworkGatewayLifetime, DestroyingDropsPendingValuesUnsent)
{
   RecordingNetworkTransmitter tx;
   {
      NetworkControlPointValueUpdateGateway g(&tx, Ref<IControlPointValueUpdateGateway>(), nullptr, 200);
      ASSERT_TRUE(g.SetControlPointValues(LevelAddrs({1}), FloatVals({1.0f}), nullptr, MixerFlags()).IsOK());
   }
   EXPECT_TRUE(tx.sent.empty());
   EXPECT_EQ(tx.NumPendingCalls(), 1);
}
