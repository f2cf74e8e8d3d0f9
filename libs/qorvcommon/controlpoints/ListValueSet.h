// An ordered list of control-point values (type code 'cvi1'). Besides its stored values it carries a repeat index
// (where its iterator resumes after the last stored value; negative counts from the end) and a declared number of
// values (negative: as many as are stored). With both at -1 the iterator yields the stored values and then repeats
// the last one without end: bound every walk by GetNumValues().
#ifndef QORVCOMMON_CONTROLPOINTS_LISTVALUESET_H
#define QORVCOMMON_CONTROLPOINTS_LISTVALUESET_H

#include "corvid/util/Queue.h"
#include "qorvcommon/controlpoints/IControlPointValueSet.h"

namespace qorvcommon
{

class ListValueSet : public IControlPointValueSet
{
public:
   ListValueSet() = default;
   explicit ListValueSet(const ControlPointValue& a);
   ListValueSet(const ControlPointValue& a, const ControlPointValue& b);
   ListValueSet(const ControlPointValue& a, const ControlPointValue& b, const ControlPointValue& c);
   ListValueSet(const ControlPointValue& a, const ControlPointValue& b, const ControlPointValue& c,
                const ControlPointValue& d);
   ListValueSet(const ListValueSet& rhs) : IControlPointValueSet() { *this = rhs; }

   /** Copies the values and both int32 fields. */
   ListValueSet& operator=(const ListValueSet& rhs);

   corvid::Queue<ControlPointValue>& GetValues() { return _values; }
   const corvid::Queue<ControlPointValue>& GetValues() const { return _values; }

   corvid::int32 GetRepeatIndex() const { return _repeatIndex; }
   void SetRepeatIndex(corvid::int32 index) { _repeatIndex = index; }
   /** The declared number of values; negative means as many as are stored. */
   corvid::int32 GetDeclaredNumValues() const { return _numValues; }
   void SetDeclaredNumValues(corvid::int32 numValues) { _numValues = numValues; }

   /** The value due at now of a wait-then-fade pair (the last two stored values, by their time stamps), with the
    *  wait before the fade starts and the fade's length; null without values. */
   const ControlPointValue* ComputeSimpleWaitFadeValues(corvid::int64 now, corvid::int64& retWait,
                                                        corvid::int64& retFade) const;

   /** "ListValueSet(repeatIndex,numValues): [sub0={...} sub1={...}]". */
   corvid::String ToString() const;

   corvid::status_t GetNumValues(corvid::uint32& retNumValues) const override;
   const char* GetClassName() const override { return "ListValueSet"; }
   corvid::uint32 CalculateChecksum() const override;
   ConstValueSetIteratorImplementationRef CreateImplementation() const override;

   bool CanSkipValuesCheaply() const override { return true; }
   corvid::uint32 TypeCode() const override { return LIST_VALUE_SET_TYPE_CODE; }
   /** 8 + the value list of every stored value, whatever the two int32 fields say; saturates at 0xFFFFFFFF. */
   corvid::uint32 FlattenedSize() const override;
   void Flatten(corvid::uint8* buffer) const override;
   /** B_BAD_DATA, with nothing changed, for a declared number of values above MAX_ITERABLE_VALUE_SET_SIZE. */
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 numBytes) override;

private:
   friend class ListValueSetIteratorImplementation;

   corvid::Queue<ControlPointValue> _values;
   corvid::int32 _repeatIndex = -1;
   corvid::int32 _numValues = -1;
   mutable bool _flattening = false; // while set, the count and iterators cover exactly the stored values
};

/** Walks a list value set; pooled. */
class ListValueSetIteratorImplementation : public IControlPointValueSetIteratorImplementation
{
public:
   ListValueSetIteratorImplementation() = default;
   ListValueSetIteratorImplementation(const ListValueSetIteratorImplementation& rhs)
       : IControlPointValueSetIteratorImplementation()
   {
      *this = rhs;
   }
   ListValueSetIteratorImplementation& operator=(const ListValueSetIteratorImplementation& rhs)
   {
      _set = rhs._set;
      _nextPosition = rhs._nextPosition;
      _repeatIndex = rhs._repeatIndex;
      _remaining = rhs._remaining;
      return *this;
   }

   void Start(const ListValueSet* set, corvid::int32 repeatIndex, corvid::int32 remaining)
   {
      _set = set;
      _nextPosition = 0;
      _repeatIndex = repeatIndex;
      _remaining = remaining;
   }

   ConstValueSetIteratorImplementationRef Clone() const override;
   const ControlPointValue* GetNextValue() override;
   /** Counts its way through the stored values and the repeats, in a few steps whatever the count. */
   corvid::uint32 SkipValues(corvid::uint32 count) override;

private:
   /** Where the walk resumes after the last stored value, for n stored values. */
   corvid::int32 GetResumePosition(corvid::int32 n) const;

   const ListValueSet* _set = nullptr;
   corvid::int32 _nextPosition = 0;
   corvid::int32 _repeatIndex = -1;
   corvid::int32 _remaining = -1; // negative: no end of its own
};

/** A new, empty list from the process-wide pool of lists; null (reported) when out of memory. */
corvid::Ref<ListValueSet> GetListValueSetFromPool();

} // namespace qorvcommon

#endif
