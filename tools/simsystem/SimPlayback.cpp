/*
 * Answers a client's play, pause or stop of a row's trajectory with a new playback time base.
 * ValueWritten reads the row's trajectory id and present time base from the store, changes a copy
 * as the status asks, stamps it with GetSystemClock and stores it again. No playback state is kept
 * here: between two calls the store holds all of it.
 */
#include "simsystem/SimPlayback.h"

#include "corvid/util/TimeUtilityFunctions.h"
#include "qorvcommon/controlpoints/AddressWords.h"
#include "qorvcommon/controlpoints/TrajectoryPlaybackTimeBasePool.h"
#include "simsystem/SimShow.h"

namespace simsystem
{

using namespace qorvcommon;

namespace
{

enum : int32
{
   STATUS_STOPPED = 0,
   STATUS_PAUSED = 1,
   STATUS_PLAYING = 2,
};

} // namespace

int64 SimPlayback::GetSystemClock()
{
   // The run time counts microseconds, so 5 of them become 5000 nanoseconds.
   return static_cast<int64>(GetRunTime64() * 1000);
}

void SimPlayback::ValueWritten(const ControlPointAddress& address, const ControlPointValue& value)
{
   if ((address.GetToken(0) != tok::MatrixRow) || (address.GetToken(1) != tok::Trajectory) ||
       (address.GetToken(2) != tok::Status) || (value.GetValueType() != VALUE_TYPE_INT32))
      return;
   const int16 row = address.GetToken(3);
   const ControlPointAddress timeBaseAddress(tok::MatrixRow, tok::Trajectory, tok::TimeBase, row);
   const int32 tid =
       _store.GetValue(ControlPointAddress(tok::MatrixRow, tok::Trajectory, tok::ID, row)).GetValueInt32(-1);
   if (tid != SHOW_TRAJECTORY_ID) return; // only the show's trajectory is known here

   TrajectoryPlaybackTimeBase tb;
   if (const TrajectoryPlaybackTimeBase* current = _store.GetValue(timeBaseAddress).GetValueTPTB()()) tb = *current;
   const int64 now = GetSystemClock();
   if ((tb.HasExplicitPoint()) || (!tb.IsOnTrajectory()) || (tb.GetTrajectoryID() != tid))
   {
      // From a held point onto the trajectory, at its start.
      tb.Reset();
      tb.SetTrajectoryID(tid);
      tb.SetOnTrajectory(true);
      tb.SetIdx(0);
   }

   switch (value.GetValueInt32())
   {
   case STATUS_PLAYING:
      // A play while already moving does not begin the pass again.
      if (!tb.IsMoving()) tb.Start(now, -1.0f, SHOW_TRAJECTORY_PASS_NANOS, TPTBStartFlags()); // loops for ever
      break;
   case STATUS_PAUSED:
      if (tb.IsMoving())
      {
         // The offset reached by now is worked out while the time base still counts as moving,
         // then frozen as the index.
         tb.SetIdx(tb.GetNanosecondOffsetAtTimeAux(now));
         tb.SetMoving(false);
      }
      break;
   case STATUS_STOPPED:
      tb.SetMoving(false);
      tb.SetIdx(0);
      break;
   default:
      // An unknown status leaves before the store is touched, so the changes to the copy are
      // dropped.
      return;
   }
   tb.SetChangeTime(now);
   ControlPointValue v;
   v.SetValueTPTB(GetTrajectoryPlaybackTimeBaseFromPool(tb));
   (void)_store.SetValue(timeBaseAddress, v);
}

} // namespace simsystem
