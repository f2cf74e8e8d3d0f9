// The trajectory that the simulated system's automation tree holds from the start, so that clients can follow one.
#ifndef SIMSYSTEM_SIMSAMPLETRAJECTORY_H
#define SIMSYSTEM_SIMSAMPLETRAJECTORY_H

#include "simsystem/AutomationTree.h"

namespace simsystem
{

/** The sample trajectory's id: its node is "default/traj/7". */
inline constexpr uint32 SIM_TRAJECTORY_ID = 7;

/** Puts the sample trajectory into the tree: the trajectory node, named "Sim orbit", and three trajectory nodes in
 *  its index (wait/move in seconds): (-0.5, -0.5) 1/2 with the command "start", (0.5, -0.5) 0/3 pinned at time
 *  code 90 frames, (0.5, 0.5) 2/1 with the command "end"; crossfade -1, 0, 1; spread 0, 0.5, 1; level -20, -10,
 *  0 dB. */
status_t AddSampleTrajectory(AutomationTree& tree);

} // namespace simsystem

#endif
