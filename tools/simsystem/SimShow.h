// The small show the simulated system serves by default: names for the first channels, two Tessera maps with
// speakers, a linked virtual node, triangle sets and names, and channel 1 placed on both maps with a trajectory
// that can play (SimPlayback).
#ifndef SIMSYSTEM_SIMSHOW_H
#define SIMSYSTEM_SIMSHOW_H

#include "simsystem/AutomationTree.h"
#include "simsystem/ControlPointStore.h"

namespace simsystem
{

/** The number of channels the show names. */
inline constexpr int16 SHOW_NAMED_CHANNELS = 8;
/** The trajectory of channel 1 (row 0), and how long one pass of it takes (the sample trajectory is another). */
inline constexpr int32 SHOW_TRAJECTORY_ID = 1;
inline constexpr uint64 SHOW_TRAJECTORY_PASS_NANOS = 8000000000ull;

/** Puts the show into the store and the tree (before any link is served). */
status_t LoadSmallShow(ControlPointStore& store, AutomationTree& tree);

} // namespace simsystem

#endif
