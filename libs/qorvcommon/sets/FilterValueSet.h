// An address set and a parallel value set (value i belongs to address i) seen through filters (type code 'cvi5'):
// pairs whose address the address filter rejects are dropped, and a value filter may supply the value reported for
// each remaining address. Flattens as a value list behind eight 0xFF bytes, which reads back as a list value set.
#ifndef QORVCOMMON_SETS_FILTERVALUESET_H
#define QORVCOMMON_SETS_FILTERVALUESET_H

#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "qorvcommon/controlpoints/IControlPointValueSet.h"
#include "qorvcommon/sets/SetFilters.h"

namespace qorvcommon
{

class FilterValueSet : public IControlPointValueSet
{
public:
   FilterValueSet() = default;
   FilterValueSet(const FilterValueSet& rhs) : IControlPointValueSet() { *this = rhs; }
   FilterValueSet& operator=(const FilterValueSet& rhs)
   {
      _addresses = rhs._addresses;
      _values = rhs._values;
      _addressFilter = rhs._addressFilter;
      _valueFilter = rhs._valueFilter;
      return *this;
   }

   /** Sets all four members; any of them may be null. */
   void SetMembers(const ConstAddressSetRef& addresses, const ConstValueSetRef& values,
                   const ConstAddressFilterRef& addressFilter, const ConstValueFilterRef& valueFilter)
   {
      _addresses = addresses;
      _values = values;
      _addressFilter = addressFilter;
      _valueFilter = valueFilter;
   }
   const ConstAddressSetRef& GetAddressSet() const { return _addresses; }
   const ConstValueSetRef& GetValueSet() const { return _values; }

   /** The address set's size without an address filter, the accepted pairs with one, else the value set's count;
    *  B_BAD_OBJECT with neither set. */
   corvid::status_t GetNumValues(corvid::uint32& retNumValues) const override;
   const char* GetClassName() const override { return "FilterValueSet"; }
   corvid::uint32 CalculateChecksum() const override
   {
      return TypeCode() + (_addresses() ? _addresses()->CalculateChecksum() : 0) +
             (_values() ? _values()->CalculateChecksum() : 0);
   }
   ConstValueSetIteratorImplementationRef CreateImplementation() const override;
   /** Only without filters (the form read from flat data), when the value set can. */
   bool CanSkipValuesCheaply() const override;

   corvid::uint32 TypeCode() const override { return FILTER_VALUE_SET_TYPE_CODE; }
   corvid::uint32 FlattenedSize() const override;
   void Flatten(corvid::uint8* buffer) const override;
   /** Reads the whole buffer into a new list value set, which becomes the value set; the rest becomes null. On error
    *  the set keeps its members. */
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 numBytes) override;

private:
   ConstAddressSetRef _addresses;
   ConstValueSetRef _values;
   ConstAddressFilterRef _addressFilter;
   ConstValueFilterRef _valueFilter;
};

/** Advances addresses and values in lock-step, one value per address; pooled. */
class FilterValueSetIteratorImplementation : public IControlPointValueSetIteratorImplementation
{
public:
   FilterValueSetIteratorImplementation() = default;
   FilterValueSetIteratorImplementation(const FilterValueSetIteratorImplementation& rhs)
       : IControlPointValueSetIteratorImplementation()
   {
      *this = rhs;
   }
   FilterValueSetIteratorImplementation& operator=(const FilterValueSetIteratorImplementation& rhs)
   {
      _addressIter = rhs._addressIter;
      _valueIter = rhs._valueIter;
      _addressFilter = rhs._addressFilter;
      _valueFilter = rhs._valueFilter;
      _current = rhs._current;
      return *this;
   }

   void Set(const ControlPointAddressSetIterator& addressIter, const ControlPointValueSetIterator& valueIter,
            const ConstAddressFilterRef& addressFilter, const ConstValueFilterRef& valueFilter)
   {
      _addressIter.SetImplementation(addressIter.GetImplementation());
      _valueIter.SetImplementation(valueIter.GetImplementation());
      _addressFilter = addressFilter;
      _valueFilter = valueFilter;
   }

   ConstValueSetIteratorImplementationRef Clone() const override;
   const ControlPointValue* GetNextValue() override;
   /** Without filters the values pass through as they are: skipped by the value iterator alone. */
   corvid::uint32 SkipValues(corvid::uint32 count) override;

private:
   ControlPointAddressSetIterator _addressIter;
   ControlPointValueSetIterator _valueIter;
   ConstAddressFilterRef _addressFilter;
   ConstValueFilterRef _valueFilter;
   ControlPointValue _current;
};

} // namespace qorvcommon

#endif
