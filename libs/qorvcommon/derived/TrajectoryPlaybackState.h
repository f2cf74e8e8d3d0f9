// Small readings of a row's trajectory playback state shared by the trajectory and position records.
#ifndef QORVCOMMON_DERIVED_TRAJECTORYPLAYBACKSTATE_H
#define QORVCOMMON_DERIVED_TRAJECTORYPLAYBACKSTATE_H

#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBase.h"

namespace qorvcommon
{

/** The address [MatrixRow, Trajectory, word, row]. */
ControlPointAddress RowTrajectoryAddress(corvid::int16 word, corvid::int16 row);

/** Copies the value's time base into tb, or resets tb when the value holds none. */
void TakeTimeBase(const ControlPointValue& value, TrajectoryPlaybackTimeBase& tb);

/** On a trajectory, without an explicit point, with a known start. */
bool IsTrajectoryModeWithStart(const TrajectoryPlaybackTimeBase& tb);

/** Moving along a trajectory at a non-zero rate and not yet at the end of its duration at now. */
bool IsTrajectoryPlayingAt(const TrajectoryPlaybackTimeBase& tb, corvid::int64 now);

/** An intro (level override -1000 or below) whose end is set and not before its start. */
bool HasPendingIntroInterval(const TrajectoryPlaybackTimeBase& tb);

} // namespace qorvcommon

#endif
