// [MatrixRow, Position, r] and [MatrixRow, MapFrom, Source, Position, r]: a row's position computed from its
// playback state (an explicit point, or its trajectory's point at the playback offset, transformed, faded in from
// an intro point and clamped), or from the source position of the row it maps from. A point set on the position
// becomes a stopped playback state holding that point, sent to [MatrixRow, Trajectory, TimeBase, r]; a point that
// is no number is refused.
#ifndef QORVCOMMON_DERIVED_MATRIXROWPOSITIONCALLBACKRECORD_H
#define QORVCOMMON_DERIVED_MATRIXROWPOSITIONCALLBACKRECORD_H

#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"
#include "qorvcommon/derived/TimeBasedSyntheticCallbackRecord.h"
#include "qorvcommon/watchers/TrajectoryWatcherHolder.h"

namespace qorvcommon
{

/** A rotation (radians) and scale as the matrix m00, m01, m10, m11, then applied with an offset. */
struct PointTransform
{
   void Set(corvid::float32 radians, corvid::float32 scaleX, corvid::float32 scaleY);
   corvid::Point Apply(const corvid::Point& p, corvid::float32 offsetX, corvid::float32 offsetY) const;

   corvid::float32 m[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class MatrixRowPositionCallbackRecord : public TimeBasedSyntheticCallbackRecord, public TrajectoryWatcherHolder
{
public:
   MatrixRowPositionCallbackRecord(IAutomationUpdateGateway* automationGateway, SharedWatcherTable* trajectoryWatchers);

   void ResetCallback() override;
   /** A point becomes the row's explicit point through its time base; nothing is sent for the position itself. */
   bool FilterSetValue(const ControlPointValue& value) override;
   /** B_BAD_ARGUMENT for a point on the position whose coordinates are not both finite numbers. */
   corvid::status_t CheckSetValue(const ControlPointValue& value) const override;
   /** Only during the own playback's intro. */
   bool AreTimeUpdatesRequired(corvid::int64 now) const override;
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   ControlPointValue CalculateSyntheticValue() const override;
   bool IsSynthesisEnabled() const override;
   /** Publishes an unset value while there is nothing to compute the position from. */
   void UpdateSyntheticValue() override;
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
   void WatchedTrajectoryChanged() override { UpdateSyntheticValue(); }

   /** True for [MatrixRow, Position, r], false for the map-from source record. */
   bool IsPositionRecord() const { return _isPosition; }
   corvid::int16 GetRow() const { return _row; }
   corvid::int32 GetMapFromRow() const { return _mapFromRow; }
   const TrajectoryPlaybackTimeBase& GetOwnTimeBase() const { return _ownTimeBase; }
   /** The clamp box: minimum x, y and maximum x, y. */
   corvid::Point GetMinimum() const { return corvid::Point(_minimum[0], _minimum[1]); }
   corvid::Point GetMaximum() const { return corvid::Point(_maximum[0], _maximum[1]); }

private:
   void ResetFields();
   bool HasPositionSource() const;
   corvid::Point Clamp(const corvid::Point& p) const;
   /** The map-from source point mapped into this row, or false when there is none. */
   bool GetMapFromPoint(corvid::Point& ret) const;
   ControlPointValue CalculateOwnValue() const;
   void SubscribeMapFrom(corvid::int32 mapFromRow, bool subscribe);

   bool _isPosition = false;
   corvid::int16 _row = -1;
   corvid::float32 _offset[2] = {0.0f, 0.0f};
   corvid::float32 _scale[2] = {0.0f, 0.0f};
   // No clamp until the system says otherwise (also on a new record).
   corvid::float32 _minimum[2] = {-FLT_MAX, -FLT_MAX};
   corvid::float32 _maximum[2] = {FLT_MAX, FLT_MAX};
   corvid::float32 _rotation = 0.0f;
   bool _timeCode = false;
   ControlPointValue _trajectoryOffset;
   mutable bool _transformDirty = true;
   mutable PointTransform _transform;
   TrajectoryPlaybackTimeBase _ownTimeBase;
   corvid::int32 _mapFromRow = -1;
   ControlPointValue _mapFromSource;
   TrajectoryPlaybackTimeBase _mapFromTimeBase;
   corvid::float32 _mapFromScale[2] = {0.0f, 0.0f};
   corvid::float32 _mapFromOffset[2] = {0.0f, 0.0f};
   corvid::float32 _mapFromRotation = 0.0f;
   mutable bool _mapFromDirty = true;
   mutable PointTransform _mapFromTransform;
};

} // namespace qorvcommon

#endif
