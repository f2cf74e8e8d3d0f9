// The hub's value path: received batches delivered newest first with one completion per batch subscriber, the
// awaiting-first rule, local writes echoed to the others (and not while disconnected), the flag bits, local
// takeover by records, bounded relative adds and deferred copies.
#include <gtest/gtest.h>

#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/gateways/CallbackRecordFactory.h"
#include "qorvcommon/sets/SingleValueSet.h"
#include "support/HubTestSupport.h"

using namespace hub_test;

namespace
{

using HubValues = HubFixture;

// Takes bit positions, not masks: Bits({1, 15}) would set bits 1 and 15.
MixerFlags Bits(std::initializer_list<uint32> bits)
{
   MixerFlags f;
   for (uint32 b : bits) f.SetBit(b);
   return f;
}

/** A record that takes every local set over, as a derived control point does. */
class TakeoverRecord : public CallbackRecord
{
public:
   // Keeps the address out of the upstream subscriptions, since such a record's value is made
   // locally.
   bool ShouldSubscribeToCallbackAddress() const override { return false; }
   // Returning false tells the hub that the record has dealt with the value, so the address is
   // left out of the upstream write.
   bool FilterSetValue(const ControlPointValue&) override
   {
      _filterCalls++;
      return false;
   }
   // Static because the hub creates the records through the maker and the test holds no pointer to
   // them. Tests must reset it before counting.
   static int _filterCalls;
};
int TakeoverRecord::_filterCalls = 0;

// Matches the signature the factory expects, hence the two unused gateways. If the allocation
// fails, the result is a null reference.
CallbackRecordRef MakeTakeoverRecord(const ControlPointAddress& address, BasicControlPointValueUpdateGateway*,
                                     IAutomationUpdateGateway*)
{
   TakeoverRecord* r = newnothrow TakeoverRecord;
   if (r) r->SetAddress(address);
   return CallbackRecordRef(r);
}

} // namespace

// Address 1 is queued first and 2 ahead of it. The second change of 1 replaces its value but not
// its place, so 2 is delivered first and 1 follows once, with 3 and never with 1. Of the four
// subscribers, one declined completions and one received nothing, which leaves two "done" entries.
TEST_F(HubValues, AReceivedBatchDeliversTheLastChangedFirstThenOneCompletionToEachThatAskedAndReceived)
{
   JournalSubscriber s1("s1", journal), s2("s2", journal), idle("idle", journal), quiet("q", journal);
   s1.SetMixerGateway(hub(), true);
   s2.SetMixerGateway(hub(), true);
   idle.SetMixerGateway(hub(), true); // asked for completions, but holds nothing that changes
   quiet.SetMixerGateway(hub(), false);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1, 2}), &s1).IsOK());
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({2}), &s2).IsOK());
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &quiet).IsOK());
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({9}), &idle).IsOK());
   journal.clear();

   hub()->BeginGatewayMessageReceivedBatch();
   hub()->ControlPointsUpdated(Addrs({1, 2}), Vals({1, 2}));
   hub()->ControlPointsUpdated(Addrs({1}), Vals({3}));
   EXPECT_TRUE(journal.empty());
   hub()->EndGatewayMessageReceivedBatch();

   EXPECT_EQ(journal, std::vector<std::string>({"s1 A2=2", "s2 A2=2", "s1 A1=3", "q A1=3", "s1 done", "s2 done"}));
}

// With no received batch open, each update is a delivery of its own. A received value equal to the
// held one is passed on again, unlike a local write that changes nothing.
TEST_F(HubValues, UpdatesOutsideAReceivedBatchAreDeliveredAtOnceAndEqualValuesAgain)
{
   JournalSubscriber s1("s1", journal);
   s1.SetMixerGateway(hub(), false);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &s1).IsOK());
   hub()->ControlPointsUpdated(Addrs({1, 4}), Vals({5, 6})); // 4 has no record: dropped
   Receive({{1, 5}});
   EXPECT_EQ(journal, std::vector<std::string>({"s1 A1=5", "s1 A1=5"}));
}

