// The filters through which the filter sets look at other sets. The system declares the interfaces only; the code
// that builds a filter set supplies the implementations.
#ifndef QORVCOMMON_SETS_SETFILTERS_H
#define QORVCOMMON_SETS_SETFILTERS_H

#include "corvid/util/RefCount.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"

namespace qorvcommon
{

class IAddressFilter : public corvid::RefCountable
{
public:
   /** True when the address belongs to the filtered set. */
   virtual bool AcceptsAddress(const ControlPointAddress& address) const = 0;
};

class IValueFilter : public corvid::RefCountable
{
public:
   /** The value to report for the address, given the iterator's own copy of the value paired with it (the empty
    *  value when there is none). Null ends the iteration. */
   virtual const ControlPointValue* GetFilteredValue(const ControlPointAddress& address,
                                                     ControlPointValue& value) const = 0;
};

using ConstAddressFilterRef = corvid::ConstRef<IAddressFilter>;
using ConstValueFilterRef = corvid::ConstRef<IValueFilter>;

} // namespace qorvcommon

#endif
