// What a channel, VGroup or the system really has: effective levels chained through the VGroups and the system,
// effective solos and effective delays, each computed once all of its inputs have arrived.
#include <gtest/gtest.h>

#include "DerivedTestSupport.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/derived/EffectiveCallbackRecords.h"
#include "qorvcommon/derived/FadingValueCallbackRecord.h"

using namespace derived_test;

namespace
{

// Tokens are placed in the order given, from position 0. The list is of int so that named tokens
// and plain channel numbers mix freely; each is narrowed to int16 and must fit.
ControlPointAddress Addr(std::initializer_list<int> tokens)
{
   ControlPointAddress ret;
   uint32 i = 0;
   for (int t : tokens) ret.SetToken(i++, static_cast<int16>(t));
   return ret;
}

const ControlPointAddress SYSTEM_EFFECTIVE = Addr({tok::System, tok::Effective, tok::Level});

// The tests subscribe to an effective address only, then feed the plain control points it is
// computed from. The records between them, such as a VGroup's effective level, are created by the
// hub on demand.
class EffectiveRecords : public DerivedFixture
{
protected:
   /** One received batch; a control point served by a fading record is fed through its companion address. */
   void Feed(std::initializer_list<std::pair<ControlPointAddress, ControlPointValue>> pairs)
   {
      // Everything between begin and end counts as one received batch, so related inputs change
      // together.
      hub()->BeginGatewayMessageReceivedBatch();
      for (const auto& p : pairs) hub()->ControlPointsUpdated(SingleAddressSet(Fed(p.first)), SingleValueSet(p.second));
      hub()->EndGatewayMessageReceivedBatch();
   }
   /** Where the system sends the control point's values. */
   static ControlPointAddress Fed(const ControlPointAddress& a)
   {
      // The choice comes from the address catalogue, so a test can name the plain control point
      // and need not know whether a fading record serves it.
      const int32 policy = GetAddressInfo(a).GetSynthesisPolicy();
      return ((policy == 1) || (policy == 2)) ? GetFadingCompanionAddress(a) : a;
   }
   /** No solo engaged for the kind. */
   void NoSolo(int16 kind, int n)
   {
      // Both flags are needed: a level waits until it knows whether the kind has a solo engaged
      // and whether this one is soloed.
      Feed({{Addr({tok::Master, kind, tok::Solo}), Bool(false)}, {Addr({kind, tok::Solo, n}), Bool(false)}});
   }
   /** VGroup n at level dB, trim 0, no mute, no solo. */
   void VGroupAt(int n, float level)
   {
      // The solo flags follow in a second batch, so on first use the VGroup's effective level is
      // complete only after NoSolo.
      Feed({{Addr({tok::VGroup, tok::Level, n}), F32(level)},
            {Addr({tok::VGroup, tok::Trim, n}), F32(0.0f)},
            {Addr({tok::VGroup, tok::Mute, n}), Bool(false)}});
      NoSolo(tok::VGroup, n);
   }
   float LastLevel(const ControlPointAddress& a) const
   {
      const ControlPointValue v = log.Last(a);
      // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns
      // a value. The fallback below is far outside the range of levels, so a value of the wrong
      // type cannot match.
      EXPECT_EQ(v.GetValueType(), VALUE_TYPE_FLOAT) << a.ToString().Cstr();
      return v.GetValueFloat(12345.0f);
   }
};

} // namespace

// The result is level + trim held between -90 and 10, or -90 when muted. For example 8 + 5 = 13
// gives 10, and -50 - 45 = -95 gives -90.
TEST_F(EffectiveRecords, SystemLevelIsLevelPlusTrimUnlessMutedWithinTheRange)
{
   const ControlPointAddress level = Addr({tok::System, tok::Level}), trim = Addr({tok::System, tok::Trim}),
                             mute = Addr({tok::System, tok::Mute});
   Subscribe(SYSTEM_EFFECTIVE);
   Feed({{level, F32(-10.0f)}, {trim, F32(3.0f)}});
   EXPECT_TRUE(log.For(SYSTEM_EFFECTIVE).empty()); // the mute has not arrived yet

   const struct
   {
      float level, trim;
      bool mute;
      float expected;
   } cases[] = {
       {-10, 3, false, -7}, {-10, 3, true, -90}, {-95, 0, false, -90}, {8, 5, false, 10}, {-50, -45, false, -90},
   };
   for (const auto& c : cases)
   {
      Feed({{level, F32(c.level)}, {trim, F32(c.trim)}, {mute, Bool(c.mute)}});
      // Exact comparison of floats is fine here, as small whole numbers and their sums have no
      // rounding.
      EXPECT_EQ(LastLevel(SYSTEM_EFFECTIVE), c.expected) << c.level << " " << c.trim << " " << c.mute;
   }
   // Sets of an effective level go nowhere and change nothing.
   up()->calls.clear();
   EXPECT_TRUE(Set(SYSTEM_EFFECTIVE, F32(0.0f)).IsOK());
   EXPECT_TRUE(SentSets().empty());
   // Still the result of the last row above, not the 0 that was set.
   EXPECT_EQ(LastLevel(SYSTEM_EFFECTIVE), -90.0f);
}

