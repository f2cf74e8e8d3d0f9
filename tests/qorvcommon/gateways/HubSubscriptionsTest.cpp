// The hub's counted subscriptions: one upstream add per address however many subscribers share it, removals only
// with the last subscriber, merging inside operation batches, removals before adds, consolidation, and the
// subscriber registry.
#include <algorithm>

#include <gtest/gtest.h>

#include "support/HubTestSupport.h"
#include "support/LogCapture.h"

using namespace hub_test;

using HubSubscriptions = HubFixture;

// The hub counts holders per address. The first holder causes the upstream add, the last one to
// leave causes the upstream removal, and the steps between change only the count.
TEST_F(HubSubscriptions, SharedAddressGoesUpOnceAndComesOffWithItsLastSubscriber)
{
   JournalSubscriber s1("s1", journal), s2("s2", journal);
   s1.SetMixerGateway(hub(), false);
   s2.SetMixerGateway(hub(), false);

   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &s1).IsOK());
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &s2).IsOK());
   ASSERT_EQ(up()->Named("AddMixerSubscription").size(), 1u);
   EXPECT_EQ(Indices(up()->Named("AddMixerSubscription")[0].addresses), std::vector<int>({1}));
   // The upstream subscription is the hub's own, shared by its subscribers, so no single
   // subscriber is named in it.
   EXPECT_EQ(up()->Named("AddMixerSubscription")[0].subscriber, nullptr);

   ASSERT_TRUE(hub()->RemoveMixerSubscription(Addrs({1}), &s1).IsOK());
   EXPECT_TRUE(up()->Named("RemoveMixerSubscription").empty());
   // A non-null result means the record still exists, here because s2 holds the address; after the
   // last removal the same call returns null.
   EXPECT_NE(hub()->GetSubscribedLocalValue(A(1)), nullptr);

   ASSERT_TRUE(hub()->RemoveMixerSubscription(Addrs({1}), &s2).IsOK());
   ASSERT_EQ(up()->Named("RemoveMixerSubscription").size(), 1u);
   EXPECT_EQ(Indices(up()->Named("RemoveMixerSubscription")[0].addresses), std::vector<int>({1}));
   EXPECT_EQ(hub()->GetSubscribedLocalValue(A(1)), nullptr);
}

// Adds are counted for each subscriber too, not merged into a yes or no: two adds and one removal
// leave one hold.
TEST_F(HubSubscriptions, AnAddressHeldTwiceByOneSubscriberNeedsTwoRemovals)
{
   JournalSubscriber s1("s1", journal);
   s1.SetMixerGateway(hub(), false);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &s1).IsOK());
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &s1).IsOK());
   ASSERT_TRUE(hub()->RemoveMixerSubscription(Addrs({1}), &s1).IsOK());
   EXPECT_EQ(hub()->GetNumCallbackRecords(), 1u);
   // The address that was not held neither fails the call nor appears in the upstream removal,
   // which names 1 alone.
   ASSERT_TRUE(hub()->RemoveMixerSubscription(Addrs({1, 5}), &s1).IsOK()); // 5 was never held: skipped
   EXPECT_EQ(hub()->GetNumCallbackRecords(), 0u);
   ASSERT_EQ(up()->Named("RemoveMixerSubscription").size(), 1u);
   EXPECT_EQ(Indices(up()->Named("RemoveMixerSubscription")[0].addresses), std::vector<int>({1}));
}

