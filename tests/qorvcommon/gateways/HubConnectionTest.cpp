// The hub's connection state and lifecycle: what subscribers see, in order, when the link goes and comes back,
// the received-batch numbering and its fatal misuse, and subscribers that change the registry from inside their
// own callbacks or are destroyed while registered.
#include <unistd.h>

#include <memory>

#include <gtest/gtest.h>

#include "qorvcommon/sets/SingleAddressSet.h"
#include "support/HubTestSupport.h"
#include "support/RecordingAutomationGateway.h"

using namespace hub_test;

using HubConnection = HubFixture;

TEST_F(HubConnection, DisconnectionBlanksValuesCompletesEndsRequestsAndThenReportsTheState)
{
   JournalSubscriber s1("s1", journal);
   // The true flag asks for batch completions, which is why "s1 done" appears below. Subscribers
   // registered with false get values and states but no such line.
   s1.SetMixerGateway(hub(), true);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1, 2}), &s1).IsOK());
   Receive({{1, 5}, {2, 6}});
   ASSERT_TRUE(
       hub()
           ->RequestControlPointValues("first", AddressSetRef(newnothrow ListAddressSet(A(1))), MixerFlags(), &s1)
           .IsOK());
   ASSERT_TRUE(
       hub()
           ->RequestControlPointValues("second", AddressSetRef(newnothrow ListAddressSet(A(2))), MixerFlags(), &s1)
           .IsOK());
   journal.clear();
   up()->calls.clear();

   // The order is the contract: held values turn unset, the batch completes, open requests end
   // with a null result in the order they were made, and the state change comes last. A subscriber
   // told of the lost link thus has no stale value or open request left.
   hub()->GatewayDisconnected();
   EXPECT_EQ(journal, std::vector<std::string>({"s1 A1=unset", "s1 A2=unset", "s1 done", "s1 result first null",
                                                "s1 result second null", "s1 state 0"}));
   EXPECT_EQ(s1.connectedFlags, std::vector<bool>({false}));
   // Upstream gets one wholesale removal, not one per address.
   EXPECT_EQ(up()->SubscriptionNames(), std::vector<std::string>({"RemoveAllMixerSubscriptions"}));
   EXPECT_EQ(hub()->GetNumCallbackRecords(), 2u); // records and counts survive

   journal.clear();
   hub()->GatewayDisconnected(); // no change: nobody is told
   EXPECT_TRUE(journal.empty());
}

TEST_F(HubConnection, ReconnectionReportsTheStateFirstThenSendsEveryHeldAddressAndEvent)
{
   JournalSubscriber s1("s1", journal);
   s1.SetMixerGateway(hub(), false);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1, 2}), &s1).IsOK());
   ASSERT_TRUE(hub()->AddEventSubscription("go", &s1).IsOK());
   // The fixture starts connected, so the link has to drop before a reconnection can be seen.
   hub()->GatewayDisconnected();
   journal.clear();
   up()->calls.clear();

   hub()->GatewayConnected();
   // The repeat changes nothing: one state line is journalled, and the single add below shows that
   // the subscriptions are not sent twice.
   hub()->GatewayConnected();
   EXPECT_EQ(journal, std::vector<std::string>({"s1 state 1"}));
   // Both held addresses travel in one call. The subscriber does nothing to renew them; the hub
   // resends from its own records.
   const auto adds = up()->Named("AddMixerSubscription");
   ASSERT_EQ(adds.size(), 1u);
   EXPECT_EQ(adds[0].addresses.size(), 2u);
   const auto events = up()->Named("AddEventSubscription");
   ASSERT_EQ(events.size(), 1u);
   EXPECT_EQ(events[0].text, "go");
   // Without a metering gateway the hub asks the system for its clock.
   const auto requests = up()->Named("RequestControlPointValues");
   ASSERT_EQ(requests.size(), 1u);
   EXPECT_EQ(requests[0].text, FAKE_TIME_QUERY_TAG);
}

// Disabling gives state 0. The link loss that follows is silent because the hub already counts as
// disconnected. Enabling then changes nothing, as the proxy's link is down, and only
// GatewayConnected gives state 1. Hence two journal lines for four calls.
TEST_F(HubConnection, DisablingActsAsALostLinkAndEnablingNeedsAConnectedProxy)
{
   JournalSubscriber s1("s1", journal);
   s1.SetMixerGateway(hub(), false);
   hub()->SetEnabled(false);
   EXPECT_FALSE(hub()->IsConnected());
   hub()->GatewayDisconnected();
   hub()->SetEnabled(true);
   EXPECT_FALSE(hub()->IsConnected());
   hub()->GatewayConnected();
   EXPECT_TRUE(hub()->IsConnected());
   EXPECT_EQ(journal, std::vector<std::string>({"s1 state 0", "s1 state 1"}));
}

