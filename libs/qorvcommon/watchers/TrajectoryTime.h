// Time arithmetic of trajectory nodes: every sum of nanoseconds is held within int64, so that durations read from
// the database (negative ones arrive as huge unsigned counts) can never wrap a start time round to a small one.
#ifndef QORVCOMMON_WATCHERS_TRAJECTORYTIME_H
#define QORVCOMMON_WATCHERS_TRAJECTORYTIME_H

#include "qorvcommon/db/CoreTrajectoryNode.h"

namespace qorvcommon
{

/** The largest time a trajectory reckons with. */
inline constexpr corvid::uint64 MAX_TRAJECTORY_TIME = static_cast<corvid::uint64>(INT64_MAX);

/** a + b, held at MAX_TRAJECTORY_TIME. */
inline corvid::uint64 AddTrajectoryTime(corvid::uint64 a, corvid::uint64 b)
{
   if (a > MAX_TRAJECTORY_TIME) a = MAX_TRAJECTORY_TIME;
   if (b > MAX_TRAJECTORY_TIME) b = MAX_TRAJECTORY_TIME;
   return (b > MAX_TRAJECTORY_TIME - a) ? MAX_TRAJECTORY_TIME : a + b;
}

/** The node's wait plus its move. */
inline corvid::uint64 GetTrajectoryNodeDuration(const CoreTrajectoryNode& node)
{
   return AddTrajectoryTime(node.GetWaitDurationNanoseconds(), node.GetMoveDurationNanoseconds());
}

/** A time-code position (frames at 30 per second) in nanoseconds. */
inline corvid::uint64 GetTrajectoryTimeCodeNanoseconds(corvid::uint32 frames)
{
   return static_cast<corvid::uint64>(frames) * 1000000000ULL / 30ULL; // at most 1.5e17: no overflow
}

/** The node parameter that the token chooses (crossfade, spread or level); B_BAD_ARGUMENT for another token. */
corvid::status_t GetTrajectoryNodeParameter(const CoreTrajectoryNode& node, corvid::int16 token,
                                            corvid::float32& retValue);

/** The level (dB) at h (0 to 1) of a fade from x0 to x1, moving evenly along the level fader's travel. */
corvid::float32 InterpolateTrajectoryLevel(corvid::float32 x0, corvid::float32 x1, double h);

} // namespace qorvcommon

#endif
