// The hub's event subscriptions: counted names with one upstream subscription each, wildcard and negated names,
// and each event delivered at most once to every registered subscriber that matches it.
#include <gtest/gtest.h>

#include "support/HubTestSupport.h"
#include "support/LogCapture.h"

using namespace hub_test;

namespace
{

// Both subscribers write to one journal, so a comparison of it checks the order of callbacks
// across them as well as who was called.
class HubEvents : public HubFixture
{
protected:
   void SetUp() override
   {
      HubFixture::SetUp();
      // Registration has to come before any subscription: the hub answers B_BAD_ARGUMENT to an
      // event subscription from a subscriber that is not registered with it.
      a.SetMixerGateway(hub(), false);
      b.SetMixerGateway(hub(), false);
   }

   // Packs the names, in the order given, into one message and hands it to the hub as one call. An
   // ASSERT leaves just this helper, so after a failed AddString the hub is not called but the
   // test goes on.
   void Events(std::initializer_list<const char*> names)
   {
      MessageRef msg(newnothrow Message('qnr5'));
      for (const char* n : names) ASSERT_TRUE(msg()->AddString("evn", n).IsOK());
      hub()->EventsOccurred(msg);
   }

   JournalSubscriber a{"a", journal}, b{"b", journal};
};

} // namespace

TEST_F(HubEvents, EachSubscriberHearsAnEventOnceWhateverMatchesIt)
{
   ASSERT_TRUE(hub()->AddEventSubscription("cue*", &a).IsOK());
   ASSERT_TRUE(hub()->AddEventSubscription("cue*", &a).IsOK());
   ASSERT_TRUE(hub()->AddEventSubscription("cue1", &a).IsOK());
   // For cue1, a now has three matches (cue* counted twice, and cue1) and still gets one line.
   // ~cue1 matches the names other than cue1, so b hears cue2 and stop.
   ASSERT_TRUE(hub()->AddEventSubscription("~cue1", &b).IsOK());
   Events({"cue1", "cue2", "stop"});
   EXPECT_EQ(journal, std::vector<std::string>({"a event cue1", "a event cue2", "b event cue2", "b event stop"}));

   journal.clear();
   Events({});
   EXPECT_TRUE(journal.empty());
   hub()->EventsOccurred(MessageRef());
   EXPECT_TRUE(journal.empty());
}

TEST_F(HubEvents, ANameGoesUpWithItsFirstSubscriberAndComesOffWithItsLast)
{
   ASSERT_TRUE(hub()->AddEventSubscription("go", &a).IsOK());
   ASSERT_TRUE(hub()->AddEventSubscription("go", &a).IsOK());
   ASSERT_TRUE(hub()->AddEventSubscription("go", &b).IsOK());
   ASSERT_EQ(up()->Named("AddEventSubscription").size(), 1u);
   EXPECT_EQ(up()->Named("AddEventSubscription")[0].subscriber, nullptr);

   // The count for go stands at 3, two from a and one from b. These two removals bring it to 1
   // with no upstream call; the next brings it to 0 and sends the one removal.
   ASSERT_TRUE(hub()->RemoveEventSubscription("go", &a).IsOK());
   ASSERT_TRUE(hub()->RemoveEventSubscription("go", &b).IsOK());
   EXPECT_TRUE(up()->Named("RemoveEventSubscription").empty());
   ASSERT_TRUE(hub()->RemoveEventSubscription("go", &a).IsOK());
   ASSERT_EQ(up()->Named("RemoveEventSubscription").size(), 1u);
   EXPECT_EQ(up()->Named("RemoveEventSubscription")[0].text, "go");
   EXPECT_EQ(hub()->RemoveEventSubscription("go", &a), B_DATA_NOT_FOUND);

   Events({"go"});
   EXPECT_TRUE(journal.empty());
}

TEST_F(HubEvents, SubscriptionsWhileDisconnectedGoUpOnReconnection)
{
   hub()->GatewayDisconnected();
   ASSERT_TRUE(hub()->AddEventSubscription("go", &a).IsOK());
   EXPECT_TRUE(up()->Named("AddEventSubscription").empty());
   hub()->GatewayConnected();
   EXPECT_EQ(up()->Named("AddEventSubscription").size(), 1u);
}

TEST_F(HubEvents, AFailedUpstreamSubscriptionIsUndoneCompletely)
{
   up()->result = B_IO_ERROR;
   // The caller gets B_ERROR, not the upstream's own B_IO_ERROR. The event sent next would reach a
   // if the hub had kept its record of the failed subscription.
   EXPECT_EQ(hub()->AddEventSubscription("go", &a), B_ERROR);
   up()->result = B_NO_ERROR;
   Events({"go"});
   EXPECT_TRUE(journal.empty());
   ASSERT_TRUE(hub()->AddEventSubscription("go", &a).IsOK());
   Events({"go"});
   EXPECT_EQ(journal, std::vector<std::string>({"a event go"}));

   LogCapture log;
   JournalSubscriber stranger("x", journal);
   EXPECT_EQ(hub()->AddEventSubscription("go", &stranger), B_BAD_ARGUMENT);
   EXPECT_TRUE(log.events.empty());
   EXPECT_EQ(hub()->RemoveEventSubscription("go", &stranger), B_DATA_NOT_FOUND);
}

TEST_F(HubEvents, RemoveAllForEverybodyRemovesEachNameUpstream)
{
   ASSERT_TRUE(hub()->AddEventSubscription("x", &a).IsOK());
   ASSERT_TRUE(hub()->AddEventSubscription("y", &b).IsOK());
   ASSERT_TRUE(hub()->AddEventSubscription("y", &a).IsOK());
   // A null subscriber stands for all of them. y has two holders but one upstream subscription, so
   // x and y make two upstream removals, not three.
   ASSERT_TRUE(hub()->RemoveAllEventSubscriptions(nullptr).IsOK());
   EXPECT_EQ(up()->Named("RemoveEventSubscription").size(), 2u);
   Events({"x", "y"});
   EXPECT_TRUE(journal.empty());
}

TEST_F(HubEvents, ASubscriberThatUnregistersDuringAnEventHearsNoMore)
{
   ASSERT_TRUE(hub()->AddEventSubscription("*", &a).IsOK());
   ASSERT_TRUE(hub()->AddEventSubscription("*", &b).IsOK());
   // a is called first for "one" and takes b out before b's turn, so b misses the event already
   // under way as well as "two".
   a.onEvent = [&] { b.SetMixerGateway(nullptr, false); };
   Events({"one", "two"});
   EXPECT_EQ(journal, std::vector<std::string>({"a event one", "a event two"}));
}