// Follows one input through joining, leaving and changing VGroups. The record must subscribe to
// the levels of the VGroups its slots name, drop those it leaves, and recompute each time.
TEST_F(EffectiveRecords, AChannelFollowsItsVGroupsAndTheirReassignment)
{
   const ControlPointAddress own = Addr({tok::Input, tok::Effective, tok::Level, 1});
   const ControlPointAddress slot0 = Addr({tok::Input, tok::VGroup, 1, 0}),
                             slot1 = Addr({tok::Input, tok::VGroup, 1, 1});
   const ControlPointAddress vgroup2 = Addr({tok::VGroup, tok::Effective, tok::Level, 2});
   const ControlPointAddress vgroup3 = Addr({tok::VGroup, tok::Effective, tok::Level, 3});
   Subscribe(own);
   // A slot holds the number of a VGroup, or -1 for none. Slot 1 must be fed even though it is
   // empty, since an unknown slot would hold the result back.
   Feed({{Addr({tok::Input, tok::Level, 1}), F32(0.0f)},
         {Addr({tok::Input, tok::Trim, 1}), F32(0.0f)},
         {slot0, I32(2)},
         {slot1, I32(-1)}});
   NoSolo(tok::Input, 1);
   // The test never subscribed to this address; the channel's record did so on learning the slot's
   // value.
   ASSERT_NE(hub()->GetCallbackRecord(vgroup2), nullptr); // the slot's VGroup level, served by its own record
   EXPECT_TRUE(log.For(own).empty());                     // waits for VGroup 2
   VGroupAt(2, -6.0f);
   EXPECT_EQ(LastLevel(own), -6.0f); // the system level never applies to an input

   // Slot 0 leaves VGroup 2: its record goes, and the channel recomputes without it.
   up()->calls.clear();
   Feed({{slot0, I32(-1)}});
   EXPECT_EQ(hub()->GetCallbackRecord(vgroup2), nullptr);
   // Leaving must reach all the way upstream: once the VGroup's record goes, its own input
   // subscriptions are removed. Several addresses are dropped, so the calls are searched for the
   // level, under the address it is fed through.
   bool vgroupLevelDropped = false;
   for (const auto& c : up()->Named("RemoveMixerSubscription"))
      for (const ControlPointAddress& a : c.addresses)
         vgroupLevelDropped = vgroupLevelDropped || (a == Fed(Addr({tok::VGroup, tok::Level, 2})));
   EXPECT_TRUE(vgroupLevelDropped);
   EXPECT_EQ(LastLevel(own), 0.0f);

   // Slot 1 joins VGroup 3: nothing new until VGroup 3's level is known.
   Feed({{slot1, I32(3)}});
   ASSERT_NE(hub()->GetCallbackRecord(vgroup3), nullptr);
   VGroupAt(3, -90.0f);
   EXPECT_EQ(LastLevel(own), -90.0f);
   // A VGroup can raise a channel too: 0 + 0 + 4 = 4.
   VGroupAt(3, 4.0f);
   EXPECT_EQ(LastLevel(own), 4.0f);

   // Another input soloed: this one is silenced.
   Feed({{Addr({tok::Master, tok::Input, tok::Solo}), Bool(true)}});
   EXPECT_EQ(LastLevel(own), -90.0f);
}

