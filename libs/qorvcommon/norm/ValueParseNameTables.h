// The name table behind the delay-integration type and array product enumerations of the value-parse catalogue.
#ifndef QORVCOMMON_NORM_VALUEPARSENAMETABLES_H
#define QORVCOMMON_NORM_VALUEPARSENAMETABLES_H

#include "corvid/support/CorvidSupport.h"

namespace qorvcommon
{

inline constexpr corvid::uint32 NUM_DELAY_INTEGRATION_TYPE_NAMES = 150;
inline constexpr corvid::uint32 NUM_ARRAY_PRODUCT_NAMES = 9;

/** Entries 0 .. 149: the delay-integration types; entries 150 .. 158: the array products. */
extern const char* const _diTypeNames[NUM_DELAY_INTEGRATION_TYPE_NAMES + NUM_ARRAY_PRODUCT_NAMES];

} // namespace qorvcommon

#endif