TEST(HubConstruction, AHubOnAConnectedProxyReportsDisconnectedUntilToldOtherwise)
{
   Ref<UpstreamRecorder> up(newnothrow UpstreamRecorder);
   // The recorder already reports a link, but construction does not take that state over. Setting
   // the same proxy again does, without any GatewayConnected call.
   Ref<TestHub> hub(newnothrow TestHub(Ref<IControlPointValueUpdateGateway>(up)));
   EXPECT_FALSE(hub()->IsConnected());
   hub()->SetProxy(Ref<IControlPointValueUpdateGateway>(up));
   EXPECT_TRUE(hub()->IsConnected());
   up()->connected = false;
   hub()->SetProxy(Ref<IControlPointValueUpdateGateway>());
   EXPECT_FALSE(hub()->IsConnected());
   // With no proxy set, the call reports an error instead of dropping the values silently.
   EXPECT_EQ(hub()->AddControlPointValues(Addrs({1}), Vals({1}), nullptr, nullptr, nullptr), B_BAD_OBJECT);
   hub()->GatewayShutdown();
}

TEST_F(HubConnection, ReceivedBatchGenerationSkipsZeroWhenItWraps)
{
   hub()->SetReceivedBatchGeneration(0xFFFFFFFE);
   const uint32 expected[] = {0xFFFFFFFF, 1};
   for (uint32 want : expected)
   {
      hub()->BeginGatewayMessageReceivedBatch();
      // The inner begin must leave the number alone, also in the round where the counter wraps
      // from 0xFFFFFFFF to 1.
      hub()->BeginGatewayMessageReceivedBatch(); // nested: no new number
      EXPECT_EQ(hub()->GetReceivedBatchGeneration(), want);
      hub()->EndGatewayMessageReceivedBatch();
      hub()->EndGatewayMessageReceivedBatch();
   }
}

TEST(HubDeathTest, UnbalancedBracketsAbortWithTheNestCountAssertion)
{
   GTEST_FLAG_SET(death_test_style, "threadsafe");
   EXPECT_DEATH(
       {
          dup2(STDERR_FILENO, STDOUT_FILENO); // the log line goes to stdout
          Ref<UpstreamRecorder> up(newnothrow UpstreamRecorder);
          Ref<TestHub> hub(newnothrow TestHub(Ref<IControlPointValueUpdateGateway>(up)));
          hub()->EndGatewayMessageReceivedBatch();
       },
       "ASSERTION FAILED: .submodules/qorvcommon/submodules/corvid/util/NestCount:24. NestCount Decremented to "
       "below zero!");
   // The operation bracket is guarded in the same way as the receive bracket. Here the pattern
   // covers only the end of the message.
   EXPECT_DEATH(
       {
          dup2(STDERR_FILENO, STDOUT_FILENO); // the log line goes to stdout
          Ref<UpstreamRecorder> up(newnothrow UpstreamRecorder);
          Ref<TestHub> hub(newnothrow TestHub(Ref<IControlPointValueUpdateGateway>(up)));
          hub()->EndGatewayOperationBatch(nullptr);
       },
       "NestCount Decremented to below zero!");
}

TEST_F(HubConnection, SubscribersMayUnregisterOrRegisterOthersFromInsideTheirCallbacks)
{
   JournalSubscriber leaver("l", journal), joiner("j", journal), late("late", journal), stay("s", journal);
   leaver.SetMixerGateway(hub(), true);
   joiner.SetMixerGateway(hub(), true);
   stay.SetMixerGateway(hub(), true);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1, 2}), &leaver).IsOK());
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &joiner).IsOK());
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1, 2}), &stay).IsOK());
   // Detaches in the middle of the hub's walk over the subscribers of A1. The walk must go on to
   // the others, and the leaver must get neither A2 nor a completion.
   leaver.onUpdate = [&](const ControlPointAddress&, const ControlPointValue&)
   { leaver.SetMixerGateway(nullptr, false); };
   joiner.onUpdate = [&](const ControlPointAddress&, const ControlPointValue&)
   {
      // Subscriptions are counted, so this keeps a further update to the joiner from adding late a
      // second time.
      if (late.GetMixerGatewayPointer() != nullptr) return;
      late.SetMixerGateway(hub(), true);
      EXPECT_TRUE(hub()->AddMixerSubscription(Addrs({1, 3}), &late).IsOK());
   };
   journal.clear();

   // Late joins while A1=8 is being delivered and already held. It hears the value exactly once,
   // not once for joining and again from the walk, and still shares in the completion of this
   // batch.
   Receive({{2, 7}, {1, 8}});
   EXPECT_FALSE(hub()->IsRegisteredSubscriber(&leaver));
   EXPECT_TRUE(hub()->IsRegisteredSubscriber(&late));
   // The leaver hears A1 first (dirtied last) and leaves; the others still get everything once.
   EXPECT_EQ(journal, std::vector<std::string>(
                          {"l A1=8", "j A1=8", "late A1=8", "s A1=8", "s A2=7", "j done", "late done", "s done"}));
   // A1, A2 and the new A3. The leaver's exit does not remove A2, because stay still holds it.
   EXPECT_EQ(hub()->GetNumCallbackRecords(), 3u);

   journal.clear();
   // Only stay holds A2 now. The joiner and late asked for completions too but got no value in
   // this batch, so they are owed none.
   Receive({{2, 9}});
   EXPECT_EQ(journal, std::vector<std::string>({"s A2=9", "s done"}));
}

