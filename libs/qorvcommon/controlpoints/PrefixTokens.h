// The category tokens that may stand in front of another control point's address to name a related one
// (its minimum, maximum, average, info record, text or normalized form, set command, master, wait or fade time,
// time base, or its system-wide form).
#ifndef QORVCOMMON_CONTROLPOINTS_PREFIXTOKENS_H
#define QORVCOMMON_CONTROLPOINTS_PREFIXTOKENS_H

#include "corvid/support/Void.h"
#include "corvid/util/Hashtable.h"

namespace qorvcommon
{

/** The twelve prefix tokens; built once on first use (from any thread), never changed afterwards. */
const corvid::Hashtable<corvid::int16, corvid::Void>& GetPrefixTokens();

} // namespace qorvcommon

#endif