// Changes made inside an operation batch are settled when it ends. Here the address has no holder
// before and none after, so neither an add nor a removal goes up.
TEST_F(HubSubscriptions, SubscribeAndUnsubscribeInsideOneBatchSendsNothingAndResetsTheRecord)
{
   JournalSubscriber s1("s1", journal);
   s1.SetMixerGateway(hub(), false);
   hub()->BeginGatewayOperationBatch("b");
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &s1).IsOK());
   // The reference keeps the record alive after the hub lets go of it, so its reset state can be
   // read below.
   CallbackRecordRef record(hub()->GetCallbackRecord(A(1)));
   ASSERT_NE(record(), nullptr);
   hub()->ControlPointsUpdated(Addrs({1}), Vals({4})); // delivered at once: no received batch is open
   ASSERT_TRUE(hub()->RemoveMixerSubscription(Addrs({1}), &s1).IsOK());
   EXPECT_EQ(record()->GetValue().GetValueInt32(), 4); // waits, with its value, until the batch ends
   hub()->EndGatewayOperationBatch("b");

   EXPECT_TRUE(up()->SubscriptionNames().empty());
   EXPECT_EQ(record()->GetValue().GetValueType(), VALUE_TYPE_UNSET);
   EXPECT_FALSE(record()->HasMixerSubscribers());
}

// Dropping the record at the removal would lose the value 8 and force a new upstream round trip.
// Because the decision waits for the end of the batch, the second subscription finds the old
// record.
TEST_F(HubSubscriptions, UnsubscribeAndResubscribeInsideOneBatchKeepsTheRecordAndItsValue)
{
   JournalSubscriber s1("s1", journal);
   s1.SetMixerGateway(hub(), false);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &s1).IsOK());
   Receive({{1, 8}});
   up()->calls.clear();
   // Kept to compare identity: the same pointer afterwards shows that the record was reused, not
   // built again.
   CallbackRecord* before = hub()->GetCallbackRecord(A(1));

   hub()->BeginGatewayOperationBatch(nullptr);
   ASSERT_TRUE(hub()->RemoveMixerSubscription(Addrs({1}), &s1).IsOK());
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &s1).IsOK());
   hub()->EndGatewayOperationBatch(nullptr);

   EXPECT_TRUE(up()->SubscriptionNames().empty());
   EXPECT_EQ(hub()->GetCallbackRecord(A(1)), before);
   ASSERT_NE(hub()->GetSubscribedLocalValue(A(1)), nullptr);
   EXPECT_EQ(hub()->GetSubscribedLocalValue(A(1))->GetValueInt32(), 8);
}

// The add is made before the removal on purpose, so the order seen upstream comes from the flush
// and not from the order of the calls.
TEST_F(HubSubscriptions, ABatchFlushSendsRemovalsBeforeAddsInsideTheProxysOwnBatch)
{
   JournalSubscriber s1("s1", journal);
   s1.SetMixerGateway(hub(), false);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1, 2}), &s1).IsOK());
   up()->calls.clear();

   hub()->BeginGatewayOperationBatch(nullptr);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({3}), &s1).IsOK());
   ASSERT_TRUE(hub()->RemoveMixerSubscription(Addrs({1}), &s1).IsOK());
   EXPECT_TRUE(up()->SubscriptionNames().empty());
   hub()->EndGatewayOperationBatch(nullptr);

   // The two changes travel between the proxy's Begin and End, which is why they are read below at
   // positions 1 and 2.
   EXPECT_EQ(up()->Names(),
             std::vector<std::string>({"Begin", "RemoveMixerSubscription", "AddMixerSubscription", "End"}));
   EXPECT_EQ(Indices(up()->calls[1].addresses), std::vector<int>({1}));
   EXPECT_EQ(Indices(up()->calls[2].addresses), std::vector<int>({3}));
}

