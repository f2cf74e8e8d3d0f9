// Callback records: counted subscribers, immediate and fan-out delivery, the record factory with its makers, and
// the address-set view over a queue of records.
#include <gtest/gtest.h>

#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/gateways/CallbackRecordFactory.h"
#include "qorvcommon/gateways/CallbackRecordListAddressSet.h"
#include "support/HubTestSupport.h"
#include "support/LogCapture.h"

using namespace hub_test;

namespace
{

// Members are destroyed in reverse order, so record goes first, then the subscribers, and the
// journal they write into goes last. Keep that order when adding members.
class CallbackRecordTest : public ::testing::Test
{
protected:
   std::vector<std::string> journal;
   JournalSubscriber s1{"s1", journal}, s2{"s2", journal}, s3{"s3", journal};
   // No hub and no automation gateway are given, and the final false forbids synthesis, so this is
   // a plain record that the tests drive by hand.
   CallbackRecordRef record = GetCallbackRecordFromPool(A(7), nullptr, nullptr, false);
};

/** A derived record kind made by a registered maker. */
class MadeRecord : public CallbackRecord
{
public:
   // A plain record answers true here, so the factory tests can tell from this one call which kind
   // they were given.
   bool ShouldSubscribeToCallbackAddress() const override { return false; }
};

// Makers are passed as plain function pointers and cannot capture state, hence a global. A test
// that counts resets it first.
int _madeCount = 0;

// Has the signature the factory expects of a maker. The maker sets the address itself, and a
// failed allocation comes back as a null reference, not as an error code.
CallbackRecordRef MakeMadeRecord(const ControlPointAddress& address, BasicControlPointValueUpdateGateway*,
                                 IAutomationUpdateGateway*)
{
   _madeCount++;
   MadeRecord* r = newnothrow MadeRecord;
   if (r) r->SetAddress(address);
   return CallbackRecordRef(r);
}

/** An address from its text form; [1, n] test addresses have no catalogue row, so policy tests use real ones. */
ControlPointAddress ParseAddress(const char* text)
{
   // The check inside is an EXPECT because gtest's ASSERT macros return without a value and so
   // cannot be used in a function that returns one. A bad text therefore fails the test but still
   // yields an address.
   ControlPointAddress a;
   EXPECT_TRUE(a.FromString(text).IsOK()) << text;
   return a;
}

} // namespace

TEST_F(CallbackRecordTest, NewSubscriberHearsTheHeldValueAtOnceAndOnlyWhenThereIsOne)
{
   ASSERT_NE(record(), nullptr);
   EXPECT_EQ(record()->GetAddress(), A(7));
   ASSERT_TRUE(record()->AddMixerSubscriber(&s1, nullptr, nullptr).IsOK());
   EXPECT_TRUE(journal.empty());

   // SetValue only stores. s1 is already subscribed, yet the journal ends up with s2's line alone,
   // which s2 gets for joining while a value is held.
   record()->SetValue(I32(4));
   ASSERT_TRUE(record()->AddMixerSubscriber(&s2, nullptr, nullptr).IsOK());
   EXPECT_EQ(journal, std::vector<std::string>({"s2 A7=4"}));
}

TEST_F(CallbackRecordTest, SubscriberAddedThreeTimesLeavesAfterThreeRemovals)
{
   // Subscriptions are counted per subscriber: three adds make a count of 3, and the key stays in
   // the table until the third removal. A fourth removal finds nothing and reports it.
   for (int i = 0; i < 3; i++) ASSERT_TRUE(record()->AddMixerSubscriber(&s1, nullptr, nullptr).IsOK());
   for (int i = 0; i < 3; i++)
   {
      EXPECT_TRUE(record()->GetMixerSubscribers().ContainsKey(&s1)) << i;
      EXPECT_TRUE(record()->RemoveMixerSubscriber(&s1).IsOK());
   }
   EXPECT_FALSE(record()->HasMixerSubscribers());
   EXPECT_EQ(record()->RemoveMixerSubscriber(&s1), B_DATA_NOT_FOUND);
}

TEST_F(CallbackRecordTest, FanOutSkipsTheOriginatorAndOwesEachBatchSubscriberOneCompletion)
{
   SubscriberSet batch, owed;
   (void)batch.Put(&s1, Void());
   (void)batch.Put(&s3, Void());
   for (JournalSubscriber* s : {&s1, &s2, &s3}) ASSERT_TRUE(record()->AddMixerSubscriber(s, &batch, &owed).IsOK());
   // Emptied so that the counts below come from the fan-out alone and not from the three adds.
   owed.Clear();

   record()->SetValue(I32(9));
   // s3 is the originator, so it is skipped and owed nothing although it is in the batch set. s1
   // hears the value and is owed a completion; s2 hears it but is not in the batch set, so owed
   // ends with one entry.
   record()->CallbackRecordControlPointValueUpdated(&s3, &batch, &owed);
   EXPECT_EQ(journal, std::vector<std::string>({"s1 A7=9", "s2 A7=9"}));
   EXPECT_TRUE(owed.ContainsKey(&s1));
   EXPECT_EQ(owed.GetNumItems(), 1u);

   journal.clear();
   // With no originator nobody is skipped. s1 is already owed and is not entered twice, so adding
   // s3 makes two.
   record()->CallbackRecordControlPointValueUpdated(nullptr, &batch, &owed);
   EXPECT_EQ(journal, std::vector<std::string>({"s1 A7=9", "s2 A7=9", "s3 A7=9"}));
   EXPECT_EQ(owed.GetNumItems(), 2u);
}