TEST_F(HubConnection, ASubscriberDestroyedWhileRegisteredLeavesNoTrace)
{
   // Held by pointer so that a callback can destroy it at a chosen moment. Its destructor does the
   // unregistering.
   auto doomed = std::make_unique<JournalSubscriber>("d", journal);
   JournalSubscriber stay("s", journal);
   doomed->SetMixerGateway(hub(), true);
   stay.SetMixerGateway(hub(), false);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1, 2}), doomed.get()).IsOK());
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &stay).IsOK());
   ASSERT_TRUE(hub()->AddEventSubscription("e", doomed.get()).IsOK());

   // Destroyed from inside a delivery, while the hub walks the record's subscribers.
   stay.onUpdate = [&](const ControlPointAddress&, const ControlPointValue&) { doomed.reset(); };
   up()->calls.clear();
   journal.clear();
   Receive({{1, 3}});
   EXPECT_EQ(doomed, nullptr);
   // A1 survives because stay holds it. A2 had no other subscriber, so its record goes and its
   // address alone is unsubscribed upstream, along with the event.
   EXPECT_EQ(hub()->GetNumCallbackRecords(), 1u);
   const auto removes = up()->Named("RemoveMixerSubscription");
   ASSERT_EQ(removes.size(), 1u);
   EXPECT_EQ(Indices(removes[0].addresses), std::vector<int>({2}));
   EXPECT_EQ(up()->Named("RemoveEventSubscription").size(), 1u);

   journal.clear();
   // A2 has no record any more, so its value reaches nobody. No completion follows A1 because stay
   // registered with false.
   Receive({{1, 4}, {2, 5}});
   EXPECT_EQ(journal, std::vector<std::string>({"s A1=4"}));
}

TEST_F(HubConnection, WatchersAbandonedOverTwoSecondsAgoAreSweptAtMostOncePerSecond)
{
   // Puts a watcher straight into a table with a chosen stamp, so the ages are exact and no real
   // waiting is needed. The ASSERT leaves only the lambda, not the test.
   auto add = [](SharedWatcherTable& table, uint32 id, uint64 stamp)
   {
      Ref<SharedWatcher> w(newnothrow SharedWatcher);
      w()->SetAbandonedSinceTime(stamp);
      ASSERT_TRUE(table.Put(id, w).IsOK());
   };
   // Times are in microseconds. Five seconds on, the once-per-second limit cannot hold back the
   // first sweep below.
   hub()->now += 5000000;                                     // well after the sweep made when the fixture connected
   add(hub()->GetTesseraWatchers(), 1, hub()->now - 2100000); // abandoned 2.1 s ago: dropped
   add(hub()->GetTesseraWatchers(), 2, hub()->now - 1900000); // 1.9 s ago: kept
   add(hub()->GetTrajectoryWatchers(), 3, WATCHER_HELD);      // held: kept
   add(hub()->GetTrajectoryWatchers(), 4, 0);                 // long abandoned: dropped
   // Stamp 0 would make this the oldest possible entry, so its survival shows that the table is
   // left out, not that the entry is too young.
   add(hub()->GetReelbankDeckWatchers(), 5, 0);               // decks are never swept
   hub()->MaybeCheckForAbandonedWatchers();
   EXPECT_FALSE(hub()->GetTesseraWatchers().ContainsKey(1));
   EXPECT_TRUE(hub()->GetTesseraWatchers().ContainsKey(2));
   EXPECT_TRUE(hub()->GetTrajectoryWatchers().ContainsKey(3));
   EXPECT_FALSE(hub()->GetTrajectoryWatchers().ContainsKey(4));
   EXPECT_TRUE(hub()->GetReelbankDeckWatchers().ContainsKey(5));

   // Watcher 2 is now 2.899999 s old, past the two-second limit, yet it stays because the sweep
   // itself is not due.
   hub()->now += 999999; // watcher 2 is now old enough, but the last sweep was less than a second ago
   hub()->MaybeCheckForAbandonedWatchers();
   EXPECT_TRUE(hub()->GetTesseraWatchers().ContainsKey(2));
   // Exactly 1000000 since the last sweep: a full second is enough, it need not be exceeded.
   hub()->now += 1;
   hub()->MaybeCheckForAbandonedWatchers();
   EXPECT_FALSE(hub()->GetTesseraWatchers().ContainsKey(2));
}

