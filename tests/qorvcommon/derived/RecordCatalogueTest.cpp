// The whole catalogue of derived records: every synthesis policy gets the record class it names for an address of
// that policy, and every pooled class goes back to its pool detached from both gateways.
#include <gtest/gtest.h>

#include <functional>

#include "DerivedTestSupport.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/derived/DBObjectAttributeCallbackRecords.h"
#include "qorvcommon/derived/DeckPositionCallbackRecord.h"
#include "qorvcommon/derived/EffectiveCallbackRecords.h"
#include "qorvcommon/derived/FadingDecibelValueCallbackRecord.h"
#include "qorvcommon/derived/FadingValueCallbackRecord.h"
#include "qorvcommon/derived/InputlessCallbackRecords.h"
#include "qorvcommon/derived/MatrixLevelCallbackRecord.h"
#include "qorvcommon/derived/MatrixRowNameOrCommentCallbackRecord.h"
#include "qorvcommon/derived/MatrixRowPositionCallbackRecord.h"
#include "qorvcommon/derived/PointDetailCallbackRecord.h"
#include "qorvcommon/derived/PolarMatrixRowPositionCallbackRecord.h"
#include "qorvcommon/derived/PollingCallbackRecord.h"
#include "qorvcommon/derived/RBEnvelopeCallbackRecord.h"
#include "qorvcommon/derived/SystemTimeBaseCallbackRecord.h"
#include "qorvcommon/derived/TesseraMapCallbackRecords.h"
#include "qorvcommon/derived/TestIndexCallbackRecord.h"
#include "qorvcommon/derived/TimeCountCallbackRecords.h"
#include "qorvcommon/derived/TrajectoryMovingCallbackRecords.h"
#include "qorvcommon/derived/TrajectoryPlaybackCallbackRecords.h"
#include "qorvcommon/derived/WrapperCallbackRecords.h"
#include "qorvcommon/gateways/CallbackRecordFactory.h"

using namespace derived_test;

