/*
 * Walks an address set and a value set side by side, pairing them by position, and gives out the
 * values whose address passes the address filter, optionally changed by a value filter. The
 * iterator does the pairing; counting under an address filter uses the same walk. The flat form
 * has the layout of a list value set, so reading it back yields a plain list with neither
 * addresses nor filters.
 */
#include "qorvcommon/sets/FilterValueSet.h"

#include <cstring>

#include "corvid/util/ProcessWide.h"
#include "qorvcommon/controlpoints/FlatControlPointLists.h"
#include "qorvcommon/sets/ControlPointValueSetFactory.h"
#include "qorvcommon/sets/EverySetKind.h"
#include "qorvcommon/sets/SetKindRegistry.h"

using namespace corvid;

namespace qorvcommon
{

static ProcessWide<ObjectPool<FilterValueSetIteratorImplementation>> _filterValueIteratorPool;
static const SetKindRegistration _filterValueSetRegistration(SetFamily::VALUE_SETS, FILTER_VALUE_SET_TYPE_CODE,
                                                             MakeSetPool<FilterValueSet>);

namespace
{
constexpr uint32 HEADER_BYTES = 8; // both int32 fields of a list value set, -1
}

status_t FilterValueSet::GetNumValues(uint32& retNumValues) const
{
   if (_addresses())
   {
      // Without an address filter the number of addresses is the answer and no walk is needed. A
      // set with values only reports their count, and one with neither member is a bad object.
      if (_addressFilter() == nullptr)
      {
         retNumValues = _addresses()->GetSize();
         return B_NO_ERROR;
      }
      ConstValueSetIteratorImplementationRef imp = CreateImplementation();
      if (imp() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
      ControlPointValueSetIterator iter(imp);
      uint32 n = 0;
      // The address iterator ends the walk, so this is bounded by the address set's size.
      while (iter.GetNextValue()) n++;
      retNumValues = n;
      return B_NO_ERROR;
   }
   if (_values()) return _values()->GetNumValues(retNumValues);
   return B_BAD_OBJECT;
}

ConstValueSetIteratorImplementationRef FilterValueSet::CreateImplementation() const
{
   FilterValueSetIteratorImplementation* imp = _filterValueIteratorPool->ObtainObject();
   if (imp == nullptr) return ConstValueSetIteratorImplementationRef();
   ConstValueSetIteratorImplementationRef ret(imp);
   // With neither values nor a value filter there is nothing that could supply a value, so the
   // iterator is returned without being set up.
   if ((_values() == nullptr) && (_valueFilter() == nullptr)) return ret;

   ControlPointAddressSetIterator addressIter;
   ControlPointValueSetIterator valueIter;
   if ((_addresses()) && (_addresses()->GetIterator(addressIter).IsError())) return ret;
   if ((_values()) && (_values()->GetIterator(valueIter).IsError())) return ret;
   imp->Set(addressIter, valueIter, _addressFilter, _valueFilter);
   return ret;
}

bool FilterValueSet::CanSkipValuesCheaply() const
{
   // A skip by count is right only if each position yields one value, which an address filter
   // breaks; a value filter needs the address of each step. A missing value set has nothing to
   // skip and does not count against it.
   return (_addressFilter() == nullptr) && (_valueFilter() == nullptr) &&
          ((_values() == nullptr) || (_values()->CanSkipValuesCheaply()));
}

uint32 FilterValueSet::FlattenedSize() const
{
   const uint64 size = static_cast<uint64>(HEADER_BYTES) + GetFlattenedControlPointValuesSize(*this);
   return (size > 0xFFFFFFFFull) ? 0xFFFFFFFFu : static_cast<uint32>(size);
}

void FilterValueSet::Flatten(uint8* buffer) const
{
   // Filling all eight bytes with 0xFF makes both int32 fields -1 whatever the byte order.
   memset(buffer, 0xFF, HEADER_BYTES);
   (void)FlattenControlPointValuesToBuffer(*this, buffer + HEADER_BYTES);
}

status_t FilterValueSet::Unflatten(const uint8* buffer, uint32 numBytes)
{
   RegisterEverySetKind(); // the list kind is made by its code
   ValueSetRef list = GetDefaultValueSetFactory()->GetControlPointValueSet(LIST_VALUE_SET_TYPE_CODE);
   if (list() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   const status_t ret = list()->Unflatten(buffer, numBytes);
   if (ret.IsError()) return ret;
   // Done last, so a failed read keeps the old members. Addresses and filters are cleared because
   // the list already holds the filtered values.
   SetMembers(ConstAddressSetRef(), ConstValueSetRef(list), ConstAddressFilterRef(), ConstValueFilterRef());
   return B_NO_ERROR;
}

ConstValueSetIteratorImplementationRef FilterValueSetIteratorImplementation::Clone() const
{
   FilterValueSetIteratorImplementation* imp = _filterValueIteratorPool->ObtainObject();
   if (imp == nullptr) return ConstValueSetIteratorImplementationRef();
   *imp = *this;
   return ConstValueSetIteratorImplementationRef(imp);
}

const ControlPointValue* FilterValueSetIteratorImplementation::GetNextValue()
{
   const ControlPointAddress* a = _addressIter.GetNextAddress();
   const ControlPointValue* v = nullptr;
   if (_addressFilter() == nullptr)
      v = _valueIter.GetNextValue();
   else
   {
      if (a == nullptr) return nullptr;
      while (true)
      {
         // A value is drawn for each address, even a rejected one, to keep the two iterators in
         // step. With addresses A1 to A3, values v1 to v3 and a filter that accepts only A2, the
         // first call discards v1 and returns v2; the next discards v3 and ends with the
         // addresses.
         v = _valueIter.GetNextValue();
         if (_addressFilter()->AcceptsAddress(*a)) break;
         a = _addressIter.GetNextAddress();
         if (a == nullptr) return nullptr;
      }
   }
   // A missing value becomes a default one, so a value filter can produce values from addresses
   // alone. The filter is applied only while there is an address to give it.
   _current = v ? *v : ControlPointValue();
   if ((a) && (_valueFilter())) return _valueFilter()->GetFilteredValue(*a, _current);
   return v;
}

uint32 FilterValueSetIteratorImplementation::SkipValues(uint32 count)
{
   // Without filters each value is the value iterator's own, whatever the addresses beside it.
   if ((_addressFilter() == nullptr) && (_valueFilter() == nullptr)) return _valueIter.SkipValues(count);
   // With a filter present, skipping is left to the base class, since the value iterator alone
   // would fall out of step with the addresses.
   return IControlPointValueSetIteratorImplementation::SkipValues(count);
}

} // namespace qorvcommon
