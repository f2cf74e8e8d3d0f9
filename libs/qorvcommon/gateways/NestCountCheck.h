// The gateways' check before closing a bracket: closing one that is not open is the nest counter's fatal
// assertion, reported as the counter itself reports it so that logs read the same whichever side trips it.
#ifndef QORVCOMMON_GATEWAYS_NESTCOUNTCHECK_H
#define QORVCOMMON_GATEWAYS_NESTCOUNTCHECK_H

#include "corvid/util/NestCount.h"

namespace qorvcommon
{

inline void CheckNestCountIsOpen(const corvid::NestCount& count)
{
   if (count.GetCount() <= 0)
      corvid::AssertionFailed("submodules/qorvcommon/submodules/corvid/util/NestCount", "Decrement", 24,
                              "NestCount Decremented to below zero!");
}

} // namespace qorvcommon

#endif
