/*
 * Turns time stamps and a packed time code into values for display. The first two records keep a
 * stamp from a subscribed address and compare it with the clock time of their time-based base,
 * which asks AreTimeUpdatesRequired how long to keep following. The third has no clock and
 * recalculates when its time code arrives.
 */
#include "qorvcommon/derived/TimeCountCallbackRecords.h"

#include "qorvcommon/cues/SaturatingTime.h"
#include "qorvcommon/derived/DerivedTokens.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/util/TimeCode.h"

using namespace corvid;

namespace qorvcommon
{

// ---- AutomationActiveDurationCallbackRecord ----

void AutomationActiveDurationCallbackRecord::ResetCallback()
{
   TimeBasedSyntheticCallbackRecord::ResetCallback();
   _inputValue = ControlPointValue();
}

void AutomationActiveDurationCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                                           const ControlPointAddress& address)
{
   TimeBasedSyntheticCallbackRecord::SetupCallback(hub, address);
   if (address.GetToken(0) == 0) return;
   for (uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++)
      if (address.GetToken(i) == tok::Duration)
      {
         // Only the first Duration token is replaced: [CueListPlayer, Active, Duration] reads from
         // [CueListPlayer, Active, TimeBase].
         _inputAddress = address;
         _inputAddress.SetToken(i, tok::TimeBase);
         (void)GetGateway()->AddMixerSubscription(SingleAddressSet(_inputAddress), this);
         return;
      }
   // Without a Duration token there is no input (and never the own address, which would feed on itself).
}

void AutomationActiveDurationCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                      const ControlPointValue& value)
{
   if (TakeClockUpdate(address, value))
   {
      if (value.GetValueType() == VALUE_TYPE_INT64)
      {
         const int64 now = GetNow();
         // A stamp that is not an int64, or that the clock has reached, ends the countdown; the
         // next input value clears the flag again.
         _finished =
             (now <= 0) || (_inputValue.GetValueType() != VALUE_TYPE_INT64) || (_inputValue.GetValueInt64() <= now);
      }
      return;
   }
   if ((_inputAddress.GetToken(0) != 0) && (address == _inputAddress))
   {
      _finished = false;
      _inputValue = value;
      ScheduleUpdateSyntheticValue();
   }
}

bool AutomationActiveDurationCallbackRecord::AreTimeUpdatesRequired(int64 now) const
{
   (void)now;
   // The answer rests on _finished and not on now: the base sets its time back to 0 once it stops
   // following, and against 0 any positive stamp would seem to lie ahead.
   return (!_finished) && (_inputValue.GetValueInt64(0) > 0);
}

ControlPointValue AutomationActiveDurationCallbackRecord::CalculateSyntheticValue() const
{
   int64 left = 0;
   const int64 now = GetNow();
   // With a stamp of 5000000000 and a clock at 3000000000 the result is 2000000000; from
   // 5000000000 on it is 0. An unknown clock or a stamp of another type also gives 0.
   if ((now > 0) && (_inputValue.GetValueType() == VALUE_TYPE_INT64))
      left = std::max<int64>(0, SaturatingSubtract(_inputValue.GetValueInt64(), now));
   ControlPointValue ret;
   ret.SetValueInt64(left);
   return ret;
}

// ---- AfterEventCallbackRecord ----

ControlPointAddress AfterEventCallbackRecord::GetDropoutEventAddress(const ControlPointAddress& address)
{
   return ControlPointAddress(tok::Reelbank, tok::Dropout, tok::TimeBase, address.GetToken(3));
}

void AfterEventCallbackRecord::ResetCallback()
{
   TimeBasedSyntheticCallbackRecord::ResetCallback();
   _eventTime = ControlPointValue();
}

void AfterEventCallbackRecord::SetupCallbackEx(BasicControlPointValueUpdateGateway* hub,
                                               const ControlPointAddress& address,
                                               const ControlPointAddress& eventAddress, int64 minimum, int64 maximum)
{
   _eventAddress = eventAddress;
   // INT64_MAX stands for no event, just as an unset value does through GetEventTime, so the
   // record reads false until a stamp arrives.
   _eventTime.SetValueInt64(INT64_MAX);
   _windowMinimum = minimum;
   _windowMaximum = maximum;
   TimeBasedSyntheticCallbackRecord::SetupCallback(hub, address);
   (void)GetGateway()->AddMixerSubscription(SingleAddressSet(_eventAddress), this);
}

void AfterEventCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                        const ControlPointValue& value)
{
   (void)TakeClockUpdate(address, value);
   if (address == _eventAddress)
   {
      _eventTime = value;
      ScheduleUpdateSyntheticValue();
   }
}

bool AfterEventCallbackRecord::AreTimeUpdatesRequired(int64 now) const
{
   // Until now has passed the window's end: the last recalculation while following then already reads false,
   // instead of stopping at the end itself with a true that no clock update would ever clear.
   const int64 e = GetEventTime();
   // With an event at 10 s and a window of 1 to 3 s, the clock is already followed before 11 s,
   // while the value is still false. At 13 s it is still followed, and the first later update
   // publishes false and ends it.
   return (e != INT64_MAX) && (SaturatingAdd(e, _windowMaximum) >= now);
}

ControlPointValue AfterEventCallbackRecord::CalculateSyntheticValue() const
{
   const int64 e = GetEventTime();
   bool recent = false;
   if (e != INT64_MAX)
   {
      const int64 d = SaturatingSubtract(GetNow(), e);
      // Both ends count as inside the window. A stamp later than the clock gives a negative
      // distance, which a minimum of 0 or more rejects.
      recent = (_windowMinimum <= d) && (d <= _windowMaximum);
   }
   ControlPointValue ret;
   ret.SetValueBool(recent);
   return ret;
}

// ---- MTCCountCallbackRecord ----

void MTCCountCallbackRecord::ResetCallback()
{
   SyntheticCallbackRecord::ResetCallback();
   _timeCode = 0;
}

void MTCCountCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address)
{
   SyntheticCallbackRecord::SetupCallback(hub, address);
   _timeCode = 0;
   (void)GetGateway()->AddMixerSubscription(SingleAddressSet(ControlPointAddress(tok::System, tok::TimeCode)), this);
}

void MTCCountCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                      const ControlPointValue& value)
{
   // The third token must be empty, so that an update of the record's own [System, TimeCode,
   // Count] is not taken as its input.
   if ((address.GetToken(0) != tok::System) || (address.GetToken(1) != tok::TimeCode) || (address.GetToken(2) != 0))
      return;
   _timeCode = static_cast<uint32>(value.GetValueInt32(0));
   ScheduleUpdateSyntheticValue();
}

ControlPointValue MTCCountCallbackRecord::CalculateSyntheticValue() const
{
   ControlPointValue ret;
   ret.SetValueInt32(static_cast<int32>(GetFrameCountFromMTCValue(_timeCode)));
   return ret;
}

} // namespace qorvcommon
