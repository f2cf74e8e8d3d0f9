/*
 * Shows the value held by a companion address, following it through a fade. Updates arrive in
 * ControlPointValueUpdated, which first offers them to the clock handling of the base and then
 * keeps the companion's value in _inputValue. CalculateSyntheticValue and AreTimeUpdatesRequired
 * both evaluate that value through the same normalizer, so the shown value and the need for
 * further clock updates agree.
 */
#include "qorvcommon/derived/FadingValueCallbackRecord.h"

#include "qorvcommon/derived/DerivedTokens.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"

using namespace corvid;

namespace qorvcommon
{

ControlPointAddress GetFadingCompanionAddress(const ControlPointAddress& address)
{
   return address.WithInsertion(0, tok::TimeBase);
}

void FadingValueCallbackRecord::ResetCallback()
{
   TimeBasedSyntheticCallbackRecord::ResetCallback();
   _inputValue = ControlPointValue();
}

void FadingValueCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                              const ControlPointAddress& address)
{
   TimeBasedSyntheticCallbackRecord::SetupCallback(hub, address);
   _inputAddress = GetFadingCompanionAddress(address);
   (void)GetGateway()->AddMixerSubscription(SingleAddressSet(_inputAddress), this);
}

void FadingValueCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                         const ControlPointValue& value)
{
   if (TakeClockUpdate(address, value)) return;
   if (address == _inputAddress)
   {
      _inputValue = value;
      ScheduleUpdateSyntheticValue();
   }
}

ControlPointValue FadingValueCallbackRecord::CalculateSyntheticValue() const
{
   // Anything but a value list is shown as it stands, without interpolation.
   if (_inputValue.GetValueType() != VALUE_TYPE_VLIST) return _inputValue;
   bool moving = false;
   return _inputValue.GetInterpolatedTrajectoryValue(GetNow(), moving, GetFadeNormalizer());
}

bool FadingValueCallbackRecord::AreTimeUpdatesRequired(int64 now) const
{
   // A plain value cannot move, so it asks for no clock updates.
   if (_inputValue.GetValueType() != VALUE_TYPE_VLIST) return false;
   bool moving = false;
   (void)_inputValue.GetInterpolatedTrajectoryValue(now, moving, GetFadeNormalizer());
   return moving;
}

bool FadingValueCallbackRecord::FilterSetValue(const ControlPointValue& value)
{
   // Kept at once, so the new value shows without waiting for the companion address to report it
   // back.
   _inputValue = value;
   (void)GetGateway()->SetControlPointValues(SingleAddressSet(_inputAddress), SingleValueSet(value), this,
                                             MixerFlags());
   ScheduleUpdateSyntheticValue();
   return false;
}

} // namespace qorvcommon
