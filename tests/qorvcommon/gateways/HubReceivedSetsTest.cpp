// Values-updated messages whose sets name far more addresses than the hub holds: the subscribers hear what the
// plain walk of the same sets gave them (addresses, values, order, completions), and the hub's work follows its
// records, not the set.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qorvcommon/gateways/NetworkControlPointValueUpdateGateway.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/IndexedBlockAddressSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"
#include "qorvcommon/sets/MultiValueSet.h"
#include "qorvcommon/sets/SetUnpacking.h"
#include "qorvcommon/sets/SetsCommand.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"
#include "support/CountingSets.h"
#include "support/HubTestSupport.h"
#include "support/LogCapture.h"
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
   void Receive(const IControlPointAddressSet& addresses, const IControlPointValueSet& values, uint32 times = 1)
   {
      const MessageRef sent = MakeSetsCommand(CP_REPLY_VALUES_UPDATED, &addresses, &values);
      ASSERT_NE(sent(), nullptr);
      std::vector<uint8> bytes(sent()->FlattenedSize());
      sent()->Flatten(bytes.data());
      network.BeginNetworkReceiveBatch(nullptr);
      for (uint32 i = 0; i < times; i++)
      {
         const MessageRef read = GetMessageFromPool();
         ASSERT_TRUE(read()->Unflatten(bytes.data(), static_cast<uint32>(bytes.size())).IsOK());
         EXPECT_TRUE(network.MessageReceivedFromNetwork(read, nullptr).IsOK());
      }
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

/** What a subscriber of the addresses hears when the message travels and reaches the hub (first), and when the hub
 *  takes the same sets pair by pair, as it did before it asked them (second). */
std::pair<std::vector<std::string>, std::vector<std::string>>
ReceivedAndWalked(const std::vector<Addr>& subscribed, const IControlPointAddressSet& addresses,
                  const IControlPointValueSet& values)
{
   std::vector<std::string> received, walked;
   for (auto* journal : {&received, &walked})
   {
      ChainedHub chain(*journal);
      EXPECT_TRUE(chain.hub()->AddMixerSubscription(AsList(subscribed), &chain.s).IsOK());
      journal->clear();
      if (journal == &received)
         chain.Receive(addresses, values);
      else
         chain.WalkIn(addresses, values);
   }
   return {received, walked};
}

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
      const auto [received, walked] = ReceivedAndWalked(Followed(), c.addresses, c.values);
      EXPECT_EQ(received, walked) << c.name;
      EXPECT_GT(received.size(), 1u) << c.name;
   }
}

