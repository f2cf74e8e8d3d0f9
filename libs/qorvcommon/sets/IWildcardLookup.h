// How wildcard slots of an indexed block set are resolved against a connected system's geometry.
#ifndef QORVCOMMON_SETS_IWILDCARDLOOKUP_H
#define QORVCOMMON_SETS_IWILDCARDLOOKUP_H

#include "corvid/util/RefCount.h"
#include "qorvcommon/controlpoints/ControlPointAddress.h"
#include "qorvcommon/sets/DoubleMapping.h"
#include "qorvcommon/sets/IndexRangeSet.h"

namespace qorvcommon
{

class IWildcardLookup
{
public:
   virtual ~IWildcardLookup() = default;

   /** The index values that the system has for the key; null when it has no single mapping for it. The reference
    *  may hold no count: use it at once and do not keep it. */
   virtual corvid::ConstRef<IndexRangeSet> GetSingleMapping(const ControlPointAddress& key) const = 0;

   /** Sets of primary values mapped to sets of secondary values for the key, or null. The bool is false when a pair
    *  is asked for and true for a third position; what it changes is up to the implementation. */
   virtual corvid::ConstRef<DoubleMapping> GetDoubleMapping(const ControlPointAddress& key, bool forThird) const = 0;
};

} // namespace qorvcommon

#endif
