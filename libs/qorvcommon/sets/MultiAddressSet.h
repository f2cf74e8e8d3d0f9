// The union of other address sets of any kind (type code 'csi4'): the addresses of each subset in turn. Its flat form
// carries each subset with its own size and type code, and is read back through the set factory, up to the nesting
// depth that every reader of nested containers accepts.
#ifndef QORVCOMMON_SETS_MULTIADDRESSSET_H
#define QORVCOMMON_SETS_MULTIADDRESSSET_H

#include "corvid/util/Queue.h"
#include "qorvcommon/controlpoints/IControlPointAddressSet.h"

namespace qorvcommon
{

class MultiAddressSet : public IControlPointAddressSet
{
public:
   MultiAddressSet() = default;
   MultiAddressSet(const MultiAddressSet& rhs) : IControlPointAddressSet(), _subsets(rhs._subsets), _sums(rhs._sums) {}
   MultiAddressSet& operator=(const MultiAddressSet& rhs)
   {
      if (this != &rhs)
      {
         _subsets = rhs._subsets;
         _sums = rhs._sums;
      }
      return *this;
   }

   /** The subsets, in order; producers append to it directly and keep it free of null entries. The sums of a set
    *  read from outside are made anew from then on. */
   corvid::Queue<AddressSetRef>& GetSubsets()
   {
      _sums.valid = false;
      return _subsets;
   }
   const corvid::Queue<AddressSetRef>& GetSubsets() const { return _subsets; }

   /** Sum of the subsets' sizes, saturating at 0xFFFFFFFF (too large to iterate). */
   corvid::uint32 GetSize() const override;
   void PrintToStream() const override;
   const char* GetClassName() const override { return "MultiAddressSet"; }
   corvid::uint32 CalculateChecksum() const override;
   /** The first subset's first address; all zero when there is none or it is null. */
   ControlPointAddress GetFirstAddress() const override;
   ControlPointAddress GetLastAddress() const override;
   ConstAddressSetIteratorImplementationRef CreateImplementation() const override;
   /** The subsets' walks, up to the first null entry (where the walk ends). */
   corvid::uint32 GetWalkLength() const override;
   /** The subsets' costs and one step each. */
   corvid::uint64 GetFindCost() const override;
   /** Each subset answers in turn, its positions moved by the walks of the subsets before it, which it tells in the
    *  same pass: a find visits each part of a tree of unions once, however deep. */
   corvid::status_t FindWalkPositions(const ControlPointAddress& address, corvid::uint32 offset,
                                      corvid::Queue<corvid::uint32>& positions,
                                      corvid::uint32 maxPositions) const override;
   corvid::status_t FindWalkPositionGrids(const ControlPointAddress& address, corvid::uint32 offset,
                                          WalkPositionGrids& grids, corvid::uint32 maxGrids,
                                          corvid::uint32* walkLength) const override;

   corvid::uint32 TypeCode() const override { return MULTI_ADDRESS_SET_TYPE_CODE; }
   corvid::uint32 FlattenedSize() const override;
   void Flatten(corvid::uint8* buffer) const override;
   /** Entries of (size, type code, flat form). B_BAD_DATA for a short header, an entry past the end, an unknown
    *  code or nesting deeper than MAX_CONTAINER_NESTING_DEPTH; B_SET_UNIONS_TOO_DEEP for a union nested deeper than
    *  MAX_SET_UNION_DEPTH in unions; a subset's own error passes through. Subsets read before an error stay. */
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 numBytes) override;

private:
   /** What the asking of a walk wants of the whole set, summed once as the set is read: a tree of unions read from
    *  outside answers in one step rather than by going through every part again for each question. */
   struct Sums
   {
      corvid::uint64 findCost = 0;
      corvid::uint32 size = 0;
      corvid::uint32 walkLength = 0;
      corvid::uint32 flattenedSize = 0;
      bool valid = false;
      bool walkLengthValid = false; // not summed where the parts cannot be asked
   };

   corvid::uint32 SumSizes() const;
   corvid::uint32 SumWalkLengths() const;
   corvid::uint64 SumFindCosts() const;
   corvid::uint32 SumFlattenedSizes() const;

   corvid::Queue<AddressSetRef> _subsets;
   Sums _sums;
};

/** Walks the subsets in turn; a null entry ends the walk. Pooled. */
class MultiAddressSetIteratorImplementation : public IControlPointAddressSetIteratorImplementation
{
public:
   MultiAddressSetIteratorImplementation() = default;
   MultiAddressSetIteratorImplementation(const MultiAddressSetIteratorImplementation& rhs)
       : IControlPointAddressSetIteratorImplementation(), _set(rhs._set), _nextSubset(rhs._nextSubset),
         _current(rhs._current)
   {
   }
   MultiAddressSetIteratorImplementation& operator=(const MultiAddressSetIteratorImplementation& rhs)
   {
      _set = rhs._set;
      _nextSubset = rhs._nextSubset;
      _current = rhs._current;
      return *this;
   }

   void SetSet(const MultiAddressSet* set) { _set = set; }

   ConstAddressSetIteratorImplementationRef Clone() const override;
   const ControlPointAddress* GetNextAddress() override;

private:
   const MultiAddressSet* _set = nullptr;
   corvid::uint32 _nextSubset = 0;
   ControlPointAddressSetIterator _current;
};

} // namespace qorvcommon

#endif
