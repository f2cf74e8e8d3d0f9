// The hub's clock: the metering gateway's clock first, then the clock the hub asked the system for, then the
// proxy; the local pulse, the clock watcher and the fast clock switch of the metering gateway.
#include <gtest/gtest.h>

#include "qorvcommon/gateways/HubAddresses.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "support/HubTestSupport.h"
#include "support/LogCapture.h"

using namespace hub_test;

namespace
{

using HubTime = HubFixture;

// Plays the system's answer to the hub's own clock query. The tag carries no subscriber prefix, so
// the hub has to recognise it itself instead of looking for someone to hand it to.
void AnswerClock(BasicControlPointValueUpdateGateway& hub, const ControlPointAddress& address,
                 const ControlPointValue& value)
{
   hub.ControlPointValuesRequestReturned(FAKE_TIME_QUERY_TAG, AddressSetRef(newnothrow ListAddressSet(address)),
                                         ValueSetRef(newnothrow ListValueSet(value)));
}

ControlPointValue I64(int64 v)
{
   ControlPointValue ret;
   ret.SetValueInt64(v);
   return ret;
}

} // namespace

TEST_F(HubTime, TheAnsweredClockRunsOnWithTheLocalClock)
{
   up()->systemTime = 42;
   EXPECT_EQ(hub()->GetSystemTime(), 42); // nothing better yet: the proxy's answer

   JournalSubscriber s("s", journal);
   s.SetMixerGateway(hub(), true);
   // The local clock counts microseconds and the system clock nanoseconds. The answer is taken at
   // local 1000000; two million microseconds later the result is 5000000000 + 2000000 * 1000 =
   // 7000000000.
   hub()->now = 1000000;
   AnswerClock(*hub(), SYSTEM_TIMEBASE_ADDRESS, I64(5000000000ll));
   hub()->now = 3000000;
   EXPECT_EQ(hub()->GetSystemTime(), 7000000000ll);
   EXPECT_TRUE(journal.empty()); // no subscriber hears the hub's own query

   AnswerClock(*hub(), A(1), I64(1)); // another address changes nothing
   EXPECT_EQ(hub()->GetSystemTime(), 7000000000ll);
   AnswerClock(*hub(), SYSTEM_TIMEBASE_ADDRESS, F32(1.0f)); // a value of another kind clears it
   EXPECT_EQ(hub()->GetSystemTime(), 42);

   // A valid answer is put in place first, so that falling back to the proxy's 42 shows the reset
   // at work.
   AnswerClock(*hub(), SYSTEM_TIMEBASE_ADDRESS, I64(10));
   hub()->ResetFakeTime();
   EXPECT_EQ(hub()->GetSystemTime(), 42);
}

// The three sources are ranked, not compared: the meter's 555 replaces the answered 100000
// although it is the smaller number.
TEST_F(HubTime, TheMeteringClockWinsOnceItHasHadAPacket)
{
   Ref<MeteringRecorder> meter(newnothrow MeteringRecorder);
   hub()->SetMixerGateway(meter(), true);
   hub()->now = 0;
   AnswerClock(*hub(), SYSTEM_TIMEBASE_ADDRESS, I64(100000));
   EXPECT_EQ(hub()->GetSystemTime(), 100000); // the meter has no clock yet (INT64_MAX)
   meter()->clock = 555;
   EXPECT_EQ(hub()->GetSystemTime(), 555);

   meter()->lastClockPacket = 77;
   uint64 when = 0;
   // Starts as true so that the false found below must have been written by the call.
   bool metered = true;
   ASSERT_TRUE(hub()->GetLastUDPPacketReceiveTime(when, &metered).IsOK());
   EXPECT_EQ(when, 77u);
   EXPECT_FALSE(metered);
   meter()->panicked = true;
   EXPECT_TRUE(hub()->IsUDPPanicked());
   // Without a metering gateway there is no panic to report, and asking for its last packet time
   // fails with B_BAD_OBJECT.
   hub()->SetMixerGateway(nullptr, false);
   EXPECT_FALSE(hub()->IsUDPPanicked());
   EXPECT_EQ(hub()->GetLastUDPPacketReceiveTime(when, nullptr), B_BAD_OBJECT);
}

TEST_F(HubTime, TheClockIsAskedForAgainAfterTenMinutesOfUpdates)
{
   JournalSubscriber s("s", journal);
   s.SetMixerGateway(hub(), false);
   ASSERT_TRUE(hub()->AddMixerSubscription(Addrs({1}), &s).IsOK());
   // Disconnecting and connecting again fixes the moment of the last clock query at 5000000000,
   // from which the ten minutes are measured.
   hub()->GatewayDisconnected();
   hub()->now = 5000000000;
   hub()->GatewayConnected(); // asks at once
   up()->calls.clear();

   // Ten minutes are 600000000 microseconds and the limit is strict: an update at 5600000000 asks
   // for nothing, one at 5600000001 does. The test sends an update each time, since that is what
   // leads the hub to look at the interval.
   hub()->now += 600000000;
   Receive({{1, 1}});
   EXPECT_TRUE(up()->Named("RequestControlPointValues").empty());
   hub()->now += 1;
   Receive({{1, 2}});
   const auto asked = up()->Named("RequestControlPointValues");
   ASSERT_EQ(asked.size(), 1u);
   EXPECT_EQ(asked[0].text, FAKE_TIME_QUERY_TAG);
   ASSERT_EQ(asked[0].addresses.size(), 1u);
   EXPECT_EQ(asked[0].addresses[0], SYSTEM_TIMEBASE_ADDRESS);
}

