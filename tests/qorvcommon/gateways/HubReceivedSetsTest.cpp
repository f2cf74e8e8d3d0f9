// Values-updated messages whose sets name far more addresses than the hub holds: the subscribers hear what the
// plain walk of the same sets gave them (addresses, values, order, completions), and the hub's work follows its
// records, not the set.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qorvcommon/gateways/NetworkControlPointValueUpdateGateway.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/IndexedBlockAddressSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"
#include "qorvcommon/sets/MultiValueSet.h"
#include "qorvcommon/sets/SetUnpacking.h"
#include "qorvcommon/sets/SetsCommand.h"
#include "qorvcommon/sets/SingleValueSet.h"
#include "support/CountingSets.h"
#include "support/HubTestSupport.h"
#include "support/RecordingNetworkTransmitter.h"

namespace hub_received_sets_test
{
using namespace hub_test;
using Addr = ControlPointAddress;

/** The 14 addresses the subscriber follows, all inside the boxes below. */
std::vector<Addr> Followed()
{
   std::vector<Addr> ret;
   for (int i = 0; i < 14; i++) ret.push_back(Addr(1, 9 - (i % 10), 37 * i, 1023 - 5 * i));
   return ret;
}

ListAddressSet AsList(const std::vector<Addr>& as)
{
   ListAddressSet ret;
   for (const Addr& a : as) (void)ret.GetAddresses().AddTail(a);
   return ret;
}

/** One hub behind a network gateway, as a connection chains them, with a subscriber that journals every callback
 *  with its whole address. */
class ChainedHub
{
public:
   explicit ChainedHub(std::vector<std::string>& journal) : s("s", journal)
   {
      hub()->SetProxy(Ref<IControlPointValueUpdateGateway>(&network, false));
      network.SetReverseProxy(Ref<IControlPointValueUpdateGateway>(hub(), false));
      s.SetMixerGateway(hub(), true);
      s.onUpdate = [&journal](const Addr& a, const ControlPointValue&)
      { journal.back() += " @" + std::string(a.ToString(false, ControlPointAddress::GetNullTranslator()).Cstr()); };
      network.BeginNetworkReceiveBatch(nullptr);
      network.ConnectedToNetwork(nullptr);
      network.EndNetworkReceiveBatch(nullptr);
   }
   ~ChainedHub()
   {
      s.SetMixerGateway(nullptr, false);
      hub()->GatewayShutdown();
      hub()->SetProxy(Ref<IControlPointValueUpdateGateway>());
   }

   /** The message as it travels: flattened, read back, and handed to the network gateway in a received batch. */
   void Receive(const IControlPointAddressSet& addresses, const IControlPointValueSet& values)
   {
      const MessageRef sent = MakeSetsCommand(CP_REPLY_VALUES_UPDATED, &addresses, &values);
      ASSERT_NE(sent(), nullptr);
      std::vector<uint8> bytes(sent()->FlattenedSize());
      sent()->Flatten(bytes.data());
      const MessageRef read = GetMessageFromPool();
      ASSERT_TRUE(read()->Unflatten(bytes.data(), static_cast<uint32>(bytes.size())).IsOK());
      network.BeginNetworkReceiveBatch(nullptr);
      EXPECT_TRUE(network.MessageReceivedFromNetwork(read, nullptr).IsOK());
      network.EndNetworkReceiveBatch(nullptr);
   }

   /** The same sets as the hub took them before: every pair of the walk, in a received batch. */
   void WalkIn(const IControlPointAddressSet& addresses, const IControlPointValueSet& values)
   {
      hub()->BeginGatewayMessageReceivedBatch();
      (void)ForEachAddressValuePair(addresses, values,
                                    [this](const Addr& a, const ControlPointValue& v)
                                    {
                                       hub()->ControlPointUpdated(a, v);
                                       return true;
                                    });
      hub()->EndGatewayMessageReceivedBatch();
   }

