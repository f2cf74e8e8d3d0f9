// The small show the simulated system serves by default: names for the first channels, two Tessera maps with
// speakers, a linked virtual node, triangle sets and names, and every named channel placed on both maps with a
// position, crossfade and spread of its own, channel 1 with a trajectory that can play (SimPlayback), the others on
// none. Positions are in the units the plug-in shows, -1000 to 1000 on each axis, so that
// what the show does is seen on the plug-in's pad.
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
/** Half the side of the speaker squares of the two maps ("Stage" and "Surround"). */
inline constexpr float32 SHOW_STAGE_HALF_SIDE = 500.0f;
inline constexpr float32 SHOW_SURROUND_HALF_SIDE = 1000.0f;
/** Channel 1's box, the same on both axes: its position is clamped to -SHOW_BOX_EDGE ... SHOW_BOX_EDGE. */
inline constexpr float32 SHOW_BOX_EDGE = 1000.0f;
/** The trajectory's square walk: its corners at (+-SHOW_WALK_CORNER, +-SHOW_WALK_CORNER), starting and ending at
 *  (-SHOW_WALK_CORNER, SHOW_WALK_CORNER), where channel 1 is held until played. */
inline constexpr float32 SHOW_WALK_CORNER = 600.0f;

/** Puts the show into the store and the tree (before any link is served). */
status_t LoadSmallShow(ControlPointStore& store, AutomationTree& tree);

} // namespace simsystem

#endif
