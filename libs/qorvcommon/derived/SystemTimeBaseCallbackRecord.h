// [System, TimeBase]: the processor system's clock in nanoseconds, estimated from the raw clock readings of
// [System, LowLevel, TimeBase] against the local microsecond clock, refreshed on every [System, Pulse] (or, before
// the first pulse, on every reading). [System, TimeBase, Deviance] tells how irregularly the readings arrive.
#ifndef QORVCOMMON_DERIVED_SYSTEMTIMEBASECALLBACKRECORD_H
#define QORVCOMMON_DERIVED_SYSTEMTIMEBASECALLBACKRECORD_H

#include "corvid/util/Queue.h"
#include "qorvcommon/derived/SyntheticCallbackRecord.h"

namespace qorvcommon
{

/** Two consecutive clock offsets this far apart (µs) or more count as a clock jump. */
inline constexpr corvid::int64 SYSTEM_CLOCK_JUMP_MICROS = 60000000;
/** The pulse period the readings are expected at (µs); arrival deviances are capped at it. */
inline constexpr corvid::uint64 SYSTEM_CLOCK_READING_PERIOD_MICROS = 50000;

class SystemTimeBaseCallbackRecord : public SyntheticCallbackRecord
{
public:
   /** Both histories sized for the current maximum length. */
   SystemTimeBaseCallbackRecord();
   ~SystemTimeBaseCallbackRecord() override;

   /** Attaches, counts itself as time-based on the hub, and subscribes [System, Pulse] and
    *  [System, LowLevel, TimeBase]. */
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;

   /** Uncounts, empties the histories, then the synthetic reset; the last pulse stays. */
   void ResetCallback() override;

   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

   /** Adds one clock reading (remote ns) taken at local time localMicros. */
   void AddTimeMeasurement(corvid::uint64 remoteNanos, corvid::uint64 localMicros);

   /** The estimated system time now (ns), unset without readings. */
   ControlPointValue CalculateSyntheticValue() const override;

   corvid::uint64 GetDevianceSum() const { return _devianceSum; }
   corvid::uint32 GetOffsetHistoryLength() const { return _offsetHistory.GetNumItems(); }
   corvid::uint32 GetDevianceHistoryLength() const { return _devianceHistory.GetNumItems(); }

private:
   void Uncount();
   void ClearHistories();

   ControlPointValue _lastPulse;
   corvid::Queue<corvid::int64> _offsetHistory; // relative to _baseOffset
   corvid::int64 _offsetSum = 0;
   corvid::int64 _baseOffset = 0;
   corvid::Queue<corvid::uint64> _devianceHistory;
   corvid::uint64 _devianceSum = 0;
   corvid::uint64 _lastReadingTime = ~static_cast<corvid::uint64>(0);
   BasicControlPointValueUpdateGateway* _countedOn = nullptr; // the hub this record is counted on as time-based
};

class SystemTimeBaseDevianceCallbackRecord : public SyntheticCallbackRecord
{
public:
   /** Attaches and subscribes [System, TimeBase]. */
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
   /** The time-base record's deviance sum over the maximum history length (µs), 0 without one. */
   ControlPointValue CalculateSyntheticValue() const override;
};

} // namespace qorvcommon

#endif