TEST_F(CallbackRecordTest, TimeTravelDeliveryReachesOnlyTheOriginatorAndRecords)
{
   CallbackRecordRef inner(newnothrow MadeRecord);
   ASSERT_TRUE(record()->AddMixerSubscriber(&s1, nullptr, nullptr).IsOK());
   ASSERT_TRUE(record()->AddMixerSubscriber(&s2, nullptr, nullptr).IsOK());
   record()->SetValue(I32(1));
   journal.clear();
   // The originator has the opposite role from the normal fan-out: s2 is named and is the one
   // subscriber told, while s1 hears nothing.
   record()->TimeTravelCallbackRecordControlPointValueUpdated(&s2, nullptr, nullptr);
   EXPECT_EQ(journal, std::vector<std::string>({"s2 A7=1"}));
}

TEST_F(CallbackRecordTest, ResetForgetsValueAndSubscribersButKeepsTheAddress)
{
   ASSERT_TRUE(record()->AddMixerSubscriber(&s1, nullptr, nullptr).IsOK());
   record()->SetValue(I32(3));
   // Raised first so that the reset has a flag to clear; otherwise the last check on it would
   // prove nothing.
   record()->SetAwaitingFirstUpdate(true);
   record()->ResetCallback();
   EXPECT_EQ(record()->GetValue().GetValueType(), VALUE_TYPE_UNSET);
   EXPECT_FALSE(record()->HasMixerSubscribers());
   EXPECT_FALSE(record()->IsAwaitingFirstUpdate());
   EXPECT_EQ(record()->GetAddress(), A(7));
}

TEST(CallbackRecordFactory, MakersServeTheirPolicyOnlyWhenSynthesisIsAllowed)
{
   const ControlPointAddress pan = ParseAddress("Input Pan 3");
   const uint32 policy = static_cast<uint32>(GetAddressInfo(pan).GetSynthesisPolicy());
   // The rest of the test relies on a policy that accepts makers, so a catalogue change that moved
   // this address to another policy stops the test here.
   ASSERT_EQ(policy, 1u); // a fading value

   // The maker registration outlasts the test, so the current maker is kept and put back at the
   // end for later tests in the same process.
   const CallbackRecordMaker before = GetCallbackRecordMaker(policy);
   ASSERT_TRUE(SetCallbackRecordMaker(policy, MakeMadeRecord).IsOK());
   EXPECT_EQ(GetCallbackRecordMaker(policy), &MakeMadeRecord);
   _madeCount = 0;
   CallbackRecordRef derived = GetCallbackRecordFromPool(pan, nullptr, nullptr, true);
   ASSERT_NE(derived(), nullptr);
   EXPECT_EQ(_madeCount, 1);
   EXPECT_FALSE(derived()->ShouldSubscribeToCallbackAddress());
   EXPECT_EQ(derived()->GetAddress(), pan);

   // Same address and same registered maker, but synthesis is not allowed: the maker is not
   // called, so the count stays at 1.
   CallbackRecordRef plain = GetCallbackRecordFromPool(pan, nullptr, nullptr, false);
   ASSERT_NE(plain(), nullptr);
   EXPECT_EQ(_madeCount, 1);
   EXPECT_TRUE(plain()->ShouldSubscribeToCallbackAddress());
   EXPECT_EQ(plain()->GetAddress(), pan);

   // Registering null empties the slot instead of being refused.
   ASSERT_TRUE(SetCallbackRecordMaker(policy, nullptr).IsOK());
   CallbackRecordRef fallback = GetCallbackRecordFromPool(pan, nullptr, nullptr, true);
   ASSERT_NE(fallback(), nullptr);
   EXPECT_TRUE(fallback()->ShouldSubscribeToCallbackAddress()); // no maker: a plain record
   ASSERT_TRUE(SetCallbackRecordMaker(policy, before).IsOK());
}

