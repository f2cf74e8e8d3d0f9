// The default value of each value category, for the rows of the address-info catalogue.
#ifndef QORVCOMMON_CONTROLPOINTS_VALUECATEGORYDEFAULTS_H
#define QORVCOMMON_CONTROLPOINTS_VALUECATEGORYDEFAULTS_H

#include "qorvcommon/controlpoints/ControlPointAddressInfo.h"

namespace qorvcommon
{

/** The default of a category 0 to 118, built once (from any thread) and kept until exit; the same category always
 *  gives the same object. Categories without a default of their own, and those outside 0 to 118, give the shared
 *  empty value; categories 7, 20, 21, 22 and 35 have several defaults and log an error first. */
const ControlPointValue& GetDefaultValueForCategory(ValueCategory category);

} // namespace qorvcommon

#endif
