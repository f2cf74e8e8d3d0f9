// Sets of one value standing for a count of values (type code 'cvi4'): SingleReferenceValueSet points at a value its
// caller keeps alive and cannot be read from flat data; SingleValueSet holds its own copy. The iterator yields the
// value on every call and never ends: take exactly GetNumValues() values.
#ifndef QORVCOMMON_SETS_SINGLEVALUESET_H
#define QORVCOMMON_SETS_SINGLEVALUESET_H

#include "qorvcommon/controlpoints/IControlPointValueSet.h"

namespace qorvcommon
{

class SingleReferenceValueSet : public IControlPointValueSet
{
public:
   /** Refers to the caller's value, which must outlive the set. */
   explicit SingleReferenceValueSet(const ControlPointValue& value, corvid::uint32 count = 1)
       : _value(&value), _count(count)
   {
   }

   const ControlPointValue& GetValue() const { return *_value; }
   corvid::uint32 GetCount() const { return _count; }
   void SetCount(corvid::uint32 count) { _count = count; }

   corvid::status_t GetNumValues(corvid::uint32& retNumValues) const override
   {
      retNumValues = _count;
      return corvid::B_NO_ERROR;
   }
   const char* GetClassName() const override { return "SingleReferenceValueSet"; }
   /** The count takes no part. */
   corvid::uint32 CalculateChecksum() const override { return TypeCode() + _value->CalculateChecksum(); }
   ConstValueSetIteratorImplementationRef CreateImplementation() const override;
   bool CanSkipValuesCheaply() const override { return true; }

   corvid::uint32 TypeCode() const override { return SINGLE_VALUE_SET_TYPE_CODE; }
   /** The count, then the one value once whatever the count. */
   corvid::uint32 FlattenedSize() const override;
   void Flatten(corvid::uint8* buffer) const override;
   /** B_UNIMPLEMENTED: a reference set is never read from flat data. */
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 numBytes) override;

protected:
   SingleReferenceValueSet() : _value(&corvid::GetDefaultObjectForType<ControlPointValue>()), _count(1) {}
   void SetValuePointer(const ControlPointValue* value) { _value = value; }

private:
   const ControlPointValue* _value;
   corvid::uint32 _count;
};

class SingleValueSet : public SingleReferenceValueSet
{
public:
   /** An unset value, count 1. */
   SingleValueSet() { SetValuePointer(&_own); }
   explicit SingleValueSet(const ControlPointValue& value, corvid::uint32 count = 1)
       : SingleReferenceValueSet(_own, count), _own(value)
   {
      SetValuePointer(&_own);
   }
   SingleValueSet(const SingleValueSet& rhs) : SingleReferenceValueSet(), _own(rhs._own)
   {
      SetValuePointer(&_own);
      SetCount(rhs.GetCount());
   }
   SingleValueSet& operator=(const SingleValueSet& rhs)
   {
      _own = rhs._own;
      SetCount(rhs.GetCount());
      return *this;
   }

   ControlPointValue& GetOwnValue() { return _own; }
   void SetValue(const ControlPointValue& value) { _own = value; }

   const char* GetClassName() const override { return "SingleValueSet"; }
   /** 3 bytes or fewer: an unset value, count kept, B_NO_ERROR. Otherwise the count and then the value reader's
    *  status; bytes after the value are ignored. B_BAD_DATA, with nothing changed, for a count above
    *  MAX_ITERABLE_VALUE_SET_SIZE. */
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 numBytes) override;

private:
   ControlPointValue _own;
};

/** Yields its value on every call; pooled. */
class SingleValueSetIteratorImplementation : public IControlPointValueSetIteratorImplementation
{
public:
   SingleValueSetIteratorImplementation() = default;
   SingleValueSetIteratorImplementation(const SingleValueSetIteratorImplementation& rhs)
       : IControlPointValueSetIteratorImplementation(), _value(rhs._value)
   {
   }
   SingleValueSetIteratorImplementation& operator=(const SingleValueSetIteratorImplementation& rhs)
   {
      _value = rhs._value;
      return *this;
   }

   void SetValue(const ControlPointValue* value) { _value = value; }

   ConstValueSetIteratorImplementationRef Clone() const override;
   const ControlPointValue* GetNextValue() override { return _value; }
   corvid::uint32 SkipValues(corvid::uint32 count) override { return _value ? count : 0; }

private:
   const ControlPointValue* _value = nullptr;
};

} // namespace qorvcommon

#endif
