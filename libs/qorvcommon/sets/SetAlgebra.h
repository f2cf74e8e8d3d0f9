#ifndef QORVCOMMON_SETS_SETALGEBRA_H
#define QORVCOMMON_SETS_SETALGEBRA_H

#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"

namespace qorvcommon
{

/** The addresses of a, then those of b that a lacks, each once. An empty side gives the other argument itself
 *  (shared, never consolidated). Null on a null argument or any failure. */
AddressSetRef UnifyAddressSets(const AddressSetRef& a, const AddressSetRef& b, bool consolidate);

/** The addresses of a that b holds (or, with subtract, that b lacks), in a's order, each once. An empty result is an
 *  empty multi set; a result equal to a (nothing removed, no repeats) is a itself. Null on failure. */
AddressSetRef IntersectAddressSets(const AddressSetRef& a, const AddressSetRef& b, bool subtract, bool consolidate);

/** Appends to out's members the set itself, or the non-multi members of nested multi sets depth first, with indexed
 *  block sets broken into block sets unless keepIndexedBlocks. B_BAD_ARGUMENT for a null set or member, and for an
 *  out that is the set or nested in it (appending would keep extending the walk). */
corvid::status_t SimplifyAddressSet(MultiAddressSet& out, const AddressSetRef& set, bool keepIndexedBlocks);

} // namespace qorvcommon

#endif
