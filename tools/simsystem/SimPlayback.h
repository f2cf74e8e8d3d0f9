// Trajectory playback of the simulated system: a client's status of a row's trajectory (0 stopped, 1 paused,
// 2 playing) becomes the row's playback time base, which every subscribed client then follows.
#ifndef SIMSYSTEM_SIMPLAYBACK_H
#define SIMSYSTEM_SIMPLAYBACK_H

#include "simsystem/ControlPointStore.h"

namespace simsystem
{

class SimPlayback
{
public:
   explicit SimPlayback(ControlPointStore& store) : _store(store) {}

   /** Called for every value a client wrote; acts on [MatrixRow, Trajectory, Status, r]. */
   void ValueWritten(const ControlPointAddress& address, const ControlPointValue& value);

   /** The system clock in nanoseconds, the one [System, LowLevel, TimeBase] publishes. */
   static int64 GetSystemClock();

private:
   ControlPointStore& _store;
};

} // namespace simsystem

#endif
