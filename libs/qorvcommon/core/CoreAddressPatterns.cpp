#include "qorvcommon/core/CoreAddressPatterns.h"

#include "corvid/util/DefaultObject.h"

namespace qorvcommon
{

SubcuePatternTable& GetAllValidSubcuePatterns()
{
   // The table resets its entries, and they their items, to default objects when it is torn down at exit: make
   // those first, so that they are destroyed after it.
   (void)corvid::GetDefaultObjectForType<ControlPointAddress>();
   (void)corvid::GetDefaultObjectForType<IndexRange>();
   (void)corvid::GetDefaultObjectForType<IndexRangeSet>();
   (void)corvid::GetDefaultObjectForType<IndexedBlockAddressSet>();
   (void)corvid::GetDefaultObjectForType<corvid::Queue<ControlPointAddress>>();
   static SubcuePatternTable _addressPatterns;
   return _addressPatterns;
}

} // namespace qorvcommon
