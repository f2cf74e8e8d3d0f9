#ifndef QORVCOMMON_SETS_SETCOMBINING_H
#define QORVCOMMON_SETS_SETCOMBINING_H

#include "corvid/util/Queue.h"
#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "qorvcommon/controlpoints/IControlPointValueSet.h"

namespace qorvcommon
{

/** Makes target enumerate its own members followed by other's. Lists and multi sets held by target are
 *  extended in place (every holder of that set object sees it); other's set object is only extended in place
 *  when the caller's reference is its sole holder, otherwise a new set is built. */
corvid::status_t CombineAddressSets(AddressSetRef& target, const AddressSetRef& other);

/** The same as CombineAddressSets, for value sets. */
corvid::status_t CombineValueSets(ValueSetRef& target, const ValueSetRef& other);

/** Appends to pieces sets of at most maxSize addresses each that together hold the set's addresses. A set
 *  small enough is appended itself. A maxSize of 0 refuses any non-empty set with B_BAD_ARGUMENT; a block
 *  or indexed block set that cannot be split further gives B_ERROR; a set
 *  cut by walking it gives its iterator's error when it cannot be walked. The set itself is never changed. */
corvid::status_t ChopControlPointAddressSet(const ConstAddressSetRef& set, corvid::Queue<AddressSetRef>& pieces,
                                            corvid::uint32 maxSize);

} // namespace qorvcommon

#endif
