// [MatrixRow, Output, Level, r, o]: the level at which row r feeds output o. Shown as a fading level, unless the
// system publishes a playback time base on the companion address: then its level override is a fixed level, or
// selects the level that follows from the row's position on its two Tessera maps (crossfaded, spread, scaled by
// the trajectory level), reached through an intro fade when asked.
#ifndef QORVCOMMON_DERIVED_MATRIXLEVELCALLBACKRECORD_H
#define QORVCOMMON_DERIVED_MATRIXLEVELCALLBACKRECORD_H

#include "qorvcommon/derived/FadingDecibelValueCallbackRecord.h"
#include "qorvcommon/derived/ProxyTesseraWatcherHolder.h"

namespace qorvcommon
{

class TrajectoryPlaybackTimeBase;

class MatrixLevelCallbackRecord : public FadingDecibelValueCallbackRecord, public ITesseraChangeWatcher
{
public:
   MatrixLevelCallbackRecord(IAutomationUpdateGateway* automationGateway, SharedWatcherTable* tesseraWatchers);

   void ResetCallback() override;
   bool AreTimeUpdatesRequired(corvid::int64 now) const override;
   /** The fading set-up, then the row's two map ids. */
   void SetupCallback(BasicControlPointValueUpdateGateway* hub, const ControlPointAddress& address) override;
   ControlPointValue CalculateSyntheticValue() const override;
   void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
   /** The matrix levels' law for a matrix row's level, the levels' law otherwise. */
   const IControlPointValueNormalizer* GetFadeNormalizer() const override;
   void WatchedTesseraChanged() override { UpdateSyntheticValue(); }

   bool IsFollowingRow() const { return _followingRow; }

private:
   const TrajectoryPlaybackTimeBase* GetInputTimeBase() const;
   /** The level (dB) that follows from the maps, before any intro. */
   corvid::float32 CalculateMapLevel() const;
   corvid::float32 LookUpGain(const ProxyTesseraWatcherHolder& holder, corvid::int32& hint) const;
   void FollowRow(bool follow);

   bool _followingRow = false;
   mutable corvid::int32 _hintA = -1;
   mutable corvid::int32 _hintB = -1;
   corvid::Point _position = INVALID_TESSERA_POSITION;
   corvid::float32 _spread = 0.0f;
   corvid::float32 _levelGain = 1.0f;
   corvid::float32 _crossfade = 0.0f;
   ProxyTesseraWatcherHolder _mapA;
   ProxyTesseraWatcherHolder _mapB;
};

} // namespace qorvcommon

#endif
