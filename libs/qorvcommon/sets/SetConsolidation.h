#ifndef QORVCOMMON_SETS_SETCONSOLIDATION_H
#define QORVCOMMON_SETS_SETCONSOLIDATION_H

#include "corvid/util/RefCount.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "qorvcommon/controlpoints/IControlPointValueSet.h"

namespace qorvcommon
{

/** A value that can be held by reference count: one interned copy per distinct value during consolidation. */
class RefCountedControlPointValue : public ControlPointValue, public corvid::RefCountable
{
public:
   RefCountedControlPointValue() = default;
   explicit RefCountedControlPointValue(const ControlPointValue& v) : ControlPointValue(v) {}
   /** Resets to the empty kind, releasing whatever the value referenced. */
   virtual ~RefCountedControlPointValue() { ChangeType(VALUE_TYPE_UNSET); }
};

/** One address to consolidate and the (interned, not owned) value that belongs to it. */
struct ControlPointAddressAndValuePointer
{
   ControlPointAddress _address;
   const ControlPointValue* _value = nullptr;
};

/** Orders entries by value, then by address (SmartCompare); equal entries keep their order under a stable sort. */
struct SortControlPointAddressAndValuePointersFunctor
{
   int Compare(const ControlPointAddressAndValuePointer* a, const ControlPointAddressAndValuePointer* b, void*) const
   {
      if (*a->_value < *b->_value) return -1;
      if (*b->_value < *a->_value) return 1;
      return a->_address.SmartCompare(b->_address);
   }
};

/** Rewrites addresses (and optValues, paired with them in iteration order) as blocks of addresses that share one
 *  value plus one list of the addresses that join no block. optRetValues receives the matching value set; without
 *  optValues every value is the empty value. Any status other than B_NO_ERROR means no result. */
corvid::status_t ConsolidateControlPointSet(const IControlPointAddressSet& addresses,
                                            const IControlPointValueSet* optValues, AddressSetRef& retAddresses,
                                            ValueSetRef* optRetValues);

/** The address-only consolidation; a null reference on any failure. */
AddressSetRef ConsolidateAddresses(const IControlPointAddressSet& addresses);

} // namespace qorvcommon

#endif