TEST(HubReceivedSets, MessagesThatAMeterPacketsUnitsWouldRefuseGiveThePlainWalksCallbacksInTheHub)
{
   // 4856 followed addresses in a union of 100 boxes of 10 000, with values that never end: asking is 4856
   // questions of 100 boxes, walking a million positions. And a block of a few hundred bytes that names 100 followed
   // addresses 2000 times each. Cheap for the hub's ceiling; both past the units a meter packet of their bytes has.
   MultiAddressSet union100;
   for (int b = 0; b < 100; b++)
      (void)union100.GetSubsets().AddTail(
          AddressSetRef(newnothrow BlockAddressSet(Addr(3, b, 0, 0), Addr(3, b, 99, 99))));
   std::vector<Addr> many;
   for (int i = 0; i < 4856; i++) many.push_back(Addr(3, i % 100, (i / 100) % 100, (i * 7) % 100));

   IndexedBlockAddressSet repeats;
   IndexRangeSet forty, fifty;
   for (int i = 0; i < 40; i++) (void)forty.AddRange(IndexRange(1, 1));
   for (int i = 0; i < 50; i++) (void)fifty.AddRange(IndexRange(2, 2));
   for (const IndexRangeSet& slot : {forty, fifty, IndexRangeSet(0, 99)}) (void)repeats.GetSlots().AddTail(slot);
   ASSERT_LT(repeats.FlattenedSize(), 512u);
   std::vector<Addr> hundred;
   for (int k = 0; k < 100; k++) hundred.push_back(Addr(1, 2, k));

   const ListValueSet endless = Int32s({1, 2, 3, 4, 5, 6, 7}, 0);
   struct Case
   {
      const char* name;
      const std::vector<Addr>& followed;
      const IControlPointAddressSet& addresses;
   };
   const Case cases[] = {
       {"4856 followed in a union of 100 boxes", many, union100},
       {"100 followed named 2000 times each", hundred, repeats},
   };
   for (const Case& c : cases)
   {
      const auto [received, walked] = ReceivedAndWalked(c.followed, c.addresses, endless);
      EXPECT_EQ(received, walked) << c.name;
      EXPECT_EQ(received.size(), c.followed.size() + 1) << c.name; // each address once, then the completion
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

// ---- messages past their budget, and the shapes that cost the most for their bytes ----

/** A slot per token of the address, the last three each its token repeated copies times: the block names the address
 *  copies^3 times (218: 10 360 232 times in 2 6xx bytes). */
IndexedBlockAddressSet RepeatedBlock(const Addr& a, int copies)
{
   IndexedBlockAddressSet b;
   for (uint32 slot = 0; slot < 4; slot++)
   {
      IndexRangeSet ranges;
      for (int i = 0; i < ((slot == 0) ? 1 : copies); i++)
         (void)ranges.AddRange(IndexRange(a.GetToken(slot), a.GetToken(slot)));
      (void)b.GetSlots().AddTail(ranges);
   }
   return b;
}

AddressSetRef Nested(const AddressSetRef& inner, int unions)
{
   AddressSetRef set = inner;
   for (int i = 0; i < unions; i++)
   {
      MultiAddressSet* m = newnothrow MultiAddressSet;
      (void)m->GetSubsets().AddTail(set);
      set.SetRef(m);
   }
   return set;
}

/** The values each followed address holds now, in order (the records', not what subscribers heard). */
std::vector<int32> HeldValues(BasicControlPointValueUpdateGateway& hub)
{
   std::vector<int32> ret;
   for (const Addr& a : Followed())
   {
      const ControlPointValue* v = hub.GetSubscribedLocalValue(a);
      ret.push_back(v ? v->GetValueInt32(-1) : -2);
   }
   return ret;
}

size_t CountLines(const LogCapture& log, const std::string& part)
{
   size_t n = 0;
   for (const LogCapture::Event& e : log.events) n += (e.text.find(part) != std::string::npos) ? 1 : 0;
   return n;
}

TEST(HubReceivedSets, AMessagePastItsBudgetChangesNoRecordAndCallsNoSubscriber)
{
   const Addr repeatedAddress = Followed()[0];
   const AddressSetRef repeated(newnothrow IndexedBlockAddressSet(RepeatedBlock(repeatedAddress, 218)));
   ASSERT_EQ(repeated()->GetWalkLength(), 218u * 218u * 218u);
   ASSERT_LT(repeated()->FlattenedSize(), 2800u);
   const SingleValueSet seven(I32(7), repeated()->GetWalkLength());
   struct Case
   {
      const char* name;
      AddressSetRef set;
      uint32 times;     // messages in one received batch
      const char* says; // what the one refusal line of each message says
   };
   const Case cases[] = {
       {"the repeated block", repeated, 1, "would take more than"},
       {"the same inside 16 unions", Nested(repeated, 16), 1, "would take more than"},
       {"the same inside 30 unions (refused by its reader)", Nested(repeated, 30), 1,
        "whose address set could not be read [Set Unions Nested Too Deep]"},
       {"ten of the repeated block in one batch", repeated, 10, "would take more than"},
   };
   for (const Case& c : cases)
   {
      std::vector<std::string> journal;
      ChainedHub chain(journal);
      ASSERT_TRUE(chain.hub()->AddMixerSubscription(AsList(Followed()), &chain.s).IsOK());
      chain.Receive(AsList(Followed()), SingleValueSet(I32(42), 14));
      ASSERT_EQ(HeldValues(*chain.hub()), std::vector<int32>(14, 42));
      journal.clear();

      LogCapture log;
      chain.Receive(*c.set(), seven, c.times);
      EXPECT_TRUE(journal.empty()) << c.name << ": " << (journal.empty() ? "" : journal.front());
      EXPECT_EQ(HeldValues(*chain.hub()), std::vector<int32>(14, 42)) << c.name;
      EXPECT_EQ(CountLines(log, "Dropped the values of a message"), c.times) << c.name << log.text;
      EXPECT_EQ(CountLines(log, c.says), c.times) << c.name << log.text;
   }

   // The same address named a few times is within the budget: the callbacks are the plain walk's.
   const IndexedBlockAddressSet fewRepeats = RepeatedBlock(repeatedAddress, 3);
   const SingleValueSet eight(I32(8), fewRepeats.GetWalkLength());
   const auto [received, walked] = ReceivedAndWalked(Followed(), fewRepeats, eight);
   EXPECT_EQ(received, walked);
   EXPECT_EQ(received.size(), 2u); // the address once, with its last value, and the completion
}

TEST(HubReceivedSets, AMessagePastTheOwnersCeilingOfProcessorTimeChangesNoRecord)
{
   // A list of 150 000 addresses is walked with a plan, which reads the clock twice: against a ceiling of nothing,
   // the second read refuses it.
   ListAddressSet many;
   for (int i = 0; i < 150000; i++) (void)many.GetAddresses().AddTail(Addr(2, i / 1000, i % 1000));
   (void)many.GetAddresses().AddTail(Followed()[3]);
   const SingleValueSet five(I32(5), many.GetSize());
   for (const uint64 ceiling : {uint64(0), DEFAULT_CPU_CEILING_NANOS})
   {
      std::vector<std::string> journal;
      ChainedHub chain(journal);
      chain.hub()->SetReceivedSetCpuCeiling(ceiling);
      ASSERT_TRUE(chain.hub()->AddMixerSubscription(AsList(Followed()), &chain.s).IsOK());
      chain.Receive(AsList(Followed()), SingleValueSet(I32(42), 14));
      journal.clear();
      LogCapture log;
      chain.Receive(many, five);
      std::vector<int32> expected(14, 42);
      if (ceiling > 0)
      {
         expected[3] = 5;
         EXPECT_EQ(journal, std::vector<std::string>({journal.empty() ? "" : journal.front(), "s done"}));
      }
      else
      {
         EXPECT_TRUE(journal.empty());
         EXPECT_EQ(CountLines(log, "s of processor time"), 1u) << log.text;
      }
      EXPECT_EQ(HeldValues(*chain.hub()), expected) << ceiling;
   }
}

TEST(HubReceivedSets, ABinaryTreeOfUnionsGivesThePlainWalksCallbacks)
{
   // 65 536 boxes of four addresses in a tree of unions 16 deep, with one value: the subscriber follows 14 of them.
   std::vector<Addr> followed;
   for (int k = 0; k < 14; k++) followed.push_back(Addr(1, (k * 4679) / 256, (k * 4679) % 256, k % 4));
   std::function<AddressSetRef(int, int)> tree = [&](int first, int count)
   {
      if (count == 1)
         return AddressSetRef(
             newnothrow BlockAddressSet(Addr(1, first / 256, first % 256, 0), Addr(1, first / 256, first % 256, 3)));
      MultiAddressSet* m = newnothrow MultiAddressSet;
      (void)m->GetSubsets().AddTail(tree(first, count / 2));
      (void)m->GetSubsets().AddTail(tree(first + count / 2, count / 2));
      return AddressSetRef(m);
   };
   const AddressSetRef boxes = tree(0, 65536);
   const SingleValueSet one(I32(3), boxes()->GetSize());
   const auto [received, walked] = ReceivedAndWalked(followed, *boxes(), one);
   EXPECT_EQ(received, walked);
   EXPECT_EQ(received.size(), 15u);
}

TEST(HubReceivedSets, ASubscriberThatSubscribesFromEachCallbackHearsWhatThePlainWalkGave)
{
   // Outside a received batch each value is delivered as it is stored. A box of 3000 addresses with 800 held; the
   // subscriber subscribes, from each callback, an address the walk has passed, or the next one of the box.
   const BlockAddressSet box(Addr(1, 0, 0), Addr(1, 29, 99));
   const SingleValueSet one(I32(4), box.GetSize());
   ListAddressSet held;
   for (uint32 i = 0; i < 800; i++) (void)held.GetAddresses().AddTail(box.GetAddressAtIteratorPosition(i * 3000 / 800));
   for (const bool next : {false, true})
   {
      const auto run = [&](bool plain)
      {
         std::vector<std::string> seen;
         Ref<TestHub> hub(newnothrow TestHub(Ref<IControlPointValueUpdateGateway>(newnothrow UpstreamRecorder)));
         hub()->GatewayConnected();
         JournalSubscriber s("s", seen);
         s.SetMixerGateway(hub(), false);
         EXPECT_TRUE(hub()->AddMixerSubscription(held, &s).IsOK());
         s.onUpdate = [&](const Addr& a, const ControlPointValue&)
         {
            const uint32 here = box.GetIteratorPositionForAddress(a);
            const Addr added = box.GetAddressAtIteratorPosition(next ? std::min(here + 1, 2999u) : here / 2);
            // Only an address it does not hold yet: one it holds would hand it its value at once, and so on.
            if (hub()->GetCallbackRecord(added) == nullptr)
               EXPECT_TRUE(hub()->AddMixerSubscription(SingleAddressSet(added), &s).IsOK());
         };
         seen.clear();
         if (plain)
            (void)ForEachAddressValuePair(box, one,
                                          [&](const Addr& a, const ControlPointValue& v)
                                          {
                                             hub()->ControlPointUpdated(a, v);
                                             return true;
                                          });
         else
            hub()->ControlPointsUpdated(box, one);
         s.SetMixerGateway(nullptr, false);
         hub()->GatewayShutdown();
         return seen;
      };
      const std::vector<std::string> plain = run(true);
      EXPECT_EQ(run(false), plain) << (next ? "next" : "passed");
      EXPECT_GE(plain.size(), next ? 2990u : 800u);
   }
}

} // namespace hub_received_sets_test
