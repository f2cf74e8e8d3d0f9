// Paths of the automation database's nodes for maps, trajectories, cue lists, cues and subcues, and the shared
// filter that admits only enabled database objects.
#ifndef QORVCOMMON_UTIL_DATABASENODEPATHS_H
#define QORVCOMMON_UTIL_DATABASENODEPATHS_H

#include "corvid/regex/QueryFilter.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

/** "default/<folder>/<id>" for the tokens Tessera, Trajectory, CueList, Cue and Subcue; "" for any other token or a
 *  negative id. */
corvid::String GetNodePathForTokenAndID(corvid::int16 token, corvid::int16 id);

/** The one process-wide filter admitting objects whose "o_per" has its enabled bit (4), or that have no "o_per".
 *  Built once, on the first call from any thread; never changed afterwards, so callers must not change it. */
corvid::ConstRef<corvid::QueryFilter> GetEnabledItemsOnlyQueryFilter();

} // namespace qorvcommon

#endif
