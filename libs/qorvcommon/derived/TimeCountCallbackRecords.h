// Small records that turn a time stamp or a time code into something a user interface shows directly: the time
// left until an active state ends, whether an event happened within a recent window, and the frame count of the
// MIDI time code.
#ifndef QORVCOMMON_DERIVED_TIMECOUNTCALLBACKRECORDS_H
#define QORVCOMMON_DERIVED_TIMECOUNTCALLBACKRECORDS_H

#include "qorvcommon/derived/TimeBasedSyntheticCallbackRecord.h"

namespace qorvcommon
{

/** [CueListPlayer, Active, Duration] and its kin: the ns left until the system time held by the matching TimeBase
 *  control point (the own address with its first Duration token replaced by TimeBase); never negative. */
class AutomationActiveDurationCallbackRecord : public TimeBasedSyntheticCallbackRecord
{
public:
   /** The synthetic reset and the time-based state; the input value becomes unset. */
   void ResetCallback() override;
   bool FilterSetValue(const ControlPointValue& value) override
   {
      (void)value;
      return false;
   }
   /** While the input time lies ahead and has not been reached. */
   bool AreTimeUpdatesRequired(corvid::int64 now) const override;
   /** Attaches, then subscribes the input address (none for an address without a Duration token). */
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   ControlPointValue CalculateSyntheticValue() const override;
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

   const ControlPointAddress& GetInputAddress() const { return _inputAddress; }
   bool IsFinished() const { return _finished; }

private:
   ControlPointAddress _inputAddress;
   ControlPointValue _inputValue;
   bool _finished = false;
};

/** [Reelbank, Dropout, Status, unit]: true while the unit's last event (a system time on the event address) lies
 *  between minimum and maximum ns in the past. */
class AfterEventCallbackRecord : public TimeBasedSyntheticCallbackRecord
{
public:
   /** The synthetic reset and the time-based state; the event time becomes unset (no event). */
   void ResetCallback() override;
   bool FilterSetValue(const ControlPointValue& value) override
   {
      (void)value;
      return false;
   }
   /** While an event is known and its window has not passed. */
   bool AreTimeUpdatesRequired(corvid::int64 now) const override;
   ControlPointValue CalculateSyntheticValue() const override;
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

   /** Attaches, then subscribes the event address with the window [minimum, maximum] (ns). */
   virtual void SetupCallbackEx(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address,
                                const ControlPointAddress& eventAddress, corvid::int64 minimum, corvid::int64 maximum);

   /** The event address the factory gives [Reelbank, Dropout, Status, unit]: [Reelbank, Dropout, TimeBase, unit]. */
   static ControlPointAddress GetDropoutEventAddress(const ControlPointAddress& address);

   const ControlPointAddress& GetEventAddress() const { return _eventAddress; }

private:
   /** The event time, INT64_MAX for none. */
   corvid::int64 GetEventTime() const { return _eventTime.GetValueInt64(INT64_MAX); }

   ControlPointAddress _eventAddress;
   ControlPointValue _eventTime;
   corvid::int64 _windowMinimum = 0;
   corvid::int64 _windowMaximum = 0;
};

/** [System, TimeCode, Count]: the frame count of the packed MIDI time code on [System, TimeCode]. */
class MTCCountCallbackRecord : public SyntheticCallbackRecord
{
public:
   void ResetCallback() override;
   bool FilterSetValue(const ControlPointValue& value) override
   {
      (void)value;
      return false;
   }
   /** Attaches, then subscribes [System, TimeCode]. */
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   ControlPointValue CalculateSyntheticValue() const override;
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

private:
   corvid::uint32 _timeCode = 0;
};

} // namespace qorvcommon

#endif
