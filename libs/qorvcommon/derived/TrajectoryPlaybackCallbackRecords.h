// Records of a row's trajectory playback that read the trajectory itself: the playback offset
// ([MatrixRow, Trajectory, (Active,) Position|PositionPercent, r]), which a client may set to seek, and the
// trajectory's crossfade, spread or level at that offset added to the row's own setting
// ([MatrixRow, Trajectory, Active, Crossfade|Spread|Level, r]).
#ifndef QORVCOMMON_DERIVED_TRAJECTORYPLAYBACKCALLBACKRECORDS_H
#define QORVCOMMON_DERIVED_TRAJECTORYPLAYBACKCALLBACKRECORDS_H

#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "qorvcommon/derived/TimeBasedSyntheticCallbackRecord.h"
#include "qorvcommon/watchers/TrajectoryWatcherHolder.h"

namespace qorvcommon
{

/** The length of the held trajectory in that start-time table; 0 without one. */
corvid::uint64 GetHeldTrajectoryLength(const TrajectoryWatcherHolder& holder, corvid::uint32 table);

class MatrixRowTrajectoryPositionCallbackRecord : public TimeBasedSyntheticCallbackRecord,
                                                  public TrajectoryWatcherHolder
{
public:
   MatrixRowTrajectoryPositionCallbackRecord(IAutomationUpdateGateway* automationGateway,
                                             SharedWatcherTable* trajectoryWatchers);

   void ResetCallback() override;
   /** Seeks the playback to the value (ns or fraction of one pass); dropped for the whole playback and in
    *  time-code mode. Never sent itself. */
   bool FilterSetValue(const ControlPointValue& value) override;
   /** While the playback runs (never in time-code mode). */
   bool AreTimeUpdatesRequired(corvid::int64 now) const override;
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   ControlPointValue CalculateSyntheticValue() const override;
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
   void WatchedTrajectoryChanged() override { UpdateSyntheticValue(); }

   const TrajectoryPlaybackTimeBase& GetTimeBase() const { return _timeBase; }

private:
   bool _wholePlayback = false;
   bool _percent = false;
   bool _timeCode = false;
   corvid::int16 _row = -1;
   ControlPointValue _timeCodeCount;
   TrajectoryPlaybackTimeBase _timeBase;
};

class EffectiveTrajectoryParameterCallbackRecord : public SyntheticCallbackRecord, public TrajectoryWatcherHolder
{
public:
   EffectiveTrajectoryParameterCallbackRecord(IAutomationUpdateGateway* automationGateway,
                                              SharedWatcherTable* trajectoryWatchers);

   void ResetCallback() override;
   bool FilterSetValue(const ControlPointValue&) override { return false; }
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   ControlPointValue CalculateSyntheticValue() const override;
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
   void WatchedTrajectoryChanged() override { UpdateSyntheticValue(); }

private:
   corvid::int16 _parameter = 0;
   ControlPointValue _setting;
   ControlPointValue _offset;
   bool _timeCode = false;
};

} // namespace qorvcommon

#endif
