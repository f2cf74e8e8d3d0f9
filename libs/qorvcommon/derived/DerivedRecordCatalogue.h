// The derived records by synthesis policy: one maker per policy built here, registered with the hub's record
// factory when the program starts.
#ifndef QORVCOMMON_DERIVED_DERIVEDRECORDCATALOGUE_H
#define QORVCOMMON_DERIVED_DERIVEDRECORDCATALOGUE_H

#include "qorvcommon/gateways/CallbackRecordFactory.h"

namespace qorvcommon
{

/** The window after a unit's dropout in which [Reelbank, Dropout, Status, unit] reads true (ns). */
inline constexpr corvid::int64 RECENT_DROPOUT_WINDOW_NANOS = 2000000000;
/** How often the active channel sets are asked for at most (ns). */
inline constexpr corvid::int64 CHANNEL_SET_POLL_PERIOD_NANOS = 500000000;

/** Registers the maker of every policy this library serves with derived records (done once at start-up; calling
 *  it again restores them). */
void RegisterDerivedCallbackRecordMakers();

/** The policies RegisterDerivedCallbackRecordMakers() registers, in increasing order. */
const corvid::Queue<corvid::uint32>& GetDerivedCallbackRecordPolicies();

} // namespace qorvcommon

#endif
