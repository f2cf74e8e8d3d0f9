/*
 * Estimates a remote clock by averaging its offset from the local clock over a limited history of
 * readings. Each reading adds an offset and, from the second one on, the deviation of its arrival
 * interval from the expected period. The estimate adds the mean offset to the current local time,
 * so it advances between readings. The second record looks up the first on the hub and publishes
 * its deviance whenever the time base changes. Each running sum has to match its queue, so the two
 * are changed together.
 */
#include "qorvcommon/derived/SystemTimeBaseCallbackRecord.h"

#include "corvid/util/HumanReadableTime.h"
#include "qorvcommon/derived/DerivedTokens.h"
#include "qorvcommon/gateways/CallbackRecordFactory.h"
#include "qorvcommon/gateways/HubAddresses.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/SingleAddressSet.h"

using namespace corvid;

namespace qorvcommon
{

// Marks that no reading has been taken yet; 0 cannot serve, since it could be a real local time.
static constexpr uint64 NEVER = ~static_cast<uint64>(0);

SystemTimeBaseCallbackRecord::SystemTimeBaseCallbackRecord()
{
   const uint32 max = GetMaxSystemTimeBaseHistoryLength();
   (void)_offsetHistory.EnsureSize(max);
   (void)_devianceHistory.EnsureSize(max);
}

SystemTimeBaseCallbackRecord::~SystemTimeBaseCallbackRecord()
{
   // This has to happen here: the base destructor detaches the record, and afterwards GetHub() no
   // longer matches _countedOn.
   Uncount();
}

void SystemTimeBaseCallbackRecord::Uncount()
{
   // Only while still attached to the hub it is counted on: a hub that shut down has forgotten its records.
   if ((_countedOn) && (GetHub() == _countedOn)) _countedOn->AdjustNumberOfTimeBasedCallbackRecords(-1);
   _countedOn = nullptr;
}

void SystemTimeBaseCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                                 const ControlPointAddress& address)
{
   // The old hub is uncounted before the base attaches the new one, while GetHub() still returns
   // it. Setting up again on the same hub keeps the existing count, so the record is not counted
   // twice.
   if (_countedOn != hub) Uncount();
   SyntheticCallbackRecord::SetupCallback(hub, address);
   if ((hub) && (_countedOn == nullptr))
   {
      hub->AdjustNumberOfTimeBasedCallbackRecords(1);
      _countedOn = hub;
   }
   const ListAddressSet inputs(SYSTEM_PULSE_ADDRESS, ControlPointAddress(tok::System, tok::LowLevel, tok::TimeBase));
   (void)GetGateway()->AddMixerSubscription(inputs, this);
}

void SystemTimeBaseCallbackRecord::ClearHistories()
{
   _offsetHistory.Clear();
   _devianceHistory.Clear();
   _offsetSum = 0;
   _baseOffset = 0;
   _devianceSum = 0;
   _lastReadingTime = NEVER;
}

void SystemTimeBaseCallbackRecord::ResetCallback()
{
   // Uncounting has to precede the base reset, which detaches the record and would leave the hub's
   // counter one too high.
   Uncount();
   ClearHistories();
   SyntheticCallbackRecord::ResetCallback();
}

void SystemTimeBaseCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                            const ControlPointValue& value)
{
   if (address.GetToken(0) != tok::System) return;
   if (address.GetToken(1) == tok::Pulse)
   {
      _lastPulse = value;
      // A pulse without any reading has nothing to publish.
      if (_offsetHistory.HasItems()) ScheduleUpdateSyntheticValue();
   }
   else if (address.GetToken(1) == tok::LowLevel)
   {
      if (value.GetValueType() != VALUE_TYPE_INT64) return;
      AddTimeMeasurement(static_cast<uint64>(value.GetValueInt64()), GetLocalMicros());
      // Readings trigger a recalculation only until the first pulse has arrived; from then on the
      // pulses set the pace.
      if ((_offsetHistory.HasItems()) && (_lastPulse.GetValueType() == VALUE_TYPE_UNSET))
         ScheduleUpdateSyntheticValue();
   }
}

