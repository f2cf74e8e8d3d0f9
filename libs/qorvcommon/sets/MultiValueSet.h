// The concatenation of other value sets of any kind (type code 'cvi3'): each subset contributes exactly its
// GetNumValues() values, even when its own iterator would repeat without end. Table value subsets are labelled
// 'cvi1' in the flat form, the code their bytes read back as.
#ifndef QORVCOMMON_SETS_MULTIVALUESET_H
#define QORVCOMMON_SETS_MULTIVALUESET_H

#include "corvid/util/Queue.h"
#include "qorvcommon/controlpoints/IControlPointValueSet.h"

namespace qorvcommon
{

class MultiValueSet : public IControlPointValueSet
{
public:
   MultiValueSet() = default;
   MultiValueSet(const MultiValueSet& rhs) : IControlPointValueSet(), _subsets(rhs._subsets), _sums(rhs._sums) {}
   MultiValueSet& operator=(const MultiValueSet& rhs)
   {
      if (this != &rhs)
      {
         _subsets = rhs._subsets;
         _sums = rhs._sums;
      }
      return *this;
   }

   /** The subsets; the sums of a set read from outside are made anew from then on. */
   corvid::Queue<ValueSetRef>& GetSubsets()
   {
      _sums.valid = false;
      return _subsets;
   }
   const corvid::Queue<ValueSetRef>& GetSubsets() const { return _subsets; }

   /** Sum of the subsets' counts (saturating), asked from the last subset to the first; a subset that cannot count
    *  ends the sum and its status is returned. */
   corvid::status_t GetNumValues(corvid::uint32& retNumValues) const override;
   const char* GetClassName() const override { return "MultiValueSet"; }
   void PrintToStream() const override;
   corvid::uint32 CalculateChecksum() const override;
   ConstValueSetIteratorImplementationRef CreateImplementation() const override;
   /** True when every subset before the first null one can skip cheaply. */
   bool CanSkipValuesCheaply() const override;

   corvid::uint32 TypeCode() const override { return MULTI_VALUE_SET_TYPE_CODE; }
   corvid::uint32 FlattenedSize() const override;
   void Flatten(corvid::uint8* buffer) const override;
   /** As MultiAddressSet::Unflatten(), through the value-set factory; B_BAD_DATA when the parts together stand for
    *  more than MAX_ITERABLE_VALUE_SET_SIZE values. */
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 numBytes) override;

private:
   /** What a walk asks of the whole set, summed once as it is read (as MultiAddressSet does). */
   struct Sums
   {
      corvid::uint32 numValues = 0;
      corvid::uint32 flattenedSize = 0;
      bool skipsCheaply = false;
      bool valid = false;
   };

   corvid::status_t SumNumValues(corvid::uint32& retNumValues) const;
   bool SumSkipsCheaply() const;
   corvid::uint32 SumFlattenedSizes() const;

   corvid::Queue<ValueSetRef> _subsets;
   Sums _sums;
};

/** Takes each subset's quota of values in turn; a null entry ends the walk. Pooled. */
class MultiValueSetIteratorImplementation : public IControlPointValueSetIteratorImplementation
{
public:
   MultiValueSetIteratorImplementation() = default;
   MultiValueSetIteratorImplementation(const MultiValueSetIteratorImplementation& rhs)
       : IControlPointValueSetIteratorImplementation()
   {
      *this = rhs;
   }
   MultiValueSetIteratorImplementation& operator=(const MultiValueSetIteratorImplementation& rhs)
   {
      _set = rhs._set;
      _nextSubset = rhs._nextSubset;
      _quota = rhs._quota;
      _taken = rhs._taken;
      _current = rhs._current;
      return *this;
   }

   void SetSet(const MultiValueSet* set) { _set = set; }

   ConstValueSetIteratorImplementationRef Clone() const override;
   const ControlPointValue* GetNextValue() override;
   /** Skips within each subset's quota in turn, in a few steps a subset. */
   corvid::uint32 SkipValues(corvid::uint32 count) override;

private:
   /** Moves to the next subset with its quota; false at the end of the walk (a null entry ends it for good). */
   bool StartNextSubset();

   const MultiValueSet* _set = nullptr;
   corvid::uint32 _nextSubset = 0;
   corvid::uint32 _quota = 0; // all ones: no limit
   corvid::uint32 _taken = 0;
   ControlPointValueSetIterator _current;
};

} // namespace qorvcommon

#endif
