// Fading values: the companion address's plain value shown as it is, a fade interpolated at the system time while
// the record follows the clock, and sets redirected to the companion address.
#include <gtest/gtest.h>

#include "DerivedTestSupport.h"
#include "qorvcommon/derived/FadingValueCallbackRecord.h"
#include "qorvcommon/gateways/HubAddresses.h"

using namespace derived_test;

namespace
{

class FadingValues : public DerivedFixture
{
protected:
   FadingValueCallbackRecord* Record(const ControlPointAddress& a)
   {
      return dynamic_cast<FadingValueCallbackRecord*>(hub()->GetCallbackRecord(a));
   }

   const ControlPointAddress crossfade = Parse("MatrixRow Trajectory Crossfade 3");
   const ControlPointAddress companion = Parse("TimeBase MatrixRow Trajectory Crossfade 3");
};

} // namespace

TEST_F(FadingValues, TheCompanionIsTheAddressBehindTimeBase)
{
   EXPECT_EQ(GetFadingCompanionAddress(crossfade), companion);
   EXPECT_EQ(GetFadingCompanionAddress(Parse("System Level")), Parse("TimeBase System Level"));
   const ControlPointAddress full(1, 2, 3, 4, 5, 6, 7, 8);
   EXPECT_EQ(GetFadingCompanionAddress(full), ControlPointAddress(tok::TimeBase, 1, 2, 3, 4, 5, 6, 7));
}

TEST_F(FadingValues, APlainValueIsShownAsItIsWithoutTheClock)
{
   Subscribe(crossfade);
   ASSERT_NE(Record(crossfade), nullptr);
   EXPECT_TRUE(log.For(crossfade).empty()); // nothing before the system says something
   EXPECT_EQ(up()->Named("AddMixerSubscription").size(), 1u);
   EXPECT_EQ(up()->Named("AddMixerSubscription")[0].addresses, std::vector<ControlPointAddress>({companion}));

   Receive(companion, F32(0.25f));
   EXPECT_EQ(log.Last(crossfade), F32(0.25f));
   EXPECT_FALSE(Record(crossfade)->IsFollowingTime());
   EXPECT_EQ(hub()->GetCallbackRecord(SYSTEM_TIMEBASE_ADDRESS), nullptr);
}

TEST_F(FadingValues, AFadeIsInterpolatedAtTheSystemTimeWhileItRuns)
{
   Subscribe(crossfade);
   Receive(companion, Fade({{2000000000, F32(-1.0f)}, {4000000000, F32(1.0f)}}));
   FadingValueCallbackRecord* r = Record(crossfade);
   ASSERT_NE(r, nullptr);
   EXPECT_TRUE(r->IsFollowingTime()); // the fade has not started, but its start is known
   ASSERT_NE(hub()->GetCallbackRecord(SYSTEM_TIMEBASE_ADDRESS), nullptr);

   ClockTo(1000000000);
   EXPECT_EQ(log.Last(crossfade).GetValueFloat(), -1.0f);
   ClockTo(3000000000);
   EXPECT_FLOAT_EQ(log.Last(crossfade).GetValueFloat(), 0.0f);
   ClockTo(3500000000);
   EXPECT_FLOAT_EQ(log.Last(crossfade).GetValueFloat(), 0.5f);
   ClockTo(4500000000);
   EXPECT_EQ(log.Last(crossfade).GetValueFloat(), 1.0f);
   EXPECT_FALSE(r->IsFollowingTime()); // over: the clock is let go
   EXPECT_EQ(hub()->GetCallbackRecord(SYSTEM_TIMEBASE_ADDRESS), nullptr);
}

TEST_F(FadingValues, ASetGoesToTheCompanionAddressOnly)
{
   Subscribe(crossfade);
   up()->calls.clear();
   ASSERT_TRUE(Set(crossfade, F32(0.5f)).IsOK());
   const auto sent = SentSets();
   ASSERT_EQ(sent.size(), 1u);
   EXPECT_EQ(sent[0].first, companion);
   EXPECT_EQ(sent[0].second, F32(0.5f));
   EXPECT_EQ(Record(crossfade)->GetInputValue(), F32(0.5f));

   // A whole fade set by a client travels the same way.
   up()->calls.clear();
   const ControlPointValue fade = Fade({{1, F32(0.0f)}, {2, F32(1.0f)}});
   ASSERT_TRUE(Set(crossfade, fade).IsOK());
   ASSERT_EQ(SentSets().size(), 1u);
   EXPECT_EQ(SentSets()[0].first, companion);
   EXPECT_EQ(SentSets()[0].second.GetValueType(), VALUE_TYPE_VLIST);
}
