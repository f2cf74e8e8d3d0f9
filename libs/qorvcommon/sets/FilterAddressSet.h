// A view of a source address set through an address filter (type code 'csi7'): the source's addresses that the
// filter accepts, in the source's order. Filters never travel: the flat form is the plain list of accepted addresses
// and reads back as a set over a list, without filter.
#ifndef QORVCOMMON_SETS_FILTERADDRESSSET_H
#define QORVCOMMON_SETS_FILTERADDRESSSET_H

#include "qorvcommon/controlpoints/IControlPointAddressSet.h"
#include "qorvcommon/sets/SetFilters.h"

namespace qorvcommon
{

class FilterAddressSet : public IControlPointAddressSet
{
public:
   FilterAddressSet() = default;
   FilterAddressSet(const ConstAddressSetRef& source, const ConstAddressFilterRef& filter)
   {
      SetFilter(source, filter);
   }
   FilterAddressSet(const FilterAddressSet& rhs) : IControlPointAddressSet() { *this = rhs; }
   FilterAddressSet& operator=(const FilterAddressSet& rhs)
   {
      _source = rhs._source;
      _filter = rhs._filter;
      _cachedSize = rhs._cachedSize;
      return *this;
   }

   /** Stores both references and forgets the count. */
   void SetFilter(const ConstAddressSetRef& source, const ConstAddressFilterRef& filter)
   {
      _source = source;
      _filter = filter;
      _cachedSize = -1;
   }
   const ConstAddressSetRef& GetSource() const { return _source; }
   const ConstAddressFilterRef& GetFilter() const { return _filter; }

   /** Number of accepted addresses, counted once and cached until SetFilter() or Unflatten(). */
   corvid::uint32 GetSize() const override;
   const char* GetClassName() const override { return "FilterAddressSet"; }
   corvid::uint32 CalculateChecksum() const override
   {
      return TypeCode() + (_source() ? _source()->CalculateChecksum() : 0);
   }
   ControlPointAddress GetFirstAddress() const override;
   ControlPointAddress GetLastAddress() const override;
   ConstAddressSetIteratorImplementationRef CreateImplementation() const override;
   /** Without a filter (the form read from flat data) the source answers; with one, the filtered walk is scanned. */
   corvid::uint32 GetWalkLength() const override;
   corvid::uint64 GetFindCost() const override;
   corvid::status_t FindWalkPositions(const ControlPointAddress& address, corvid::uint32 offset,
                                      corvid::Queue<corvid::uint32>& positions,
                                      corvid::uint32 maxPositions) const override;
   corvid::status_t FindWalkPositionGrids(const ControlPointAddress& address, corvid::uint32 offset,
                                          WalkPositionGrids& grids, corvid::uint32 maxGrids,
                                          corvid::uint32* walkLength) const override;

   corvid::uint32 TypeCode() const override { return FILTER_ADDRESS_SET_TYPE_CODE; }
   /** Counts afresh (a source or filter may have changed since the cached count) and keeps that count for the
    *  Flatten() that follows. */
   corvid::uint32 FlattenedSize() const override;
   /** Writes at most the count that FlattenedSize() took, so a source that grew in between cannot overrun the
    *  buffer; the count field tells how many were written, and any room left is zero-filled. */
   void Flatten(corvid::uint8* buffer) const override;
   /** Reads the bytes into a new list that becomes the source, without filter; on error the set keeps its members. */
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 numBytes) override;

private:
   corvid::uint32 Count() const;

   ConstAddressSetRef _source;
   ConstAddressFilterRef _filter;
   mutable corvid::int32 _cachedSize = 0;
   mutable corvid::uint32 _flattenCount = 0;
};

/** Walks the source's iterator, passing over rejected addresses; pooled. */
class FilterAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
   FilterAddressSetIteratorImplementation() = default;
   FilterAddressSetIteratorImplementation(const FilterAddressSetIteratorImplementation& rhs)
       : IControlPointAddressSetIteratorImplementation(), _sourceIter(rhs._sourceIter), _filter(rhs._filter)
   {
   }
   FilterAddressSetIteratorImplementation& operator=(const FilterAddressSetIteratorImplementation& rhs)
   {
      _sourceIter = rhs._sourceIter;
      _filter = rhs._filter;
      return *this;
   }

   void Set(const ControlPointAddressSetIterator& sourceIter, const ConstAddressFilterRef& filter)
   {
      _sourceIter.SetImplementation(sourceIter.GetImplementation()); // taken over, not cloned
      _filter = filter;
   }

   ConstAddressSetIteratorImplementationRef Clone() const override;
   const ControlPointAddress* GetNextAddress() override;

private:
   ControlPointAddressSetIterator _sourceIter;
   ConstAddressFilterRef _filter;
};

} // namespace qorvcommon

#endif