// After an upstream add the record waits for its first answer. If it already holds a value by
// then, that answer is dropped; if it holds none, the answer is taken. From the second update on,
// values are taken as usual.
TEST_F(HubValues, TheFirstUpdateAfterSubscribingDoesNotReplaceAHeldValue)
{
   JournalSubscriber s1("s1", journal);
   s1.SetMixerGateway(hub(), false);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &s1).IsOK());
   Receive({{1, 5}}); // first update after the subscription: the record held nothing, so it is taken
   EXPECT_EQ(journal, std::vector<std::string>({"s1 A1=5"}));

   // Subscribed again after a reconnection: the upstream add goes out and the record still holds 5...
   hub()->GatewayDisconnected();
   ASSERT_TRUE(hub()->SetControlPointValues(Addrs({1}), Vals({6}), nullptr, MixerFlags()).IsError());
   // Disconnecting cleared the value and the write above was refused, so 5 is put into the record
   // by hand to have something held when the connection returns.
   hub()->GetCallbackRecord(A(1))->SetValue(I32(5));
   hub()->GatewayConnected();
   ASSERT_TRUE(hub()->GetCallbackRecord(A(1))->IsAwaitingFirstUpdate());
   journal.clear();
   Receive({{1, 7}}); // ...so this first answer is dropped
   EXPECT_TRUE(journal.empty());
   Receive({{1, 8}});
   EXPECT_EQ(journal, std::vector<std::string>({"s1 A1=8"}));
}

// The writer already knows its value, so the echo goes to the other holders, followed by their
// completion. The writer is also named in the upstream call.
TEST_F(HubValues, ALocalSetReachesTheOthersAsLocalButNotTheWriter)
{
   JournalSubscriber writer("w", journal), other("o", journal);
   writer.SetMixerGateway(hub(), false);
   other.SetMixerGateway(hub(), true);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &writer).IsOK());
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &other).IsOK());
   journal.clear();
   up()->calls.clear();

   ASSERT_TRUE(hub()->SetControlPointValues(Addrs({1}), Vals({4}), &writer, MixerFlags()).IsOK());
   EXPECT_EQ(journal, std::vector<std::string>({"o A1=4", "o done"}));
   // The update counts as local only while the echo is being delivered; the line below finds the
   // state switched back.
   EXPECT_EQ(other.localFlags, std::vector<bool>({true}));
   EXPECT_FALSE(hub()->IsUpdateFromLocal());
   const auto sets = up()->Named("SetControlPointValues");
   ASSERT_EQ(sets.size(), 1u);
   EXPECT_EQ(sets[0].subscriber, &writer);
   ASSERT_EQ(sets[0].values.size(), 1u);
   EXPECT_EQ(sets[0].values[0].GetValueInt32(), 4);

   journal.clear();
   ASSERT_TRUE(hub()->SetControlPointValues(Addrs({1}), Vals({4}), &writer, MixerFlags()).IsOK());
   EXPECT_TRUE(journal.empty()); // an equal local value is not echoed again
}

// Both bits send the write without delivering it or storing it in the record. Bit 15 also leaves
// out the Begin and End around the upstream call.
TEST_F(HubValues, FlagBitsOneAndFifteenSkipTheEcho)
{
   JournalSubscriber other("o", journal);
   other.SetMixerGateway(hub(), false);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &other).IsOK());
   up()->calls.clear();

   ASSERT_TRUE(hub()->SetControlPointValues(Addrs({1}), Vals({4}), nullptr, Bits({1})).IsOK());
   EXPECT_TRUE(journal.empty());
   // The record exists because the address is subscribed, but its value is still unset: the write
   // went past it.
   EXPECT_EQ(hub()->GetSubscribedLocalValue(A(1))->GetValueType(), VALUE_TYPE_UNSET);
   EXPECT_EQ(up()->Names(), std::vector<std::string>({"Begin", "SetControlPointValues", "End"}));

   up()->calls.clear();
   ASSERT_TRUE(hub()->SetControlPointValues(Addrs({1}), Vals({5}), nullptr, Bits({15})).IsOK());
   EXPECT_TRUE(journal.empty());
   EXPECT_EQ(up()->Names(), std::vector<std::string>({"SetControlPointValues"})); // no batch around it
   EXPECT_EQ(up()->calls[0].text, Bits({15}).ToHexString().Cstr());

   hub()->GatewayDisconnected();
   // Skipping the echo does not skip the connection check.
   EXPECT_EQ(hub()->SetControlPointValues(Addrs({1}), Vals({5}), nullptr, Bits({15})), B_BAD_OBJECT);
}

