// The derived-record framework: which addresses get derived records, publishing through the hub, the schedule of
// recalculations, following the clock, and records going back to their pools detached.
#include <gtest/gtest.h>

#include "DerivedTestSupport.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/derived/DerivedRecordCatalogue.h"
#include "qorvcommon/derived/FadingValueCallbackRecord.h"
#include "qorvcommon/derived/TimeBasedSyntheticCallbackRecord.h"
#include "qorvcommon/gateways/HubAddresses.h"

using namespace derived_test;

namespace
{

/** Counts its recalculations; its value is whatever the test puts in next. */
class CountingRecord : public SyntheticCallbackRecord
{
public:
   ControlPointValue next;
   mutable int computed = 0;

   ControlPointValue CalculateSyntheticValue() const override
   {
      computed++;
      return next;
   }
   void ControlPointValueUpdated(const ControlPointAddress&, const ControlPointValue&) override
   {
      ScheduleUpdateSyntheticValue();
   }
};

/** Needs the clock while `required` is set; keeps the time of each recalculation. */
class ClockRecord : public TimeBasedSyntheticCallbackRecord
{
public:
   bool required = false;
   mutable std::vector<int64> nows;

   bool AreTimeUpdatesRequired(int64) const override { return required; }
   ControlPointValue CalculateSyntheticValue() const override
   {
      nows.push_back(GetNow());
      return I64(GetNow());
   }
};

using SyntheticRecords = DerivedFixture;

} // namespace

TEST(DerivedCatalogue, AddressesOfThePoliciesBuiltHereGetDerivedRecords)
{
   const struct
   {
      const char* address;
      bool derived;
   } cases[] = {
       {"MatrixRow Trajectory Crossfade 3", true},
       {"Input Pan 2", true},
       {"System TimeBase", true},
       {"System TimeBase Deviance", true},
       {"System TimeBase 1", false},    // no address-info row of its own
       {"Input Delay Bypass 1", false}, // policy 7: always plain
       {"Input Name 1", false},         // policy 31: always plain
       {"Input Effective Level 1", true},
       {"TimeBase MatrixRow Trajectory Crossfade 3", false},
   };
   for (const auto& c : cases)
   {
      const CallbackRecordRef r = GetCallbackRecordFromPool(Parse(c.address), nullptr, nullptr, true);
      ASSERT_NE(r(), nullptr) << c.address;
      EXPECT_EQ(!r()->ShouldSubscribeToCallbackAddress(), c.derived) << c.address;
      EXPECT_EQ(dynamic_cast<SyntheticCallbackRecord*>(r()) != nullptr, c.derived) << c.address;
   }

   // Exactly the policies of the catalogue have makers.
   const Queue<uint32>& served = GetDerivedCallbackRecordPolicies();
   for (uint32 policy = 0; policy <= 38; policy++)
      EXPECT_EQ(GetCallbackRecordMaker(policy) != nullptr, served.IndexOf(policy) >= 0) << policy;
}

TEST_F(SyntheticRecords, APooledRecordGoesBackToItsPoolDetachedFromTheHub)
{
   // A record the hub made only to ask it about a set, and then dropped without resetting it.
   const ControlPointAddress crossfade = Parse("MatrixRow Trajectory Crossfade 3");
   CallbackRecordRef r = GetCallbackRecordFromPool(crossfade, hub(), nullptr, true);
   ASSERT_NE(r(), nullptr);
   auto* record = dynamic_cast<SyntheticCallbackRecord*>(r());
   ASSERT_NE(record, nullptr);
   EXPECT_TRUE(hub()->IsRegisteredSubscriber(record));
   EXPECT_TRUE(hub()->SubscriberHasControlPointSubscriptions(record));
   r.Reset();
   EXPECT_FALSE(hub()->IsRegisteredSubscriber(record)); // the hub must not keep a pointer into the pool
   EXPECT_EQ(hub()->GetCallbackRecord(GetFadingCompanionAddress(crossfade)), nullptr);
}

TEST_F(SyntheticRecords, OnlyAChangedValueIsPublished)
{
   Ref<CountingRecord> rec(newnothrow CountingRecord); // records on the hub's dirty list are held by reference
   CountingRecord& r = *rec();
   r.SetupCallback(hub(), A(9));
   ASSERT_TRUE(r.AddMixerSubscriber(&log, nullptr, nullptr).IsOK());

   r.SetSyntheticValue(I32(5));
   r.SetSyntheticValue(I32(5));
   ControlPointValue stamped = I32(5);
   stamped.SetTimeStamp(77);
   r.SetSyntheticValue(stamped); // only the time stamp differs
   ControlPointValue clp = stamped;
   clp.SetCLP(3);
   r.SetSyntheticValue(clp);
   ASSERT_EQ(log.For(A(9)).size(), 3u);
   EXPECT_EQ(log.For(A(9))[1].GetTimeStamp(), 77);
   (void)r.RemoveMixerSubscriber(&log);
}

TEST_F(SyntheticRecords, ARecalculationWaitsForTheNextBatchUnlessReschedulingIsOn)
{
   for (const bool reschedule : {false, true})
   {
      SCOPED_TRACE(reschedule);
      SetRescheduleRequestsEnabled(reschedule);
      Ref<CountingRecord> rec(newnothrow CountingRecord);
      CountingRecord& r = *rec();
      r.SetupCallback(hub(), A(9));
      ASSERT_TRUE(hub()->AddMixerSubscription(SingleAddressSet(A(1)), &r).IsOK());

      r.ScheduleUpdateSyntheticValue(); // as from a set, outside any batch of inputs
      r.ScheduleUpdateSyntheticValue();
      hub()->FlushControlPointUpdates();
      EXPECT_EQ(r.computed, reschedule ? 1 : 0);

      Receive(A(1), I32(1));
      EXPECT_EQ(r.computed, reschedule ? 2 : 1);
      EXPECT_FALSE(r.IsUpdatePending());
      r.ResetCallback();
   }
   SetRescheduleRequestsEnabled(false);
}

TEST_F(SyntheticRecords, ATimeBasedRecordFollowsTheClockOnlyWhileItNeedsIt)
{
   Ref<ClockRecord> rec(newnothrow ClockRecord);
   ClockRecord& r = *rec();
   r.SetupCallback(hub(), A(9));
   r.required = true;
   r.UpdateSyntheticValue();
   EXPECT_TRUE(r.IsFollowingTime());
   ASSERT_NE(hub()->GetCallbackRecord(SYSTEM_TIMEBASE_ADDRESS), nullptr);
   EXPECT_TRUE(r.nows.empty()); // following, but no clock value yet

   ClockTo(2000000000);
   EXPECT_EQ(r.nows, std::vector<int64>({2000000000}));

   r.required = false;
   ClockTo(3000000000);
   EXPECT_EQ(r.nows, std::vector<int64>({2000000000, 3000000000})); // once more, with the last time
   EXPECT_FALSE(r.IsFollowingTime());
   EXPECT_EQ(r.GetNow(), 0);
   EXPECT_EQ(hub()->GetCallbackRecord(SYSTEM_TIMEBASE_ADDRESS), nullptr); // nobody else wanted the clock
   r.ResetCallback();
}
