/*
 * Answers yes-or-no questions about a playback time base from its own fields, with INT64_MAX
 * standing for an unset start or end and for an unlimited duration.
 */
#include "qorvcommon/derived/TrajectoryPlaybackState.h"

#include "qorvcommon/derived/DerivedTokens.h"

using namespace corvid;

namespace qorvcommon
{

ControlPointAddress RowTrajectoryAddress(int16 word, int16 row)
{
   return ControlPointAddress(tok::MatrixRow, tok::Trajectory, word, row);
}

void TakeTimeBase(const ControlPointValue& value, TrajectoryPlaybackTimeBase& tb)
{
   if (const TrajectoryPlaybackTimeBase* t = value.GetValueTPTB()())
      tb = *t;
   else
      tb.Reset();
}

bool IsTrajectoryModeWithStart(const TrajectoryPlaybackTimeBase& tb)
{
   return (tb.IsOnTrajectory()) && (!tb.HasExplicitPoint()) && (tb.GetIdx() != INT64_MAX);
}

bool IsTrajectoryPlayingAt(const TrajectoryPlaybackTimeBase& tb, int64 now)
{
   if ((!tb.IsMoving()) || (!IsTrajectoryModeWithStart(tb)) || (tb.GetRate() == 0.0f)) return false;
   if (tb.GetDuration() == INT64_MAX) return true;
   const int64 offset = tb.GetNanosecondOffsetAtTimeAux(now);
   // For a duration of 1000, offset 998 still plays and 999 has ended; the INT64_MAX test comes
   // first so that adding 1 cannot overflow.
   return (offset < INT64_MAX) && (offset + 1 < tb.GetDuration());
}

bool HasPendingIntroInterval(const TrajectoryPlaybackTimeBase& tb)
{
   // Compared as unsigned, a negative start exceeds any non-negative end, so that pair gives
   // false.
   return (tb.GetOverrideDB() <= -1000.0f) && (tb.GetIntroEndTime() != INT64_MAX) &&
          (static_cast<uint64>(tb.GetIntroStartTime()) <= static_cast<uint64>(tb.GetIntroEndTime()));
}

} // namespace qorvcommon