namespace
{

// Refuses kind 3 alone, so a test can see both answers from one provider.
class DenyingPolicy : public IAccessPolicyProvider
{
public:
   bool IsAccessAllowed(int32 kind, const ControlPointAddress*) const override { return kind != 3; }
};

} // namespace

TEST(HubAccess, ThePolicyProviderAnswersAndSubscribersHearOfChanges)
{
   // Passed to the hub by plain pointer, so it is declared first and outlives both hubs.
   DenyingPolicy policy;
   Ref<BasicControlPointValueUpdateGateway> open(
       newnothrow BasicControlPointValueUpdateGateway(nullptr, Ref<IControlPointValueUpdateGateway>(), nullptr));
   Ref<BasicControlPointValueUpdateGateway> guarded(
       newnothrow BasicControlPointValueUpdateGateway(&policy, Ref<IControlPointValueUpdateGateway>(), nullptr));
   // The same kind is refused by the guarded hub below, so the difference comes from the provider
   // and not from the kind.
   EXPECT_TRUE(open()->IsAccessAllowed(3, nullptr));
   EXPECT_FALSE(guarded()->IsAccessAllowed(3, nullptr));
   EXPECT_TRUE(guarded()->IsAccessAllowed(2, nullptr));
   EXPECT_EQ(guarded()->AddControlPointValues(Addrs({1}), Vals({1}), nullptr, nullptr, nullptr), B_BAD_OBJECT);
   EXPECT_EQ(guarded()->SendTriggerEvent("x"), B_UNIMPLEMENTED); // nothing to forward it to

   // The other callbacks have defaults that do nothing, so only the one being counted is
   // overridden.
   class Counting : public IControlPointValueSubscriber
   {
   public:
      int changes = 0;
      void AccessPoliciesChanged() override { changes++; }
   } a, b;
   a.SetMixerGateway(guarded(), false);
   b.SetMixerGateway(guarded(), false);
   guarded()->CallAccessPoliciesChangedOnAllSubscribers();
   EXPECT_EQ(a.changes, 1);
   EXPECT_EQ(b.changes, 1);
   guarded()->GatewayShutdown();
   open()->GatewayShutdown();
}

TEST(HubAutomation, TheHubFollowsItsAutomationGatewayForItsLifetimeAndHandsItToRecords)
{
   // Declared outside the inner scope because the hub unregisters from it at the end of its life
   // and the recorder is read afterwards.
   qorvcommon_test::RecordingAutomationGateway automation;
   {
      Ref<BasicControlPointValueUpdateGateway> hub(
          newnothrow BasicControlPointValueUpdateGateway(nullptr, Ref<IControlPointValueUpdateGateway>(), &automation));
      // The hub has several base classes, and a pointer to one base can differ from a pointer to
      // another. The cast picks the base under which the hub registered.
      EXPECT_TRUE(automation.Holds(static_cast<IAutomationSubscriber*>(hub())));
      EXPECT_EQ(hub()->GetHubAutomationGateway(), &automation);
      hub()->GatewayShutdown();
   }
   // By the time the hub has been shut down and released, its last call to the automation gateway
   // is the unregistration, so no dangling entry stays behind.
   EXPECT_EQ(automation.Names().back(), "UnregisterSubscriber");

   Ref<BasicControlPointValueUpdateGateway> alone(
       newnothrow BasicControlPointValueUpdateGateway(nullptr, Ref<IControlPointValueUpdateGateway>(), nullptr));
   // A null automation gateway is replaced by the shared dummy, so whoever asks the hub for it
   // gets an object and not null.
   EXPECT_EQ(alone()->GetHubAutomationGateway(), GetDummyAutomationGateway());
   alone()->GatewayShutdown();
}
