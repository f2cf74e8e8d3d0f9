// Records that turn times into values: a deck's play position (and seeking it), the time left until an active
// state ends, the recent-dropout window, the time-code frame count, and the polling of control points the system
// does not push.
#include <gtest/gtest.h>

#include "DerivedTestSupport.h"
#include "qorvcommon/derived/DerivedRecordCatalogue.h"
#include "qorvcommon/derived/PollingCallbackRecord.h"
#include "qorvcommon/gateways/HubAddresses.h"
#include "qorvcommon/util/CoreUtilityFunctions.h"

using namespace derived_test;

namespace
{

const ControlPointAddress DECK_POSITION(tok::Reelbank, tok::Deck, tok::Position, 1, 2);
const ControlPointAddress DECK_PERCENT(tok::Reelbank, tok::Deck, tok::PositionPercent, 1, 2);
const ControlPointAddress DECK_TIME_BASE(tok::Reelbank, tok::Deck, tok::TimeBase, 1, 2);
const ControlPointAddress DECK_DURATION(tok::Reelbank, tok::Deck, tok::Duration, 1, 2);

ControlPointValue DeckTB(int64 t, bool flag = false)
{
   return I64(EncodeReelbankTimeBase(t, flag));
}

class TimeRecords : public DerivedFixture
{
protected:
   /** The system clock at ns, also as the hub's current system time. */
   void Tick(int64 ns)
   {
      up()->systemTime = ns;
      ClockTo(ns);
   }
};

} // namespace

TEST_F(TimeRecords, DeckPositionFollowsTheClockWhileTheDeckPlays)
{
   Subscribe(DECK_POSITION);
   Subscribe(DECK_PERCENT);
   Tick(3000000000);
   Receive({{DECK_DURATION, I64(5000000000)}, {DECK_TIME_BASE, DeckTB(1000000000, true)}});
   EXPECT_EQ(hub()->GetNumTimeBasedCallbackRecords(), 1); // someone follows the clock
   Tick(3500000000);
   EXPECT_EQ(log.Last(DECK_POSITION), I64(2500000000));
   EXPECT_EQ(log.Last(DECK_PERCENT), F32(0.5f));

   const struct
   {
      int64 timeBase;
      ControlPointValue position;
      float percent;
      bool following;
   } cases[] = {
       {0, I64(0), 0.0f, false},                     // stopped at the start
       {-1250000000, I64(1250000000), 0.25f, false}, // stopped at 1.25 s
       {INT64_MAX, ControlPointValue(), 0.0f, true}, // no position (still a positive time base)
       {3000000000, I64(500000000), 0.1f, true},     // playing since 3 s
   };
   for (const auto& c : cases)
   {
      Receive(DECK_TIME_BASE, DeckTB(c.timeBase));
      Tick(3500000000);
      EXPECT_EQ(log.Last(DECK_POSITION), c.position) << c.timeBase;
      EXPECT_EQ(log.Last(DECK_PERCENT), F32(c.percent)) << c.timeBase;
      EXPECT_EQ(hub()->GetNumTimeBasedCallbackRecords(), c.following ? 1 : 0) << c.timeBase;
   }
}

TEST_F(TimeRecords, SeekingADeckMovesItsTimeBaseAndKeepsTheFlag)
{
   Subscribe(DECK_POSITION);
   Subscribe(DECK_PERCENT);
   Tick(4000000000);
   const struct
   {
      const ControlPointAddress* address;
      int64 timeBase;
      bool flag;
      int64 duration; // 0: none received
      ControlPointValue target;
      int64 expectedTime; // of the time base sent
   } cases[] = {
       {&DECK_POSITION, -300, true, 0, I64(1000000000), -1000000000},      // stopped deck
       {&DECK_POSITION, 1000000000, true, 0, I64(1000000000), 3000000000}, // playing: now - target
       {&DECK_POSITION, 0, false, 0, I64(-5), 0},                          // negative target: 0
       {&DECK_PERCENT, -300, false, 0, F32(0.5f), 0},                      // no duration yet: 0
       {&DECK_PERCENT, -300, true, 2000000000, F32(0.25f), -500000000},    // a quarter of 2 s
   };
   for (const auto& c : cases)
   {
      if (c.duration) Receive(DECK_DURATION, I64(c.duration));
      Receive(DECK_TIME_BASE, DeckTB(c.timeBase, c.flag));
      up()->calls.clear();
      EXPECT_TRUE(Set(*c.address, c.target).IsOK());
      const auto sent = SentSets();
      ASSERT_EQ(sent.size(), 1u) << c.target.ToString().Cstr();
      EXPECT_EQ(sent[0].first, DECK_TIME_BASE);
      int64 t = 0;
      bool flag = !c.flag;
      DecodeReelbankTimeBase(sent[0].second.GetValueInt64(0), t, flag);
      EXPECT_EQ(t, c.expectedTime) << c.target.ToString().Cstr();
      EXPECT_EQ(flag, c.flag) << c.target.ToString().Cstr();
   }

   // A fraction far past the end saturates: the time base never wraps round to a deck playing since the past.
   Receive(DECK_TIME_BASE, DeckTB(1000000000));
   up()->calls.clear();
   EXPECT_TRUE(Set(DECK_PERCENT, F32(1e30f)).IsOK());
   ASSERT_EQ(SentSets().size(), 1u);
   int64 t = 0;
   bool flag = true;
   DecodeReelbankTimeBase(SentSets()[0].second.GetValueInt64(0), t, flag);
   EXPECT_LT(t, -1000000000000000000ll);
}

