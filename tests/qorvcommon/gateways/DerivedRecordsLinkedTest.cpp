// A program that uses only the hub (nothing here names a derived record) still gets the derived records: the
// library's start-up registers them wherever it is linked.
#include <gtest/gtest.h>

#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/gateways/CallbackRecordFactory.h"
#include "qorvcommon/gateways/HubAddresses.h"

using namespace qorvcommon;

TEST(DerivedRecordsLinked, TheHubsFactoryMakesDerivedRecordsInAProgramThatNamesNone)
{
   const ControlPointAddress position(0x80AA, 0x8035, 3); // [MatrixRow, Position, 3]
   for (const ControlPointAddress& a : {SYSTEM_TIMEBASE_ADDRESS, position})
   {
      const corvid::uint32 policy = static_cast<corvid::uint32>(GetAddressInfo(a).GetSynthesisPolicy());
      EXPECT_NE(GetCallbackRecordMaker(policy), nullptr) << policy;
      const CallbackRecordRef r = GetCallbackRecordFromPool(a, nullptr, nullptr, true);
      ASSERT_NE(r(), nullptr);
      EXPECT_FALSE(r()->ShouldSubscribeToCallbackAddress()) << a.ToString().Cstr(); // computed here, not served
   }
}
