// The table of valid subcue address patterns: for every wildcard template, the index category of each of its
// wildcard slots, in slot order.
#ifndef QORVCOMMON_CORE_COREADDRESSPATTERNS_H
#define QORVCOMMON_CORE_COREADDRESSPATTERNS_H

#include "qorvcommon/sets/IndexedBlockAddressSet.h"

namespace qorvcommon
{

using SubcuePatternTable = corvid::Hashtable<IndexedBlockAddressSet, corvid::Queue<ControlPointAddress>>;

/** The process-wide table, keyed by wildcard templates. Its rows are put by the pattern catalogue; until then it is
 *  empty and no template has an entry. */
SubcuePatternTable& GetAllValidSubcuePatterns();

} // namespace qorvcommon

#endif