TEST_F(TimeRecords, RemainingTimeCountsDownToZeroAndStops)
{
   const ControlPointAddress duration(tok::CueListPlayer, tok::Active, tok::Duration, 1);
   const ControlPointAddress timeBase(tok::CueListPlayer, tok::Active, tok::TimeBase, 1);
   Subscribe(duration);
   Tick(2000000000);
   Receive(timeBase, I64(12000000000));
   Tick(2000000000);
   EXPECT_EQ(log.Last(duration), I64(10000000000));
   Tick(11000000000);
   EXPECT_EQ(log.Last(duration), I64(1000000000));
   Tick(12000000000);
   EXPECT_EQ(log.Last(duration), I64(0));
   Tick(12000001000);
   EXPECT_EQ(hub()->GetNumTimeBasedCallbackRecords(), 0); // finished: no longer follows the clock
   EXPECT_EQ(log.Last(duration), I64(0));

   // Nothing ahead, or no time at all: 0 without following the clock.
   for (const ControlPointValue& v : {I64(0), I64(-5), I32(99)})
   {
      Receive(timeBase, v);
      Tick(13000000000);
      EXPECT_EQ(log.Last(duration), I64(0)) << v.ToString().Cstr();
      EXPECT_EQ(hub()->GetNumTimeBasedCallbackRecords(), 0) << v.ToString().Cstr();
   }
   // A new end time starts over.
   Receive(timeBase, I64(15000000000));
   Tick(14000000000);
   EXPECT_EQ(log.Last(duration), I64(1000000000));
}

TEST_F(TimeRecords, ADropoutReadsTrueForTwoSecondsIncludingBothEnds)
{
   const ControlPointAddress status(tok::Reelbank, tok::Dropout, tok::Status, 4);
   const ControlPointAddress event(tok::Reelbank, tok::Dropout, tok::TimeBase, 4);
   Subscribe(status);
   EXPECT_EQ(log.Last(status), ControlPointValue()); // nothing yet
   const struct
   {
      int64 now;
      bool recent;
   } cases[] = {
       {999999000, false}, {1000000000, true}, {2500000000, true}, {3000000000, true}, {3000001000, false},
   };
   Tick(500000000);
   Receive(event, I64(1000000000));
   for (const auto& c : cases)
   {
      Tick(c.now);
      EXPECT_EQ(log.Last(status).GetValueBool(!c.recent), c.recent) << c.now;
   }
   EXPECT_EQ(hub()->GetNumTimeBasedCallbackRecords(), 0); // past the window
   // An event time of another kind is no event.
   Receive(event, I32(4000000));
   Tick(4000000000);
   EXPECT_FALSE(log.Last(status).GetValueBool(true));
   EXPECT_EQ(hub()->GetNumTimeBasedCallbackRecords(), 0);
}

TEST_F(TimeRecords, TimeCodeCountIsTheFrameNumberOfThePackedWord)
{
   const ControlPointAddress count(tok::System, tok::TimeCode, tok::Count);
   const ControlPointAddress timeCode(tok::System, tok::TimeCode);
   Subscribe(count);
   const struct
   {
      ControlPointAddress address;
      ControlPointValue value;
      int32 frames;
   } cases[] = {
       {timeCode, I32((1 << 25) | (2 << 19) | (3 << 13) | (4 << 8)), 111694},
       {ControlPointAddress(tok::System, tok::TimeCode, 5), I32(4 << 8), 111694}, // a longer address: ignored
       {timeCode, I64(1 << 8), 0},                                                // not an int32: 0
       {timeCode, I32(1 << 13), 30},                                              // one second
   };
   for (const auto& c : cases)
   {
      Receive(c.address, c.value);
      EXPECT_EQ(log.Last(count), I32(c.frames)) << c.value.ToString().Cstr();
   }
}

// ---- polling ----

namespace
{

class Polling : public TimeRecords
{
protected:
   const ControlPointAddress set{tok::Input, tok::Active, tok::Channel, tok::Set};

   /** The record's requests (the hub asks for the time on its own as well). */
   std::vector<UpstreamRecorder::Call> PollRequests() const
   {
      std::vector<UpstreamRecorder::Call> ret;
      for (const auto& c : up()->Named("RequestControlPointValues"))
         if (c.text.ends_with(":poll")) ret.push_back(c);
      return ret;
   }
   size_t Requests() const { return PollRequests().size(); }