TEST_F(HubValues, RecordsTakeLocalSetsOverUnlessBitThirteenIsSet)
{
   ControlPointAddress pan;
   ASSERT_TRUE(pan.FromString("Input Pan 2").IsOK());
   // Makers are chosen by the synthesis policy of an address, so the replacement applies to any
   // address that shares the policy of this one.
   const uint32 policy = static_cast<uint32>(GetAddressInfo(pan).GetSynthesisPolicy());
   ASSERT_TRUE(SetCallbackRecordMaker(policy, MakeTakeoverRecord).IsOK());

   JournalSubscriber s1("s1", journal);
   s1.SetMixerGateway(hub(), false);
   // The subscription makes the hub build the record, through the maker installed above.
   ASSERT_TRUE(hub()->AddMixerSubscription(ListAddressSet(pan), &s1).IsOK());
   EXPECT_TRUE(up()->SubscriptionNames().empty()); // a computed record never goes upstream
   up()->calls.clear();
   TakeoverRecord::_filterCalls = 0;

   const ListAddressSet both(pan, A(1));
   // The record takes the pan value over, so only address 1 goes up. The subscriber still hears
   // the 3; it does not hear the 4, because it does not hold address 1.
   ASSERT_TRUE(hub()->SetControlPointValues(both, Vals({3, 4}), nullptr, MixerFlags()).IsOK());
   EXPECT_EQ(TakeoverRecord::_filterCalls, 1);
   auto sets = up()->Named("SetControlPointValues");
   ASSERT_EQ(sets.size(), 1u);
   EXPECT_EQ(Indices(sets[0].addresses), std::vector<int>({1}));
   EXPECT_EQ(journal, std::vector<std::string>({"s1 A" + std::to_string(pan.GetToken(1)) + "=3"}));

   up()->calls.clear();
   ASSERT_TRUE(hub()->SetControlPointValues(ListAddressSet(pan), Vals({6}), nullptr, MixerFlags()).IsOK());
   sets = up()->Named("SetControlPointValues");
   ASSERT_EQ(sets.size(), 1u); // sent even with nothing left in it
   EXPECT_TRUE(sets[0].addresses.empty());

   up()->calls.clear();
   ASSERT_TRUE(hub()->SetControlPointValues(both, Vals({7, 8}), nullptr, Bits({13})).IsOK());
   // The second call came from the write of 6 just before. The write with bit 13 asked the record
   // nothing, so both addresses went up.
   EXPECT_EQ(TakeoverRecord::_filterCalls, 2);
   sets = up()->Named("SetControlPointValues");
   ASSERT_EQ(sets.size(), 1u);
   EXPECT_EQ(sets[0].addresses.size(), 2u);

   hub()->GatewayDisconnected();
   // Even a write that the record would take over completely is refused while disconnected.
   EXPECT_EQ(hub()->SetControlPointValues(ListAddressSet(pan), Vals({9}), nullptr, MixerFlags()), B_ERROR);
   // The maker table outlives this test, so the default is put back for the tests that follow.
   ASSERT_TRUE(SetCallbackRecordMaker(policy, nullptr).IsOK());
}

// An echo of a value that was not sent would show subscribers something the system does not have.
// Both absolute and relative writes are therefore refused before anything is delivered.
TEST_F(HubValues, AWriteThatCannotBeSentIsNotEchoed)
{
   JournalSubscriber writer("w", journal), other("o", journal);
   writer.SetMixerGateway(hub(), false);
   other.SetMixerGateway(hub(), false);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &other).IsOK());
   Receive({{1, 5}});
   hub()->GatewayDisconnected();
   journal.clear();

   EXPECT_EQ(hub()->SetControlPointValues(Addrs({1}), Vals({6}), &writer, MixerFlags()), B_BAD_OBJECT);
   EXPECT_EQ(hub()->AddControlPointValues(Addrs({1}), Vals({1}), nullptr, nullptr, &writer), B_BAD_OBJECT);
   EXPECT_TRUE(journal.empty());
   // Disconnecting has cleared the 5, and the refused 6 did not take its place.
   EXPECT_EQ(hub()->GetSubscribedLocalValue(A(1))->GetValueType(), VALUE_TYPE_UNSET);

   // After reconnection the system's own first value is the one subscribers see.
   hub()->GatewayConnected();
   journal.clear();
   // The record holds nothing at this point, so the first answer after the reconnection is taken
   // and delivered.
   Receive({{1, 9}});
   EXPECT_EQ(journal, std::vector<std::string>({"o A1=9"}));
}

