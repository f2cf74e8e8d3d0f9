/*
 * Reports from a row's playback time base whether the trajectory runs and how long its intro wait
 * or fade still lasts. Both records keep the latest time base and answer AreTimeUpdatesRequired
 * from it, which decides whether the clock is followed. Updates are offered to TakeClockUpdate
 * first; what it refuses is treated as a row input.
 */
#include "qorvcommon/derived/TrajectoryMovingCallbackRecords.h"

#include "qorvcommon/derived/DerivedTokens.h"
#include "qorvcommon/derived/TrajectoryPlaybackState.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/SingleAddressSet.h"

using namespace corvid;

namespace qorvcommon
{

static bool ContainsToken(const ControlPointAddress& a, int16 token)
{
   for (uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++)
      if (a.GetToken(i) == token) return true;
   return false;
}

void MatrixRowTrajectoryMovingCallbackRecord::ResetCallback()
{
   _timeBase.Reset();
   _row = -1;
   _timeCode = false;
   TimeBasedSyntheticCallbackRecord::ResetCallback();
}

void MatrixRowTrajectoryMovingCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                                            const ControlPointAddress& address)
{
   TimeBasedSyntheticCallbackRecord::SetupCallback(hub, address);
   _row = address.GetToken(3);
   const ListAddressSet inputs(ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::TimeCode, tok::Enable, _row),
                               RowTrajectoryAddress(tok::TimeBase, _row));
   (void)GetGateway()->AddMixerSubscription(inputs, this);
}

void MatrixRowTrajectoryMovingCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                       const ControlPointValue& value)
{
   if (TakeClockUpdate(address, value)) return;
   if (address.GetToken(2) == tok::TimeBase)
   {
      TakeTimeBase(value, _timeBase);
      ScheduleUpdateSyntheticValue();
   }
   else if ((address.GetToken(2) == tok::TimeCode) && (address.GetToken(3) == tok::Enable))
   {
      const bool tc = value.GetValueBool(false);
      // An unchanged mode needs no recalculation; an unset value counts as off.
      if (tc == _timeCode) return;
      _timeCode = tc;
      ScheduleUpdateSyntheticValue();
   }
}

bool MatrixRowTrajectoryMovingCallbackRecord::AreTimeUpdatesRequired(int64 now) const
{
   return (!_timeCode) && (IsTrajectoryPlayingAt(_timeBase, now));
}

ControlPointValue MatrixRowTrajectoryMovingCallbackRecord::CalculateSyntheticValue() const
{
   ControlPointValue ret;
   // The published value is the same test that keeps the clock followed, so the recalculation that
   // stops following also publishes false.
   ret.SetValueBool(AreTimeUpdatesRequired(GetNow()));
   return ret;
}

void IntroDurationCallbackRecord::ResetCallback()
{
   _timeBase.Reset();
   _row = -1;
   _wait = false;
   TimeBasedSyntheticCallbackRecord::ResetCallback();
}

void IntroDurationCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                                const ControlPointAddress& address)
{
   TimeBasedSyntheticCallbackRecord::SetupCallback(hub, address);
   // One class serves both addresses: a WaitTime token at any position selects the wait, otherwise
   // the fade is reported.
   _wait = ContainsToken(address, tok::WaitTime);
   _row = address.GetNthIndexValue(0, 0);
   (void)GetGateway()->AddMixerSubscription(SingleAddressSet(RowTrajectoryAddress(tok::TimeBase, _row)), this);
}

void IntroDurationCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                           const ControlPointValue& value)
{
   if (TakeClockUpdate(address, value)) return;
   if (address.GetToken(2) == tok::TimeBase)
   {
      TakeTimeBase(value, _timeBase);
      ScheduleUpdateSyntheticValue();
   }
}

bool IntroDurationCallbackRecord::AreTimeUpdatesRequired(int64 now) const
{
   // Without a pending intro interval the clock is not needed, whatever the playback does.
   if (!HasPendingIntroInterval(_timeBase)) return false;
   // In this branch the wait ends when the intro starts and the fade when the intro ends. With a
   // start at 5 s, an end at 8 s and the clock at 6 s, the wait record stops following while the
   // fade record goes on until 8 s.
   if ((_timeBase.HasExplicitPoint()) || (_timeBase.GetOverrideDB() <= -1100.0f))
      return (_wait ? _timeBase.GetIntroStartTime() : _timeBase.GetIntroEndTime()) > now;
   if (IsTrajectoryPlayingAt(_timeBase, now))
      return static_cast<uint64>(_wait ? _timeBase.GetIdx() : _timeBase.GetIntroEndTime()) > static_cast<uint64>(now);
   return false;
}

ControlPointValue IntroDurationCallbackRecord::CalculateSyntheticValue() const
{
   // When following stops, the base still holds the last clock time during this call and clears it
   // only afterwards, so the closing value is measured at that time.
   const uint64 now = static_cast<uint64>(GetNow());
   ControlPointValue ret;
   ret.SetValueInt64(static_cast<int64>(_wait ? _timeBase.GetIntroWaitNanosRemaining(now)
                                              : _timeBase.GetIntroFadeNanosRemaining(now)));
   return ret;
}

} // namespace qorvcommon
