/*
 * Forwards normalizer lookups through one replaceable atomic function pointer.
 */
#include "qorvcommon/controlpoints/ValueNormalizerLookup.h"

#include <atomic>

namespace qorvcommon
{

static std::atomic<ValueNormalizerLookupFunction> _normalizerLookup{nullptr};

ConstControlPointValueNormalizerRef GetNormalizerForValueCategory(corvid::int32 valueCategory)
{
   // One load serves both test and call, so a concurrent removal cannot make the call go through
   // null.
   const ValueNormalizerLookupFunction lookup = _normalizerLookup.load();
   return lookup ? lookup(valueCategory) : ConstControlPointValueNormalizerRef();
}

ValueNormalizerLookupFunction SetValueNormalizerLookupFunction(ValueNormalizerLookupFunction lookup)
{
   return _normalizerLookup.exchange(lookup);
}

} // namespace qorvcommon
