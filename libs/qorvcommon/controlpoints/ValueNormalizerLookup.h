// The one place where the value-category normalizers are looked up. The normalizer module installs its lookup at
// start-up; until it does (and for the categories it does not serve) there is no normalizer.
#ifndef QORVCOMMON_CONTROLPOINTS_VALUENORMALIZERLOOKUP_H
#define QORVCOMMON_CONTROLPOINTS_VALUENORMALIZERLOOKUP_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"

namespace qorvcommon
{

typedef ConstControlPointValueNormalizerRef (*ValueNormalizerLookupFunction)(corvid::int32 valueCategory);

/** The shared normalizer of a value category, or a null reference when it has none. */
ConstControlPointValueNormalizerRef GetNormalizerForValueCategory(corvid::int32 valueCategory);

/** Installs the lookup (null removes it); returns the one installed before. */
ValueNormalizerLookupFunction SetValueNormalizerLookupFunction(ValueNormalizerLookupFunction lookup);

} // namespace qorvcommon

#endif