   /** The system answers the last request with the values (none: an empty answer). */
   void Answer(std::initializer_list<ControlPointValue> values, const char* tag = nullptr)
   {
      const auto requests = PollRequests();
      ASSERT_FALSE(requests.empty());
      String upstreamTag = requests.back().text.c_str();
      if (tag) upstreamTag = upstreamTag.Substring(0, upstreamTag.IndexOf(':') + 1) + tag;
      Ref<ListAddressSet> addresses(newnothrow ListAddressSet);
      Ref<ListValueSet> vals(newnothrow ListValueSet);
      for (const ControlPointValue& v : values)
      {
         (void)addresses()->GetAddresses().AddTail(set);
         (void)vals()->GetValues().AddTail(v);
      }
      hub()->ControlPointValuesRequestReturned(upstreamTag, Ref<IControlPointAddressSet>(addresses),
                                               Ref<IControlPointValueSet>(vals));
   }
};

} // namespace

TEST_F(Polling, TheNextRequestWaitsAPeriodAfterTheAnswer)
{
   Subscribe(set);
   EXPECT_EQ(Requests(), 0u); // the clock has not ticked yet
   int64 t = 1000000000;
   Tick(t);
   ASSERT_EQ(Requests(), 1u);
   EXPECT_EQ(up()->Named("AddMixerSubscription").size(), 1u); // [System, LowLevel, TimeBase] only, never the set

   // Clock updates every 50 ms, answers 20 ms after each request: a request about every 550 ms.
   std::vector<int64> requestTimes = {t};
   for (int i = 0; i < 60; i++)
   {
      const size_t before = Requests();
      t += 50000000;
      Tick(t);
      if (Requests() > before) requestTimes.push_back(t);
      if ((Requests() > before) || (i == 0))
      {
         hub()->now += 20000;
         up()->systemTime += 20000000;
         Answer({I32(i)});
      }
   }
   ASSERT_GE(requestTimes.size(), 4u);
   for (size_t i = 2; i < requestTimes.size(); i++) EXPECT_EQ(requestTimes[i] - requestTimes[i - 1], 550000000);
   EXPECT_EQ(log.Last(set).GetValueType(), VALUE_TYPE_INT32);
}

TEST_F(Polling, AnswersAreTakenOnlyForItsTagAndOnlyTheFirstValue)
{
   Subscribe(set);
   Tick(1000000000);
   ASSERT_EQ(Requests(), 1u);
   Answer({I32(9)}, "other");
   Tick(2000000000);
   EXPECT_EQ(Requests(), 1u); // still waiting
   EXPECT_EQ(log.Last(set), ControlPointValue());

   Answer({I32(7), I32(8)});
   Tick(2100000000); // the value shows at the end of the next batch
   EXPECT_EQ(log.Last(set), I32(7));
   Tick(2600000000);
   ASSERT_EQ(Requests(), 2u);
   Answer({}); // ends the wait, keeps the value
   Tick(3000000000);
   EXPECT_EQ(Requests(), 2u); // the period counts from the empty answer
   EXPECT_EQ(log.Last(set), I32(7));
   Tick(3200000000);
   EXPECT_EQ(Requests(), 3u);

   // Other addresses neither poll nor change the value.
   Receive(ControlPointAddress(tok::Input, tok::Level, 1), I32(1));
   EXPECT_EQ(Requests(), 3u);
}

TEST_F(Polling, ALostAnswerTimesOutAndPollingGoesOn)
{
   Subscribe(set);
   Tick(1000000000);
   ASSERT_EQ(Requests(), 1u);
   const int64 timeout = POLL_ANSWER_TIMEOUT_PERIODS * CHANNEL_SET_POLL_PERIOD_NANOS;
   Tick(1000000000 + timeout - 1000);
   EXPECT_EQ(Requests(), 1u);
   EXPECT_TRUE(up()->Named("CancelControlPointValuesRequest").empty());
   Tick(1000000000 + timeout);
   EXPECT_EQ(up()->Named("CancelControlPointValuesRequest").size(), 1u);
   EXPECT_EQ(Requests(), 2u);

   // A refused request leaves nothing in flight: the next tick asks again.
   up()->result = B_ERROR;
   Answer({I32(1)});
   Tick(4000000000);
   up()->result = B_NO_ERROR;
   const size_t before = Requests();
   Tick(4050000000);
   EXPECT_EQ(Requests(), before + 1);

   // Not connected: no request; a new connection polls at once.
   Answer({I32(2)});
   hub()->GatewayDisconnected();
   Tick(6000000000);
   EXPECT_EQ(Requests(), before + 1);
   hub()->GatewayConnected();
   Tick(6050000000); // the clock starts over on the new connection
   Tick(6100000000);
   EXPECT_EQ(Requests(), before + 2);
}