namespace
{

using IsClass = std::function<bool(const CallbackRecord*)>;

template <class R>
IsClass Is()
{
   // The cast also succeeds for classes derived from R, so a case passes for a subclass of the
   // record it names. A null record gives false.
   return [](const CallbackRecord* r) { return dynamic_cast<const R*>(r) != nullptr; };
}

/** A plain record: the hub subscribes its address at the system. */
bool IsPlain(const CallbackRecord* r)
{
   // A null record would pass the cast test and then be dereferenced, so callers check the record
   // for null first. Both conditions are needed: the record is no synthetic one, and it asks for
   // its own address upstream.
   return (dynamic_cast<const SyntheticCallbackRecord*>(r) == nullptr) && r->ShouldSubscribeToCallbackAddress();
}

// One row of the catalogue: the policy number, an address in text form that must carry this
// policy, and the check that the record made for it has to pass.
struct PolicyCase
{
   int policy;
   const char* address;
   IsClass is;
};

// The table is built on the first call and then shared, so both loops of the test below walk the
// same rows.
const std::vector<PolicyCase>& PolicyCases()
{
   static const std::vector<PolicyCase> cases = {
       {1, "MatrixRow Trajectory Crossfade 3", Is<FadingValueCallbackRecord>()},
       {2, "System Level", Is<FadingDecibelValueCallbackRecord>()},
       {3, "MatrixRow Output Level 3 2", Is<MatrixLevelCallbackRecord>()},
       {4, "Reelbank Deck Position 1 2", Is<DeckPositionCallbackRecord>()},
       {5, "MatrixRow Position 3", Is<MatrixRowPositionCallbackRecord>()},
       {6, "MatrixRow Trajectory Active Level 3", Is<EffectiveTrajectoryParameterCallbackRecord>()},
       {7, "Input Delay Bypass 1", IsPlain},
       {8, "CueListPlayer Active Duration 1", Is<AutomationActiveDurationCallbackRecord>()},
       {9, "MatrixRow Trajectory Position 3", Is<MatrixRowTrajectoryPositionCallbackRecord>()},
       {10, "Info Input Level 1", Is<AddressInfoCallbackRecord>()},
       {12, "System TimeBase", Is<SystemTimeBaseCallbackRecord>()},
       {13, "Reelbank Dropout Status 1", Is<AfterEventCallbackRecord>()},
       {14, "Input Active Channel Set", Is<PollingCallbackRecord>()},
       {15, "Input Channel Test Active Index", Is<TestIndexCallbackRecord>()},
       {16, "System Network Settings", Is<NetworkSettingsCallbackRecord>()},
       {17, "MatrixRow Active Triset Name A 3", Is<TrisetNameCallbackRecord>()},
       {18, "System TimeCode Count", Is<MTCCountCallbackRecord>()},
       {20, "MatrixRow Position X 3", Is<PointDetailCallbackRecord>()},
       {21, "Reelbank Deck Track Level 1 2 5", Is<RBEnvelopeCallbackRecord>()},
       {22, "Input Effective Level 1", Is<EffectiveLevelCallbackRecord>()},
       {23, "Input Effective Solo 1", Is<EffectiveSoloCallbackRecord>()},
       {24, "Cue Name 11", Is<NameOrCommentCallbackRecord>()},
       {25, "Input Effective Delay 1", Is<EffectiveDelayCallbackRecord>()},
       {26, "ASCII System Level", Is<StringWrapperCallbackRecord>()},
       {27, "Normalized Input Level 3", Is<NormalizedWrapperCallbackRecord>()},
       {28, "MatrixRow Trajectory Moving 3", Is<MatrixRowTrajectoryMovingCallbackRecord>()},
       {29, "System Meter Fault", Is<UDPPanicCallbackRecord>()},
       {30, "System AVB Network Enable 1", Is<AVBFailoverCallbackRecord>()},
       {31, "Input Name 1", IsPlain},
       {32, "Tessera Status 4", Is<TesseraStatusCallbackRecord>()},
       {33, "MatrixRow Trajectory Active WaitTime Duration 3", Is<IntroDurationCallbackRecord>()},
       {34, "System AVB PresentationTime", Is<AVBPresentationTimeCallbackRecord>()},
       {35, "MatrixRow Trajectory Name 3", Is<MatrixRowNameOrCommentCallbackRecord>()},
       {36, "System TimeBase Deviance", Is<SystemTimeBaseDevianceCallbackRecord>()},
       {37, "MatrixRow PolarPosition 3", Is<PolarMatrixRowPositionCallbackRecord>()},
   };
   return cases;
}

using RecordCatalogue = DerivedFixture;

} // namespace

// Walks the table twice: first to make a record for every row, then to prove that no policy number
// was left out of the table.
TEST_F(RecordCatalogue, EveryPolicyGetsItsRecordClassOnTheHub)
{
   for (const PolicyCase& c : PolicyCases())
   {
      const ControlPointAddress a = Parse(c.address);
      // Checks the row itself before the record. If an address moves to another policy in the
      // catalogue, the test stops here with that address instead of reporting a wrong record class
      // further down.
      ASSERT_EQ(static_cast<int>(GetAddressInfo(a).GetSynthesisPolicy()), c.policy) << c.address;
      // The last argument asks for synthesis. The same call with false further down must give a
      // plain record for the same address.
      CallbackRecordRef r = GetCallbackRecordFromPool(a, hub(), automation(), true);
      ASSERT_NE(r(), nullptr) << c.address;
      EXPECT_TRUE(c.is(r())) << "policy " << c.policy << ": " << c.address;
      EXPECT_EQ(r()->GetAddress(), a) << c.address;
      // Plain rows such as policies 7 and 31 skip this block, since they have no synthetic record
      // to look up in the hub.
      if (auto* s = dynamic_cast<SyntheticCallbackRecord*>(r()))
      {
         // Nobody has subscribed to the record at this point. Being made for the hub is enough to
         // register it, and ResetCallback alone must undo that while the test still holds its
         // reference.
         EXPECT_TRUE(hub()->IsRegisteredSubscriber(s)) << c.address;
         r()->ResetCallback();
         EXPECT_FALSE(hub()->IsRegisteredSubscriber(s)) << c.address;
      }
      // Without synthesis every address gets a plain record.
      CallbackRecordRef plain = GetCallbackRecordFromPool(a, hub(), automation(), false);
      ASSERT_NE(plain(), nullptr);
      EXPECT_TRUE(IsPlain(plain())) << c.address;
   }
   // Every policy from 1 to 37 is in the table.
   for (int policy = 1; policy <= 37; policy++)
   {
      // A new policy above 37 is not noticed by this loop, so its upper bound has to grow together
      // with the table.
      if ((policy == 11) || (policy == 19)) continue; // no address carries them; plain like 7 and 31
      bool found = false;
      for (const PolicyCase& c : PolicyCases()) found = found || (c.policy == policy);
      EXPECT_TRUE(found) << policy;
   }
}