TEST_F(EffectiveRecords, AnOutputAddsTheSystemLevelOnlyWhileEnabled)
{
   const ControlPointAddress own = Addr({tok::Output, tok::Effective, tok::Level, 1});
   const ControlPointAddress enable = Addr({tok::Output, tok::System, tok::Enable, 1});
   Subscribe(own);
   // The system is muted while its enable is off, so any leak of the system level would show at
   // once: the output must be -3 - 2 = -5.
   Feed({{Addr({tok::Output, tok::Level, 1}), F32(-3.0f)},
         {Addr({tok::Output, tok::Trim, 1}), F32(-2.0f)},
         {Addr({tok::Output, tok::VGroup, 1, 0}), I32(-1)},
         {Addr({tok::Output, tok::VGroup, 1, 1}), I32(-1)},
         {Addr({tok::System, tok::Level}), F32(0.0f)},
         {Addr({tok::System, tok::Trim}), F32(0.0f)},
         {Addr({tok::System, tok::Mute}), Bool(true)},
         {enable, Bool(false)}});
   NoSolo(tok::Output, 1);
   EXPECT_EQ(LastLevel(own), -5.0f); // the muted system is ignored
   // Only the enable changes. The system values were received earlier, and the muted system's -90
   // now silences the output.
   Feed({{enable, Bool(true)}});
   EXPECT_EQ(LastLevel(own), -90.0f);
   // With the system unmuted at -4 the sum is -3 - 2 - 4 = -9.
   Feed({{Addr({tok::System, tok::Mute}), Bool(false)}, {Addr({tok::System, tok::Level}), F32(-4.0f)}});
   EXPECT_EQ(LastLevel(own), -9.0f);
}

// A crosspoint has no level of its own here, so with both slots empty the sum is 0. Its upper
// limit is not that of a level: 10 + 10 gives 20, where a level would stop at 10.
TEST_F(EffectiveRecords, ACrosspointTrimIsTheSumOfItsVGroups)
{
   const ControlPointAddress own = Addr({tok::MatrixRow, tok::Output, tok::Effective, tok::Trim, 3, 2});
   const ControlPointAddress slot0 = Addr({tok::MatrixRow, tok::Output, tok::VGroup, 3, 2, 0});
   const ControlPointAddress slot1 = Addr({tok::MatrixRow, tok::Output, tok::VGroup, 3, 2, 1});
   Subscribe(own);
   Feed({{slot0, I32(-1)}, {slot1, I32(-1)}});
   EXPECT_EQ(LastLevel(own), 0.0f);
   Feed({{slot0, I32(4)}, {slot1, I32(5)}});
   VGroupAt(4, 10.0f);
   VGroupAt(5, 10.0f);
   EXPECT_EQ(LastLevel(own), 20.0f);
   Feed({{Addr({tok::VGroup, tok::Level, 5}), F32(9.0f)}});
   EXPECT_EQ(LastLevel(own), 19.0f);
   // A silent VGroup silences the crosspoint outright: plain addition would give -90 + 9 = -81,
   // but -90 is expected.
   Feed({{Addr({tok::VGroup, tok::Mute, 4}), Bool(true)}});
   EXPECT_EQ(LastLevel(own), -90.0f);
}

TEST_F(EffectiveRecords, SoloIsTrueUnlessAnotherIsSoloed)
{
   const ControlPointAddress own = Addr({tok::Output, tok::Effective, tok::Solo, 2});
   Subscribe(own);
   // All four combinations: the result is false only when a solo is engaged for the outputs and
   // this output is not part of it.
   const struct
   {
      bool engaged, soloed, expected;
   } cases[] = {{false, false, true}, {false, true, true}, {true, false, false}, {true, true, true}};
   for (const auto& c : cases)
   {
      Feed({{Addr({tok::Master, tok::Output, tok::Solo}), Bool(c.engaged)},
            {Addr({tok::Output, tok::Solo, 2}), Bool(c.soloed)}});
      EXPECT_EQ(log.Last(own), Bool(c.expected)) << c.engaged << c.soloed;
   }
}