TEST_F(HubSubscriptions, TenOrMoreAddressesGoConsolidatedWhenThatIsSmaller)
{
   JournalSubscriber s1("s1", journal);
   s1.SetMixerGateway(hub(), false);
   // Nine addresses stay below the threshold of ten and go as a plain list. Twelve, running from
   // 200 to 211 without a gap, are enough and pack into something smaller.
   const struct
   {
      int first, count;
      bool consolidated;
   } cases[] = {{100, 9, false}, {200, 12, true}};
   for (const auto& c : cases)
   {
      up()->calls.clear();
      ListAddressSet set;
      for (int i = 0; i < c.count; i++) (void)set.GetAddresses().AddTail(A(c.first + i));
      hub()->BeginGatewayOperationBatch(nullptr); // a batch makes the hub send its own list, not the caller's set
      ASSERT_TRUE(hub()->AddMixerSubscription(set, &s1).IsOK());
      hub()->EndGatewayOperationBatch(nullptr);
      const auto adds = up()->Named("AddMixerSubscription");
      ASSERT_EQ(adds.size(), 1u) << c.count;
      EXPECT_EQ(adds[0].addresses.size(), static_cast<size_t>(c.count));
      // Any type code other than the plain list's counts as consolidated; the test does not tie
      // itself to one packed form.
      EXPECT_EQ(adds[0].typeCode != LIST_ADDRESS_SET_TYPE_CODE, c.consolidated) << c.count;
      if (c.consolidated)
      {
         // The packed form must take fewer bytes than the plain list of the same addresses, since
         // size is the reason for choosing it.
         EXPECT_LT(adds[0].flatSize, set.FlattenedSize());
      }
   }
}

TEST_F(HubSubscriptions, WhileDisconnectedNothingGoesUpAndReconnectionSendsEveryHeldAddress)
{
   JournalSubscriber s1("s1", journal);
   s1.SetMixerGateway(hub(), false);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &s1).IsOK());
   hub()->GatewayDisconnected();
   up()->calls.clear();

   // While disconnected the hub still keeps its own books: 1 is held from before, 2 and 3 are
   // added and 3 is dropped, which leaves 1 and 2 to send on reconnection.
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({2, 3}), &s1).IsOK());
   ASSERT_TRUE(hub()->RemoveMixerSubscription(Addrs({3}), &s1).IsOK());
   EXPECT_TRUE(up()->SubscriptionNames().empty());

   hub()->GatewayConnected();
   const auto adds = up()->Named("AddMixerSubscription");
   ASSERT_EQ(adds.size(), 1u);
   std::vector<int> sent = Indices(adds[0].addresses);
   // Sorted because the order in which the held addresses are sent again is not part of what is
   // tested.
   std::sort(sent.begin(), sent.end());
   EXPECT_EQ(sent, std::vector<int>({1, 2}));
   // Address 3 came and went while nothing could be sent, so the proxy has nothing to take back.
   EXPECT_TRUE(up()->Named("RemoveMixerSubscription").empty());
}

TEST_F(HubSubscriptions, RemoveAllWithoutSubscriberClearsEverythingAndForwardsOneRemoval)
{
   JournalSubscriber s1("s1", journal), s2("s2", journal);
   s1.SetMixerGateway(hub(), false);
   s2.SetMixerGateway(hub(), false);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1, 2}), &s1).IsOK());
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({2, 3}), &s2).IsOK());
   up()->calls.clear();

   // A null subscriber stands for everyone. The holds of both subscribers go, including the shared
   // address 2, and the proxy gets one remove-all call in place of a list of addresses.
   ASSERT_TRUE(hub()->RemoveAllMixerSubscriptions(nullptr).IsOK());
   EXPECT_EQ(hub()->GetNumCallbackRecords(), 0u);
   EXPECT_FALSE(hub()->SubscriberHasControlPointSubscriptions(&s1));
   EXPECT_FALSE(hub()->SubscriberHasControlPointSubscriptions(&s2));
   EXPECT_EQ(up()->SubscriptionNames(), std::vector<std::string>({"RemoveAllMixerSubscriptions"}));
   EXPECT_EQ(up()->calls[1].subscriber, nullptr);
}

