// The derived records by synthesis policy: one maker per policy built here, registered with the hub's record
// factory when the program starts.
#ifndef QORVCOMMON_DERIVED_DERIVEDRECORDCATALOGUE_H
#define QORVCOMMON_DERIVED_DERIVEDRECORDCATALOGUE_H

#include "qorvcommon/gateways/CallbackRecordFactory.h"

namespace qorvcommon
{

/** Registers the maker of every policy this library serves with derived records (done once at start-up; calling
 *  it again restores them). */
void RegisterDerivedCallbackRecordMakers();

/** The policies RegisterDerivedCallbackRecordMakers() registers, in increasing order. */
const corvid::Queue<corvid::uint32>& GetDerivedCallbackRecordPolicies();

} // namespace qorvcommon

#endif