// Takes each address through two ways of leaving: reset first and then released, or released
// without a reset. Both must end with neither gateway holding the record.
TEST_F(RecordCatalogue, APooledRecordReturnsToItsPoolDetachedFromBothGateways)
{
   // Name and comment of the same cue are both listed, as are records that use the automation
   // gateway and records that may not. The code below finds out by a cast which kind it has.
   const char* pooled[] = {"MatrixRow Trajectory Crossfade 3",
                           "System Level",
                           "Input Effective Level 1",
                           "Input Effective Solo 1",
                           "Cue Name 11",
                           "Cue Comment 11",
                           "Input Effective Delay 1",
                           "Normalized Input Level 3",
                           "MatrixRow Trajectory Name 3"};
   for (const char* text : pooled)
      for (bool resetFirst : {true, false})
      {
         CallbackRecordRef r = GetCallbackRecordFromPool(Parse(text), hub(), automation(), true);
         ASSERT_NE(r(), nullptr) << text;
         auto* record = dynamic_cast<SyntheticCallbackRecord*>(r());
         ASSERT_NE(record, nullptr) << text;
         // Null when the record does not implement the automation interface. Otherwise it is the
         // address of that base part, which can differ from the address in record, so each gateway
         // is asked with its own pointer.
         const void* asAutomationSubscriber = dynamic_cast<IAutomationSubscriber*>(r());
         // Reads the pointer and the gateway anew at each call, so the same question can be put
         // before the reset, after it and after the release. A record without the interface counts
         // as not held.
         auto heldByAutomation = [&] { return asAutomationSubscriber && automation()->Holds(asAutomationSubscriber); };
         ASSERT_TRUE(hub()->IsRegisteredSubscriber(record)) << text;
         // A record with the interface must already be held by the automation gateway here, and
         // one without it must not. Without this check the later expectations of false could pass
         // for a record that was never held.
         EXPECT_EQ(heldByAutomation(), asAutomationSubscriber != nullptr) << text;
         if (resetFirst)
         {
            // What the hub does when the last subscriber leaves: the record must be off both gateways at once.
            r()->ResetCallback();
            EXPECT_FALSE(hub()->IsRegisteredSubscriber(record)) << text;
            // Leaving the register is not enough: the subscriptions that the record made for its
            // inputs must be gone as well.
            EXPECT_FALSE(hub()->SubscriberHasControlPointSubscriptions(record)) << text;
            EXPECT_FALSE(heldByAutomation()) << text;
         }
         // Gives up the test's reference. From here on the raw pointers serve just to ask the
         // gateways about the record, and its members are not used again.
         r.Reset();
         EXPECT_FALSE(hub()->IsRegisteredSubscriber(record)) << text;
         EXPECT_FALSE(heldByAutomation()) << text;
      }
}