// All holds of s1 are dropped at once, including the doubled ones. Address 1 then has no holder
// and comes off upstream; address 2 is still held by s2 and keeps its record.
TEST_F(HubSubscriptions, RemoveAllOfOneSubscriberRemovesOnlyWhatNobodyElseHolds)
{
   JournalSubscriber s1("s1", journal), s2("s2", journal);
   s1.SetMixerGateway(hub(), false);
   s2.SetMixerGateway(hub(), false);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1, 2}), &s1).IsOK());
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1, 2}), &s1).IsOK());
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({2}), &s2).IsOK());
   up()->calls.clear();

   ASSERT_TRUE(hub()->RemoveAllMixerSubscriptions(&s1).IsOK());
   const auto removes = up()->Named("RemoveMixerSubscription");
   ASSERT_EQ(removes.size(), 1u);
   EXPECT_EQ(Indices(removes[0].addresses), std::vector<int>({1}));
   EXPECT_EQ(hub()->GetNumCallbackRecords(), 1u);
   EXPECT_FALSE(hub()->SubscriberHasControlPointSubscriptions(&s1));
   EXPECT_TRUE(hub()->SubscriberHasControlPointSubscriptions(&s2));
}

// Each call has its own answer for a stranger: adding is a bad argument, removing finds nothing,
// and removing everything succeeds because there is nothing to remove.
TEST_F(HubSubscriptions, AnUnregisteredSubscriberIsABadArgumentNotAMemoryFailure)
{
   LogCapture log;
   JournalSubscriber stranger("x", journal);
   EXPECT_EQ(hub()->AddMixerSubscription(Addrs({1}), &stranger), B_BAD_ARGUMENT);
   EXPECT_EQ(hub()->RemoveMixerSubscription(Addrs({1}), &stranger), B_DATA_NOT_FOUND);
   EXPECT_EQ(hub()->RemoveAllMixerSubscriptions(&stranger), B_NO_ERROR);
   EXPECT_EQ(hub()->GetNumCallbackRecords(), 0u);
   EXPECT_TRUE(up()->SubscriptionNames().empty());
   EXPECT_FALSE(log.Contains("MEMORY ALLOCATION FAILURE"));
   // Stronger than the check before it: the refusals write nothing to the log at all.
   EXPECT_TRUE(log.events.empty());
}

TEST_F(HubSubscriptions, RegisteringAgainKeepsSubscriptionsAndTheLastCompletionChoice)
{
   JournalSubscriber s1("s1", journal);
   hub()->RegisterSubscriber(&s1, false);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &s1).IsOK());
   // The second registration changes the completion choice from false to true and must leave the
   // existing subscription alone. The "s1 done" entry below shows the new choice in force.
   hub()->RegisterSubscriber(&s1, true);
   EXPECT_TRUE(hub()->SubscriberHasControlPointSubscriptions(&s1));
   Receive({{1, 2}});
   EXPECT_EQ(journal, std::vector<std::string>({"s1 A1=2", "s1 done"}));
   hub()->UnregisterSubscriber(&s1);
   EXPECT_FALSE(hub()->IsRegisteredSubscriber(&s1));
   // Unregistering also gives up what the subscriber held, so the record of address 1 goes with
   // it.
   EXPECT_EQ(hub()->GetNumCallbackRecords(), 0u);
}

// The first subscriber is attached through SetMixerGateway and so knows its gateway; the second is
// only entered in the hub's registry. Shutdown can detach the first through its own pointer and
// leaves the second registered.
TEST_F(HubSubscriptions, ShutdownDetachesOnlySubscribersThatNameTheirGateway)
{
   JournalSubscriber attached("a", journal), direct("d", journal);
   attached.SetMixerGateway(hub(), false);
   hub()->RegisterSubscriber(&direct, false);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &attached).IsOK());
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({2}), &direct).IsOK());

   hub()->GatewayShutdown();
   EXPECT_EQ(attached.GetMixerGatewayPointer(), nullptr);
   EXPECT_FALSE(hub()->IsRegisteredSubscriber(&attached));
   EXPECT_TRUE(hub()->IsRegisteredSubscriber(&direct)); // it registered itself and must unregister itself
   // The subscriptions of both are gone, even those of the subscriber that stays registered.
   EXPECT_EQ(hub()->GetNumCallbackRecords(), 0u);
   // The subscriber is a local object that ends with the test while the hub belongs to the
   // fixture, so it must leave the registry first or the hub would keep a dangling pointer.
   hub()->UnregisterSubscriber(&direct);
}