TEST_F(HubValues, RelativeAddsAreBoundedAndTheLastBoundStaysInForce)
{
   JournalSubscriber s1("s1", journal);
   s1.SetMixerGateway(hub(), false);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1, 2, 3}), &s1).IsOK());
   hub()->ControlPointsUpdated(Addrs({1, 2, 3}), Vals({5, 5, 20}));
   journal.clear();
   up()->calls.clear();

   // One bound for three addresses: the last value of a shorter set applies to the rest. 5 + 10 =
   // 15 is cut to 12, 5 + 1 = 6 stays, and 20 + 0 is cut to 12 even though its delta is zero.
   const ListValueSet maximum(I32(12));
   ASSERT_TRUE(hub()->AddControlPointValues(Addrs({1, 2, 3}), Vals({10, 1, 0}), nullptr, &maximum, nullptr).IsOK());
   EXPECT_EQ(journal, std::vector<std::string>({"s1 A1=12", "s1 A2=6", "s1 A3=12"}));
   // Six flags for six deliveries: the three received values and the three echoes. Clearing the
   // journal does not clear the flags.
   EXPECT_EQ(s1.localFlags, std::vector<bool>(6, false)); // a relative echo does not count as local
   EXPECT_EQ(up()->Named("AddControlPointValues").size(), 1u);

   // A delta of another kind leaves the value as it is, and it is delivered again.
   journal.clear();
   // The held value is an integer and the delta a float, so nothing is added: 12 is sent out again
   // as it was.
   ASSERT_TRUE(hub()->AddControlPointValues(Addrs({1}), SingleValueSet(F32(2.5f)), nullptr, nullptr, nullptr).IsOK());
   EXPECT_EQ(journal, std::vector<std::string>({"s1 A1=12"}));

   const ListValueSet minimum(I32(0));
   journal.clear();
   // 6 - 50 = -44 lies below the minimum and is raised to 0.
   ASSERT_TRUE(hub()->AddControlPointValues(Addrs({2}), Vals({-50}), &minimum, nullptr, nullptr).IsOK());
   EXPECT_EQ(journal, std::vector<std::string>({"s1 A2=0"}));
}

// Copies inside a batch are collected and sent as one when it ends. Sources and destinations stay
// paired by position: 1 goes to 11 and 2 to 12.
TEST_F(HubValues, CopiesInsideABatchGoUpAsOneCombinedCopy)
{
   hub()->BeginGatewayOperationBatch(nullptr);
   ASSERT_TRUE(hub()
                   ->CopyControlPointValues(AddressSetRef(newnothrow ListAddressSet(A(1))),
                                            AddressSetRef(newnothrow ListAddressSet(A(11))))
                   .IsOK());
   ASSERT_TRUE(hub()
                   ->CopyControlPointValues(AddressSetRef(newnothrow ListAddressSet(A(2))),
                                            AddressSetRef(newnothrow ListAddressSet(A(12))))
                   .IsOK());
   EXPECT_TRUE(up()->Named("CopyControlPointValues").empty());
   hub()->EndGatewayOperationBatch(nullptr);

   auto copies = up()->Named("CopyControlPointValues");
   ASSERT_EQ(copies.size(), 1u);
   EXPECT_EQ(Indices(copies[0].addresses), std::vector<int>({1, 2}));
   ASSERT_EQ(copies[0].values.size(), 2u);
   // The recorder lists the destinations as address values, so the second one must be the partner
   // of source 2.
   EXPECT_EQ(copies[0].values[1].GetValueAddress(), A(12));

   ASSERT_TRUE(hub()
                   ->CopyControlPointValues(AddressSetRef(newnothrow ListAddressSet(A(3))),
                                            AddressSetRef(newnothrow ListAddressSet(A(13))))
                   .IsOK());
   // With no batch open the third copy goes up at once, as a second call.
   EXPECT_EQ(up()->Named("CopyControlPointValues").size(), 2u);
}

TEST_F(HubValues, ClearedCachedValuesAreForgottenSilently)
{
   JournalSubscriber s1("s1", journal);
   s1.SetMixerGateway(hub(), false);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &s1).IsOK());
   Receive({{1, 5}});
   journal.clear();
   // Address 2 has no record and is passed over. Address 1 keeps its record and its subscriber and
   // loses only the value, without any notice to the subscriber.
   hub()->ClearCachedValues(Addrs({1, 2}));
   EXPECT_EQ(hub()->GetSubscribedLocalValue(A(1))->GetValueType(), VALUE_TYPE_UNSET);
   EXPECT_TRUE(journal.empty());
   Receive({{1, 6}});
   EXPECT_EQ(journal, std::vector<std::string>({"s1 A1=6"}));
}

// The address is already subscribed upstream, so the hub answers a new holder from its record. The
// completion follows as it would after a received batch, and the first subscriber hears nothing
// again.
TEST_F(HubValues, ALateSubscriberHearsTheHeldValueAndItsCompletionWithoutTraffic)
{
   JournalSubscriber first("f", journal), late("l", journal);
   first.SetMixerGateway(hub(), false);
   late.SetMixerGateway(hub(), true);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &first).IsOK());
   Receive({{1, 5}});
   journal.clear();
   up()->calls.clear();
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &late).IsOK());
   EXPECT_EQ(journal, std::vector<std::string>({"l A1=5", "l done"}));
   EXPECT_TRUE(up()->SubscriptionNames().empty());
}
