// Records of a row's trajectory playback that need no trajectory content: whether the playback runs
// ([MatrixRow, Trajectory, Moving, r]) and how much of its intro wait or fade is left
// ([MatrixRow, Trajectory, Active, WaitTime|FadeTime, Duration, r]).
#ifndef QORVCOMMON_DERIVED_TRAJECTORYMOVINGCALLBACKRECORDS_H
#define QORVCOMMON_DERIVED_TRAJECTORYMOVINGCALLBACKRECORDS_H

#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "qorvcommon/derived/TimeBasedSyntheticCallbackRecord.h"

namespace qorvcommon
{

class MatrixRowTrajectoryMovingCallbackRecord : public TimeBasedSyntheticCallbackRecord
{
public:
   void ResetCallback() override;
   /** Dropped: the playback state is not set here. */
   bool FilterSetValue(const ControlPointValue&) override { return false; }
   /** While the playback runs (never in time-code mode). */
   bool AreTimeUpdatesRequired(corvid::int64 now) const override;
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   ControlPointValue CalculateSyntheticValue() const override;
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

private:
   bool _timeCode = false;
   corvid::int16 _row = -1;
   TrajectoryPlaybackTimeBase _timeBase;
};

class IntroDurationCallbackRecord : public TimeBasedSyntheticCallbackRecord
{
public:
   void ResetCallback() override;
   bool FilterSetValue(const ControlPointValue&) override { return false; }
   /** While an intro is still to come or running. */
   bool AreTimeUpdatesRequired(corvid::int64 now) const override;
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   /** The intro wait (or fade) still to run at now, in ns. */
   ControlPointValue CalculateSyntheticValue() const override;
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;

private:
   bool _wait = false;
   corvid::int16 _row = -1;
   TrajectoryPlaybackTimeBase _timeBase;
};

} // namespace qorvcommon

#endif