TEST_F(HubTime, TheLocalPulseCountsUpOnItsAddress)
{
   JournalSubscriber s("s", journal);
   s.SetMixerGateway(hub(), true);
   ASSERT_TRUE(hub()->AddMixerSubscription(SingleAddressSet(SYSTEM_PULSE_ADDRESS), &s).IsOK());
   // Drops whatever the subscription itself delivered, so the journal holds the pulses alone.
   journal.clear();
   hub()->LocalPulse();
   hub()->LocalPulse();
   const std::string pulse = "s A" + std::to_string(SYSTEM_PULSE_ADDRESS.GetToken(1));
   // Each pulse raises the count by one and is delivered with its own completion, as if it were a
   // received batch of one value.
   EXPECT_EQ(journal, std::vector<std::string>({pulse + "=1", "s done", pulse + "=2", "s done"}));
   EXPECT_EQ(hub()->GetLocalPulseCount(), 2);
}

TEST_F(HubTime, TheClockWatcherHoldsTheTimeBaseOnce)
{
   hub()->SetAlwaysWatchTheClock(true);
   // Switching on twice must not add a second hold, otherwise the single switch-off below would
   // leave the subscription in place.
   hub()->SetAlwaysWatchTheClock(true);
   EXPECT_TRUE(hub()->IsWatchingTheClock());
   // The time base is computed here from the system's clock readings and the pulses: those go upstream.
   auto adds = up()->Named("AddMixerSubscription");
   ASSERT_EQ(adds.size(), 1u);
   EXPECT_EQ(adds[0].addresses,
             std::vector<ControlPointAddress>({SYSTEM_PULSE_ADDRESS, ControlPointAddress(0x8009, 0x8030, 0x8034)}));
   // The time base has a local record although its address is not among those sent upstream.
   EXPECT_NE(hub()->GetSubscribedLocalValue(SYSTEM_TIMEBASE_ADDRESS), nullptr);
   EXPECT_EQ(hub()->GetNumTimeBasedCallbackRecords(), 1);

   hub()->SetAlwaysWatchTheClock(false);
   EXPECT_FALSE(hub()->IsWatchingTheClock());
   EXPECT_EQ(up()->Named("RemoveMixerSubscription").size(), 1u);
   EXPECT_EQ(hub()->GetNumTimeBasedCallbackRecords(), 0);
   EXPECT_EQ(hub()->GetSubscribedLocalValue(SYSTEM_TIMEBASE_ADDRESS), nullptr);
   hub()->SetAlwaysWatchTheClock(true); // destroyed with the hub
}

// The count runs from 1 to 2 and then to 0 with the meter attached, and the meter hears one switch
// on and one switch off. Which step switches it on is left open here.
TEST_F(HubTime, TimeBasedRecordsSwitchTheFastClock)
{
   hub()->AdjustNumberOfTimeBasedCallbackRecords(+1); // no metering gateway: only the count
   EXPECT_EQ(hub()->GetNumTimeBasedCallbackRecords(), 1);
   Ref<MeteringRecorder> meter(newnothrow MeteringRecorder);
   hub()->SetMixerGateway(meter(), true);
   hub()->AdjustNumberOfTimeBasedCallbackRecords(+1);
   hub()->AdjustNumberOfTimeBasedCallbackRecords(-2);
   // The recorder keeps bare addresses. The hub's address can differ with the base class it is
   // seen through, so the expected pointers are cast to the subscriber interface first.
   const std::vector<std::pair<const void*, bool>> expected = {
       {static_cast<IControlPointValueSubscriber*>(hub()), true},
       {static_cast<IControlPointValueSubscriber*>(hub()), false}};
   EXPECT_EQ(meter()->fastClockCalls, expected);
   hub()->SetMixerGateway(nullptr, false);
}

TEST(ClockWatcher, AFailedSubscriptionIsLoggedAndTheWatcherStaysRegistered)
{
   LogCapture log;
   Ref<UpstreamRecorder> gateway(newnothrow UpstreamRecorder);
   gateway()->result = B_IO_ERROR;
   {
      DummyClockWatcher watcher(gateway());
      // The failed subscription does not undo the registration: the watcher still names its
      // gateway.
      EXPECT_EQ(watcher.GetMixerGatewayPointer(), gateway());
      ASSERT_EQ(gateway()->Named("AddMixerSubscription").size(), 1u);
      EXPECT_EQ(gateway()->Named("AddMixerSubscription")[0].addresses,
                std::vector<ControlPointAddress>({SYSTEM_TIMEBASE_ADDRESS}));
   }
   EXPECT_TRUE(log.Contains("ClockWatcher:  Couldn't subscribe to system timebase! [I/O Error]"));
   // A null gateway is accepted and leaves the watcher unattached.
   DummyClockWatcher none(nullptr);
   EXPECT_EQ(none.GetMixerGatewayPointer(), nullptr);
}
