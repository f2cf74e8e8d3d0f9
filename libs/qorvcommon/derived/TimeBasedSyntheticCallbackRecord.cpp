/*
 * Switches a record's clock subscription on and off around its recalculations, so that the clock
 * is followed only while the value still moves. UpdateSyntheticValue asks the subclass through
 * AreTimeUpdatesRequired, changes the subscription if the answer differs from _followingTime, and
 * publishes; TakeClockUpdate stores later times and schedules the next round.
 */
#include "qorvcommon/derived/TimeBasedSyntheticCallbackRecord.h"

#include "qorvcommon/derived/DerivedTokens.h"
#include "qorvcommon/gateways/HubAddresses.h"
#include "qorvcommon/sets/SingleAddressSet.h"

using namespace corvid;

namespace qorvcommon
{

bool IsSystemTimeBaseAddress(const ControlPointAddress& address)
{
   return (address.GetToken(0) == tok::System) && (address.GetToken(1) == tok::TimeBase);
}

void TimeBasedSyntheticCallbackRecord::ResetCallback()
{
   SyntheticCallbackRecord::ResetCallback();
   _followingTime = false;
   _now = 0;
}

bool TimeBasedSyntheticCallbackRecord::IsSynthesisEnabled() const
{
   return _followingTime ? (_now > 0) : true;
}

void TimeBasedSyntheticCallbackRecord::UpdateSyntheticValue()
{
   const bool required = AreTimeUpdatesRequired(_now);
   if (required == _followingTime)
   {
      ComputeAndSetIfEnabled();
      return;
   }

   const SingleAddressSet clock(SYSTEM_TIMEBASE_ADDRESS);
   if (required)
   {
      _followingTime = true;
      // The time is read at once, so the first value need not wait for a clock update to pass
      // IsSynthesisEnabled.
      _now = GetGateway()->GetSystemTime();
      if (GetGateway()->AddMixerSubscription(clock, this).IsError())
      {
         // Without the clock, one value is still published from the time just read; clearing the
         // flag first keeps IsSynthesisEnabled true.
         _followingTime = false;
         ComputeAndSetIfEnabled();
         _now = 0;
      }
      else
         ComputeAndSetIfEnabled();
   }
   else
   {
      (void)GetGateway()->RemoveMixerSubscription(clock, this);
      _followingTime = false;
      // The closing value is computed with the last clock time, so _now may be cleared only after
      // it.
      ComputeAndSetIfEnabled();
      _now = 0;
   }
}

bool TimeBasedSyntheticCallbackRecord::TakeClockUpdate(const ControlPointAddress& address,
                                                       const ControlPointValue& value)
{
   if (!IsSystemTimeBaseAddress(address)) return false;
   _now = value.GetValueInt64(0);
   ScheduleUpdateSyntheticValue();
   return true;
}

void TimeBasedSyntheticCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                const ControlPointValue& value)
{
   (void)TakeClockUpdate(address, value);
}

} // namespace qorvcommon