   qorvcommon_test::RecordingNetworkTransmitter transmitter;
   NetworkControlPointValueUpdateGateway network{&transmitter, Ref<IControlPointValueUpdateGateway>(), nullptr, 200};
   Ref<BasicControlPointValueUpdateGateway> hub{
       newnothrow BasicControlPointValueUpdateGateway(nullptr, Ref<IControlPointValueUpdateGateway>(), nullptr)};
   JournalSubscriber s;
};

ListValueSet Int32s(std::initializer_list<int32> vs, int32 repeatIndex = -1)
{
   ListValueSet ret = Vals(vs);
   ret.SetRepeatIndex(repeatIndex);
   return ret;
}

TEST(HubReceivedSets, ABoxOfTheIterableLimitGivesTheSameFourteenCallbacksAsTheListOfItsFollowedAddresses)
{
   const std::vector<Addr> followed = Followed();
   const BlockAddressSet box(Addr(1, 0, 0, 0), Addr(1, 9, 1023, 1023));
   ASSERT_EQ(box.GetSize(), MAX_ITERABLE_ADDRESS_SET_SIZE);
   const SingleValueSet one(I32(42), box.GetSize());

   // The list in the box's own order, as its walk meets the addresses.
   std::vector<Addr> inWalkOrder = followed;
   std::sort(inWalkOrder.begin(), inWalkOrder.end(),
             [&box](const Addr& a, const Addr& b)
             { return box.GetIteratorPositionForAddress(a) < box.GetIteratorPositionForAddress(b); });
   const ListAddressSet list = AsList(inWalkOrder);
   const SingleValueSet fourteen(I32(42), 14);

   std::vector<std::string> byBox, byList;
   for (auto* journal : {&byBox, &byList})
   {
      ChainedHub chain(*journal);
      ASSERT_TRUE(chain.hub()->AddMixerSubscription(AsList(followed), &chain.s).IsOK());
      ASSERT_TRUE(chain.hub()->AddMixerSubscription(AsList({Addr(2, 1), Addr(1, 10)}), &chain.s).IsOK()); // outside
      journal->clear();
      if (journal == &byBox)
         chain.Receive(box, one);
      else
         chain.Receive(list, fourteen);
   }
   EXPECT_EQ(byBox, byList);
   ASSERT_EQ(byBox.size(), 15u); // fourteen values, newest first, then the completion
   EXPECT_EQ(byBox.back(), "s done");
}

TEST(HubReceivedSets, EveryKindOfSetPairsAddressesAndValuesAsThePlainWalkDid)
{
   // Two boxes, the second running down its second and third positions; values declared to end partway.
   // Sets of a few hundred thousand addresses, around the followed ones: the plain walk of each is the reference.
   // Two boxes, the second running down its second and third positions; values declared to end partway.
   MultiAddressSet boxes;
   (void)boxes.GetSubsets().AddTail(
       AddressSetRef(newnothrow BlockAddressSet(Addr(1, 0, 0, 958), Addr(1, 4, 511, 1023))));
   (void)boxes.GetSubsets().AddTail(
       AddressSetRef(newnothrow BlockAddressSet(Addr(1, 9, 511, 958), Addr(1, 5, 0, 1023))));
   ListValueSet endingPartway = Int32s({1, 2, 3});
   endingPartway.SetDeclaredNumValues(250000);

   // Slots whose third token comes round twice for its first 101 values; five values, then 150 000 of one more.
   IndexedBlockAddressSet slots;
   IndexRangeSet twice(0, 511);
   (void)twice.AddRange(IndexRange(0, 100));
   for (const IndexRangeSet& slot : {IndexRangeSet(1, 1), IndexRangeSet(0, 9), twice, IndexRangeSet(958, 1023)})
      (void)slots.GetSlots().AddTail(slot);
   MultiValueSet someThenOne;
   (void)someThenOne.GetSubsets().AddTail(ValueSetRef(newnothrow ListValueSet(Int32s({1, 2, 3, 4, 5}, 2))));
   (void)someThenOne.GetSubsets().AddTail(ValueSetRef(newnothrow SingleValueSet(I32(9), 150000)));

   struct Case
   {
      const char* name;
      const IControlPointAddressSet& addresses;
      const IControlPointValueSet& values;
   };
   const BlockAddressSet box(Addr(1, 0, 0, 958), Addr(1, 9, 511, 1023));
   const ListValueSet repeating = Int32s({10, 11, 12, 13, 14, 15, 16}, 3);
   const Case cases[] = {
       {"a box with values that repeat from the fourth", box, repeating},
       {"two boxes, one running down, with values that end partway", boxes, endingPartway},
       {"an indexed block whose values come round twice", slots, someThenOne},
   };
   for (const Case& c : cases)
   {
      std::vector<std::string> received, walked;
      for (auto* journal : {&received, &walked})
      {
         ChainedHub chain(*journal);
         ASSERT_TRUE(chain.hub()->AddMixerSubscription(AsList(Followed()), &chain.s).IsOK());
         journal->clear();
         if (journal == &received)
            chain.Receive(c.addresses, c.values);
         else
            chain.WalkIn(c.addresses, c.values);
      }
      EXPECT_EQ(received, walked) << c.name;
      EXPECT_GT(received.size(), 1u) << c.name;
   }
}

TEST_F(HubFixture, TheHubAsksABoxAboutItsRecordsInsteadOfWalkingIt)
{
   JournalSubscriber s("s", journal);
   s.SetMixerGateway(hub(), false);
   ASSERT_TRUE(hub()->AddMixerSubscription(AsList(Followed()), &s).IsOK());
   const BlockAddressSet box(Addr(1, 0, 0, 0), Addr(1, 9, 1023, 1023));
   const SingleValueSet one(I32(42), box.GetSize());
   set_test::WorkCounts work;
   const set_test::CountingAddressSet counted(box, work);
   journal.clear();
   hub()->BeginGatewayMessageReceivedBatch();
   hub()->ControlPointsUpdated(counted, one);
   hub()->EndGatewayMessageReceivedBatch();
   EXPECT_EQ(journal.size(), 14u);
   EXPECT_EQ(work.steps, 0u);
   EXPECT_EQ(work.finds, hub()->GetNumCallbackRecords());
   s.SetMixerGateway(nullptr, false);
}

TEST_F(HubFixture, ASubscriptionMadeWhileAnUpdateIsDeliveredAtOnceGetsItsValueLaterInTheSameSet)
{
   // Outside a received batch each value is delivered as it is stored: a subscriber that subscribes another
   // address of the set from its callback hears that address's value when the walk reaches it.
   const BlockAddressSet box(Addr(1, 0, 0, 0), Addr(1, 9, 1023, 1023));
   const SingleValueSet one(I32(42), box.GetSize());
   const Addr first(1, 2, 0, 0), later(1, 7, 0, 0), passed(1, 0, 5, 0);
   const auto run = [&](const IControlPointAddressSet& addresses)
   {
      std::vector<std::string> seen;
      Ref<TestHub> fresh(newnothrow TestHub(Ref<IControlPointValueUpdateGateway>(newnothrow UpstreamRecorder)));
      fresh()->GatewayConnected();
      JournalSubscriber s("s", seen);
      s.SetMixerGateway(fresh(), false);
      EXPECT_TRUE(fresh()->AddMixerSubscription(AsList({first}), &s).IsOK());
      s.onUpdate = [&](const Addr& a, const ControlPointValue&)
      {
         if (a == first) EXPECT_TRUE(fresh()->AddMixerSubscription(AsList({later, passed}), &s).IsOK());
      };
      seen.clear();
      fresh()->ControlPointsUpdated(addresses, one);
      s.SetMixerGateway(nullptr, false);
      fresh()->GatewayShutdown();
      return seen;
   };
   const std::vector<std::string> byList = run(AsList({passed, first, later}));
   EXPECT_EQ(run(box), byList);
   EXPECT_EQ(byList, std::vector<std::string>({"s A2=42", "s A7=42"}));
}

} // namespace hub_received_sets_test
