/*
 * Turns a deck's time base into a play position, or for percent records into a fraction of the
 * duration, and turns a set of either back into a new time base. Setup derives the source
 * addresses from the record's own and subscribes to them; their deliveries are cached and schedule
 * a recalculation, which reads just the cache and the clock. A seek writes the cached time base
 * first, then sends it to the hub.
 */
#include "qorvcommon/derived/DeckPositionCallbackRecord.h"

#include <cstdio>

#include "corvid/util/SysLog.h"
#include "qorvcommon/cues/SaturatingTime.h"
#include "qorvcommon/derived/DerivedTokens.h"
#include "qorvcommon/norm/NumberConversions.h"
#include "qorvcommon/sets/SingleAddressSet.h"
#include "qorvcommon/sets/SingleValueSet.h"
#include "qorvcommon/util/CoreUtilityFunctions.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

/** The decoded deck time base of an encoded value (INT64_MAX, no position, for anything but an int64). */
int64 DecodeDeckTimeBase(const ControlPointValue& value, bool& flag)
{
   int64 t = INT64_MAX;
   flag = false;
   DecodeReelbankTimeBase(value.GetValueInt64(INT64_MAX), t, flag);
   return t;
}

bool IsPlaying(int64 decoded)
{
   // INT64_MAX is also above zero, so it is excluded here: a deck without a position counts as not
   // playing.
   return (decoded >= 1) && (decoded < INT64_MAX);
}

ControlPointAddress WithToken2(const ControlPointAddress& a, int16 token)
{
   ControlPointAddress ret = a;
   ret.SetToken(2, token);
   return ret;
}

} // namespace

void DeckPositionCallbackRecord::ResetCallback()
{
   TimeBasedSyntheticCallbackRecord::ResetCallback();
   // The addresses, the percent flag and the duration keep their old values until SetupCallback
   // overwrites them.
   _timeBaseValue = ControlPointValue();
}

void DeckPositionCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                               const ControlPointAddress& address)
{
   TimeBasedSyntheticCallbackRecord::SetupCallback(hub, address);
   // Addresses, mode and duration are set before subscribing, since a value delivered during the
   // subscription is matched against them.
   _timeBaseAddress = WithToken2(address, tok::TimeBase);
   _durationAddress = WithToken2(address, tok::Duration);
   _percent = (address.GetToken(2) == tok::PositionPercent);
   _duration = INT64_MAX;
   if (_percent) (void)GetGateway()->AddMixerSubscription(SingleAddressSet(_durationAddress), this);
   (void)GetGateway()->AddMixerSubscription(SingleAddressSet(_timeBaseAddress), this);
}

void DeckPositionCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                          const ControlPointValue& value)
{
   if (TakeClockUpdate(address, value)) return;
   if (address == _timeBaseAddress)
   {
      _timeBaseValue = value;
      ScheduleUpdateSyntheticValue();
      if (GetMaxLogLevel() >= LOG_LEVEL_TRACE)
         printf("DeckPosCR:  a=[%s] dtbv=[%s]\n", address.ToString(true).Cstr(), value.ToString(false).Cstr());
   }
   else if ((_percent) && (address == _durationAddress))
   {
      _duration = value.GetValueInt64(INT64_MAX);
      ScheduleUpdateSyntheticValue();
   }
}

bool DeckPositionCallbackRecord::AreTimeUpdatesRequired(int64 now) const
{
   (void)now;
   // An unset time base reads as 0, so no clock is needed before the first delivery.
   return _timeBaseValue.GetValueInt64(0) > 0;
}

ControlPointValue DeckPositionCallbackRecord::CalculateSyntheticValue() const
{
   bool flag;
   const int64 dtb = DecodeDeckTimeBase(_timeBaseValue, flag);
   ControlPointValue ret;
   // Standing at -5 s gives 5 s; playing since 40 s gives 60 s when the clock shows 100 s. Without
   // a position the result stays unset.
   if (dtb <= 0)
      ret.SetValueInt64(SaturatingSubtract(0, dtb));
   else if (dtb != INT64_MAX)
      ret.SetValueInt64(SaturatingSubtract(GetNow(), dtb));

   if (GetMaxLogLevel() >= LOG_LEVEL_TRACE)
      printf("DeckPosCalc:  nowNanos=%lli dtb=%lli ret=%s\n", static_cast<long long>(GetNow()),
             static_cast<long long>(dtb), ret.ToString(false).Cstr());

   if (_percent)
   {
      // An unset position reads as 0 here, so a percent record yields a float in every case.
      const int64 pos = ret.GetValueInt64(0);
      const bool noDuration = (_duration == 0) || (_duration == INT64_MAX);
      ret.SetValueFloat(noDuration ? 0.0f : SaturatingFloat(static_cast<double>(pos) / static_cast<double>(_duration)));
   }
   return ret;
}

bool DeckPositionCallbackRecord::FilterSetValue(const ControlPointValue& value)
{
   int64 target;
   if (_percent)
      target = (_duration == INT64_MAX) ? 0
                                        : SaturatingTruncate<int64>(static_cast<double>(_duration) *
                                                                    static_cast<double>(value.GetValueFloat(0.0f)));
   else
      target = value.GetValueInt64(INT64_MAX);
   // Targets before the start are clamped, as a negative one would give a stopped deck a positive,
   // playing time base.
   if (target < 0) target = 0;

   const int64 now = GetGateway()->GetSystemTime();
   bool flag;
   const int64 dtb = DecodeDeckTimeBase(_timeBaseValue, flag);
   // With the clock at 100 s, seeking to 10 s gives 90 s on a playing deck and -10 s on any other.
   // The decoded flag is encoded again unchanged.
   const int64 newTime = IsPlaying(dtb) ? SaturatingSubtract(now, target) : -target;
   _timeBaseValue.SetValueInt64(EncodeReelbankTimeBase(newTime, flag));
   (void)GetGateway()->SetControlPointValues(SingleAddressSet(_timeBaseAddress), SingleValueSet(_timeBaseValue), this,
                                             MixerFlags());
   return false;
}

} // namespace qorvcommon