// Three effective values are watched together, since the VGroup's solo feeds its level, and that
// level feeds the channel.
TEST_F(EffectiveRecords, AVGroupSilencedByAnotherVGroupsSoloSilencesItsChannels)
{
   const ControlPointAddress solo = Addr({tok::VGroup, tok::Effective, tok::Solo, 2});
   const ControlPointAddress level = Addr({tok::VGroup, tok::Effective, tok::Level, 2});
   const ControlPointAddress channel = Addr({tok::Input, tok::Effective, tok::Level, 1});
   Subscribe(solo);
   Subscribe(level);
   Subscribe(channel);
   // Everything but the three flags varied below. The input's own solo stays false throughout,
   // which is why an engaged input solo silences it in the last row.
   Feed({{Addr({tok::Input, tok::Level, 1}), F32(0.0f)},
         {Addr({tok::Input, tok::Trim, 1}), F32(0.0f)},
         {Addr({tok::Input, tok::VGroup, 1, 0}), I32(2)},
         {Addr({tok::Input, tok::VGroup, 1, 1}), I32(-1)},
         {Addr({tok::Input, tok::Solo, 1}), Bool(false)},
         {Addr({tok::VGroup, tok::Level, 2}), F32(-6.0f)},
         {Addr({tok::VGroup, tok::Trim, 2}), F32(0.0f)},
         {Addr({tok::VGroup, tok::Mute, 2}), Bool(false)}});
   // With nothing silenced both levels are -6: the VGroup's own level, and the channel's 0 + 0 -
   // 6.
   const struct
   {
      bool vgroupSoloEngaged, vgroupSoloed, inputSoloEngaged, effectiveSolo;
      float vgroupLevel, channelLevel;
   } cases[] = {
       {false, false, false, true, -6, -6},
       {true, false, false, false, -90, -90}, // another VGroup soloed
       {true, true, false, true, -6, -6},
       {false, false, true, true, -6, -90}, // an input soloed: the VGroup still sounds, this input does not
   };
   for (const auto& c : cases)
   {
      Feed({{Addr({tok::Master, tok::VGroup, tok::Solo}), Bool(c.vgroupSoloEngaged)},
            {Addr({tok::VGroup, tok::Solo, 2}), Bool(c.vgroupSoloed)},
            {Addr({tok::Master, tok::Input, tok::Solo}), Bool(c.inputSoloEngaged)}});
      // LastLevel reports failures from inside the fixture, so the trace is what tells which row
      // they belong to.
      SCOPED_TRACE(::testing::Message() << c.vgroupSoloEngaged << c.vgroupSoloed << c.inputSoloEngaged);
      EXPECT_EQ(log.Last(solo), Bool(c.effectiveSolo));
      EXPECT_EQ(LastLevel(level), c.vgroupLevel);
      EXPECT_EQ(LastLevel(channel), c.channelLevel);
   }
}

// The sum of delay and trim is held between 0 and the kind's largest delay. A bypass gives 0
// whatever the trim, and a bypassed trim passes the delay through as it is, even 600 ms on an
// input whose limit is 500.
TEST_F(EffectiveRecords, DelayIsTheTrimmedDelayWithinItsRangeUnlessBypassed)
{
   const int64 ms = 1000000;
   const struct
   {
      int16 kind;
      bool bypass, trimBypass;
      // The trim may be negative: 1 ms - 2 ms would be -1 ms and becomes 0. The row with INT64_MAX
      // twice needs an addition that cannot wrap, since a wrapped sum would be negative and come
      // out as 0 instead of 500 ms.
      int64 delay, trim, expected;
   } cases[] = {
       {tok::Input, false, false, 100 * ms, 50 * ms, 150 * ms},
       {tok::Input, true, false, 100 * ms, 50 * ms, 0},
       {tok::Input, false, true, 600 * ms, 50 * ms, 600 * ms}, // trim bypassed: not clamped
       {tok::Input, false, false, 1 * ms, -2 * ms, 0},
       {tok::Input, false, false, 400 * ms, 200 * ms, 500 * ms}, // an input's largest delay
       {tok::Input, false, false, INT64_MAX, INT64_MAX, 500 * ms},
       {tok::Output, false, false, 1500 * ms, 1000 * ms, 2000 * ms}, // an output's
   };
   for (const auto& c : cases)
   {
      const ControlPointAddress own = Addr({c.kind, tok::Effective, tok::Delay, 1});
      Subscribe(own);
      Feed({{Addr({c.kind, tok::Delay, 1}), I64(c.delay)},
            {Addr({c.kind, tok::Delay, tok::Bypass, 1}), Bool(c.bypass)},
            {Addr({c.kind, tok::Delay, tok::Trim, 1}), I64(c.trim)},
            {Addr({c.kind, tok::Delay, tok::Trim, tok::Bypass, 1}), Bool(c.trimBypass)}});
      EXPECT_EQ(log.Last(own), I64(c.expected)) << c.delay << " " << c.trim;
      // Most rows share the same address, so the subscription is dropped here and the next row
      // begins with its own.
      Unsubscribe(own);
   }
}