void SystemTimeBaseCallbackRecord::AddTimeMeasurement(uint64 remoteNanos, uint64 localMicros)
{
   // Both histories stay within the maximum length, also when clock jumps restart the offset history.
   const uint32 max = GetMaxSystemTimeBaseHistoryLength();
   // Room is made before the new offset is added, and the limit is read anew on each call, so a
   // lowered maximum trims the history here.
   while (_offsetHistory.GetNumItems() >= max)
   {
      int64 oldest = 0;
      (void)_offsetHistory.RemoveHead(oldest);
      _offsetSum -= oldest;
      if (_devianceHistory.HasItems())
      {
         uint64 d = 0;
         (void)_devianceHistory.RemoveHead(d);
         _devianceSum -= d;
      }
   }
   while (_devianceHistory.GetNumItems() >= max)
   {
      uint64 d = 0;
      (void)_devianceHistory.RemoveHead(d);
      _devianceSum -= d;
   }

   // Remote nanoseconds become microseconds first: 5,000,000,000 ns at local 1,000,000 µs gives an
   // offset of 4,000,000. The first offset becomes the base and later ones are stored relative to
   // it, so 4,000,100 is kept as 100.
   const int64 o = static_cast<int64>(remoteNanos) / 1000 - static_cast<int64>(localMicros);
   int64 v = 0;
   if (_offsetHistory.IsEmpty())
      _baseOffset = o;
   else
   {
      v = o - _baseOffset;
      const int64 d = v - _offsetHistory.Tail();
      // The comparison is with the latest offset, not the mean, so slow drift does not count as a
      // jump. Negating in unsigned arithmetic avoids overflow for INT64_MIN.
      const uint64 magnitude = (d < 0) ? (0 - static_cast<uint64>(d)) : static_cast<uint64>(d);
      if (magnitude >= static_cast<uint64>(SYSTEM_CLOCK_JUMP_MICROS))
      {
         LogTime(LOG_LEVEL_WARNINGS,
                 "SystemTimeBaseCallbackRecord:  System clock jump detected (%s), clearing clock history.\n",
                 GetHumanReadableTimeIntervalString(magnitude, UINT32_MAX, 0, nullptr, false).Cstr());
         // The base offset stays as it is: v was computed against it and becomes the first item of
         // the new history.
         _offsetHistory.Clear();
         _offsetSum = 0;
      }
   }

   // A failed add returns before the sum changes, so sum and queue still agree.
   if (_offsetHistory.AddTail(v).IsError()) return;
   _offsetSum += v;

   if (_lastReadingTime != NEVER)
   {
      // With a period of 50,000 µs, an interval of 53,000 gives a deviance of 3,000, and one of
      // 200,000 gives 150,000, capped to 50,000.
      const int64 interval = static_cast<int64>(localMicros - _lastReadingTime);
      const int64 off = interval - static_cast<int64>(SYSTEM_CLOCK_READING_PERIOD_MICROS);
      uint64 deviance = (off < 0) ? (0 - static_cast<uint64>(off)) : static_cast<uint64>(off);
      if (deviance > SYSTEM_CLOCK_READING_PERIOD_MICROS) deviance = SYSTEM_CLOCK_READING_PERIOD_MICROS;
      if (_devianceHistory.AddTail(deviance).IsOK()) _devianceSum += deviance;
   }
   _lastReadingTime = localMicros;
}

ControlPointValue SystemTimeBaseCallbackRecord::CalculateSyntheticValue() const
{
   ControlPointValue ret;
   const uint32 count = _offsetHistory.GetNumItems();
   if (count == 0) return ret;
   // Base 4,000,000 with stored offsets 0 and 100 has a mean of 50; at local time 1,060,000 that
   // makes 5,060,050 µs, published as 5,060,050,000 ns.
   const int64 micros = static_cast<int64>(GetLocalMicros()) + _offsetSum / static_cast<int64>(count) + _baseOffset;
   ret.SetValueInt64(static_cast<int64>(static_cast<uint64>(micros) * 1000));
   return ret;
}

void SystemTimeBaseDevianceCallbackRecord::SetupCallback(BasicControlPointValueUpdateGateway* hub,
                                                         const ControlPointAddress& address)
{
   SyntheticCallbackRecord::SetupCallback(hub, address);
   (void)GetGateway()->AddMixerSubscription(SingleAddressSet(SYSTEM_TIMEBASE_ADDRESS), this);
   UpdateSyntheticValue(); // 0 until deviances accumulate
}

void SystemTimeBaseDevianceCallbackRecord::ControlPointValueUpdated(const ControlPointAddress& address,
                                                                    const ControlPointValue& value)
{
   (void)value;
   if ((address.GetToken(0) == tok::System) && (address.GetToken(1) == tok::TimeBase)) ScheduleUpdateSyntheticValue();
}

ControlPointValue SystemTimeBaseDevianceCallbackRecord::CalculateSyntheticValue() const
{
   ControlPointValue ret;
   uint64 deviance = 0;
   if (const BasicControlPointValueUpdateGateway* hub = GetHub())
      if (const auto* timeBase =
              dynamic_cast<const SystemTimeBaseCallbackRecord*>(hub->GetCallbackRecord(SYSTEM_TIMEBASE_ADDRESS)))
         deviance = timeBase->GetDevianceSum() / GetMaxSystemTimeBaseHistoryLength();
   ret.SetValueInt64(static_cast<int64>(deviance));
   return ret;
}

} // namespace qorvcommon