TEST(CallbackRecordFactory, PoliciesThatAlwaysGivePlainRecordsRefuseMakers)
{
   for (uint32 policy : {0u, 7u, 11u, 19u, 31u, 38u, 200u})
      EXPECT_EQ(SetCallbackRecordMaker(policy, MakeMadeRecord), B_BAD_ARGUMENT) << policy;
   // For these policies null is a valid argument, and the maker found there is restored at once,
   // so the loop leaves the registrations as they were.
   for (uint32 policy : {1u, 12u, 37u})
   {
      const CallbackRecordMaker before = GetCallbackRecordMaker(policy);
      EXPECT_TRUE(SetCallbackRecordMaker(policy, nullptr).IsOK()) << policy;
      EXPECT_TRUE(SetCallbackRecordMaker(policy, before).IsOK()) << policy;
   }
}

TEST(CallbackRecordFactory, TimeBaseHistoryLengthIsAtLeastOne)
{
   // Must exist before the first call, since the log line is checked only after the loop.
   LogCapture log;
   const struct
   {
      const char* text;
      uint32 expected;
   } cases[] = {{"0", 1},
                {"1", 1},
                {"350", 350},
                {"junk", 1},
                {"-5", 1},
                {"-4294967295", 1},
                {"99999999999", MAX_SYSTEM_TIME_BASE_HISTORY_LENGTH}};
   // Text that is no number, zero and negatives all end at 1. Taken as an unsigned 32-bit number,
   // -5 would be 4294967291, so the expected 1 shows that it does not wrap. 99999999999 exceeds 32
   // bits and is held to the maximum.
   for (const auto& c : cases)
   {
      ApplyMaxTimeBaseHistoryLengthText(c.text);
      EXPECT_EQ(GetMaxSystemTimeBaseHistoryLength(), c.expected) << c.text;
   }
   EXPECT_TRUE(log.Contains("max_timebase_history_length: CallingSetMaxSystemTimeBaseHistoryLength(350)"));
   // The setter applies the lower limit too, so a caller that bypasses the text form cannot store
   // 0 either.
   SetMaxSystemTimeBaseHistoryLength(0);
   EXPECT_EQ(GetMaxSystemTimeBaseHistoryLength(), 1u);
   SetMaxSystemTimeBaseHistoryLength(200);
   EXPECT_EQ(GetMaxSystemTimeBaseHistoryLength(), 200u);
}

TEST(CallbackRecordListAddressSet, ViewsTheRecordsAddressesInTheListForm)
{
   // Without a queue the view acts as an empty set: default addresses at both ends are no error,
   // and the flat form still takes 4 bytes.
   const CallbackRecordListAddressSet none;
   EXPECT_EQ(none.GetSize(), 0u);
   EXPECT_EQ(none.GetFirstAddress(), ControlPointAddress());
   EXPECT_EQ(none.FlattenedSize(), 4u);
   EXPECT_TRUE(set_test::Addresses(none).empty());

   Queue<CallbackRecordRef> records;
   for (int n : {3, 1, 2}) (void)records.AddTail(GetCallbackRecordFromPool(A(n), nullptr, nullptr, false));
   // The queue is passed by pointer and declared before the view, so it outlives it. Addresses
   // come out in queue order, 3, 1, 2, not sorted.
   const CallbackRecordListAddressSet view(&records);
   EXPECT_EQ(Indices(set_test::Addresses(view)), std::vector<int>({3, 1, 2}));
   EXPECT_EQ(view.GetFirstAddress(), A(3));
   EXPECT_EQ(view.GetLastAddress(), A(2));
   EXPECT_EQ(view.GetClassName(), std::string("CallbackRecordListAddressSet"));
   // The sum starts from the list set's type code, not one of the view's own, in keeping with a
   // flat form that a ListAddressSet can read.
   EXPECT_EQ(view.CalculateChecksum(), LIST_ADDRESS_SET_TYPE_CODE + A(3).CalculateChecksum() +
                                           A(1).CalculateChecksum() + A(2).CalculateChecksum());

   // Its flat form reads back as a list of the same addresses; the view itself cannot be read into.
   std::vector<uint8> flat(view.FlattenedSize());
   // Flatten is given no size, so the buffer must already have FlattenedSize() bytes.
   view.Flatten(flat.data());
   ListAddressSet back;
   ASSERT_TRUE(back.Unflatten(flat.data(), static_cast<uint32>(flat.size())).IsOK());
   EXPECT_EQ(Indices(set_test::Addresses(back)), std::vector<int>({3, 1, 2}));
   CallbackRecordListAddressSet target(&records);
   EXPECT_EQ(target.Unflatten(flat.data(), static_cast<uint32>(flat.size())), B_UNIMPLEMENTED);

   // A cloned iterator continues independently from where it was.
   ControlPointAddressSetIterator it;
   ASSERT_TRUE(view.GetIterator(it).IsOK());
   (void)it.GetNextAddress();
   // Copied after one step, past A3. If the two shared a position, the second read below would
   // give A2 instead of A1.
   ControlPointAddressSetIterator copy(it);
   EXPECT_EQ(*it.GetNextAddress(), A(1));
   EXPECT_EQ(*copy.GetNextAddress(), A(1));
}
