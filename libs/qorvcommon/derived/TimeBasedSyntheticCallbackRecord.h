// The base of derived records whose value changes with time: the record follows [System, TimeBase] exactly while
// AreTimeUpdatesRequired() says its value still moves, and recalculates on every clock update.
#ifndef QORVCOMMON_DERIVED_TIMEBASEDSYNTHETICCALLBACKRECORD_H
#define QORVCOMMON_DERIVED_TIMEBASEDSYNTHETICCALLBACKRECORD_H

#include "qorvcommon/derived/SyntheticCallbackRecord.h"

namespace qorvcommon
{

class TimeBasedSyntheticCallbackRecord : public SyntheticCallbackRecord
{
public:
   TimeBasedSyntheticCallbackRecord() = default;
   TimeBasedSyntheticCallbackRecord(const TimeBasedSyntheticCallbackRecord& rhs) = default;
   TimeBasedSyntheticCallbackRecord& operator=(const TimeBasedSyntheticCallbackRecord& rhs) = default;

   void ResetCallback() override;

   /** While following the clock, only once a clock value has arrived. */
   bool IsSynthesisEnabled() const override;

   /** Starts or stops following the clock as AreTimeUpdatesRequired() asks, and publishes the value. */
   void UpdateSyntheticValue() override;

   /** Takes the clock from [System, TimeBase]; subclasses handle their inputs and call this first. */
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

   bool IsFollowingTime() const { return _followingTime; }
   /** The last system time the record knows (ns), 0 for none. */
   corvid::int64 GetNow() const { return _now; }

protected:
   /** Takes a [System, TimeBase] update: stores the time and schedules a recalculation. False for other
    *  addresses. */
   bool TakeClockUpdate(const ControlPointAddress& address, const ControlPointValue& value);

private:
   bool _followingTime = false;
   corvid::int64 _now = 0;
};

/** Whether the address begins with [System, TimeBase]. */
bool IsSystemTimeBaseAddress(const ControlPointAddress& address);

} // namespace qorvcommon

#endif
