// The values of an inner value set, each negated (type code 'cvi6'): numbers and points change sign, other kinds
// pass unchanged. Met in flat data only: the factory builds one and fills it from the inner set's type code and bytes.
#ifndef QORVCOMMON_SETS_NEGATEVALUESET_H
#define QORVCOMMON_SETS_NEGATEVALUESET_H

#include "qorvcommon/controlpoints/IControlPointValueSet.h"

namespace qorvcommon
{

class NegateValueSet : public IControlPointValueSet
{
public:
   NegateValueSet() = default;
   NegateValueSet(const NegateValueSet& rhs) : IControlPointValueSet(), _inner(rhs._inner) {}
   NegateValueSet& operator=(const NegateValueSet& rhs)
   {
      _inner = rhs._inner;
      return *this;
   }

   const ConstValueSetRef& GetInnerSet() const { return _inner; }
   void SetInnerSet(const ConstValueSetRef& inner) { _inner = inner; }

   /** The inner set's count and status; 0 without an inner set. */
   corvid::status_t GetNumValues(corvid::uint32& retNumValues) const override;
   const char* GetClassName() const override { return "NegateValueSet"; }
   corvid::uint32 CalculateChecksum() const override
   {
      return TypeCode() + (_inner() ? _inner()->CalculateChecksum() : 0);
   }
   ConstValueSetIteratorImplementationRef CreateImplementation() const override;
   /** As the inner set's (true without one: there is nothing to skip). */
   bool CanSkipValuesCheaply() const override { return (_inner() == nullptr) || (_inner()->CanSkipValuesCheaply()); }

   corvid::uint32 TypeCode() const override { return NEGATE_VALUE_SET_TYPE_CODE; }
   /** 0 without an inner set, else 4 + the inner set's. */
   corvid::uint32 FlattenedSize() const override;
   /** The inner set's label (a table value set as 'cvi1', so that it reads back) and its flat form. */
   void Flatten(corvid::uint8* buffer) const override;
   /** B_BAD_DATA for fewer than 4 bytes or nesting deeper than MAX_CONTAINER_NESTING_DEPTH; B_TYPE_MISMATCH when
    *  the inner code is unknown or its bytes are refused. The inner set stays as it was on every error. */
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 numBytes) override;

private:
   ConstValueSetRef _inner;
};

/** The negated value: float, int32 and int64 change sign (integers wrapping), points negate each coordinate;
 *  numbers lose their context, other kinds are copied with it. */
ControlPointValue GetNegatedValue(const ControlPointValue& v);

/** Negates each value of the inner iterator into a value of its own. Pooled. */
class NegateValueSetIteratorImplementation : public IControlPointValueSetIteratorImplementation
{
public:
   NegateValueSetIteratorImplementation() = default;
   NegateValueSetIteratorImplementation(const NegateValueSetIteratorImplementation& rhs)
       : IControlPointValueSetIteratorImplementation(), _innerIter(rhs._innerIter)
   {
   }
   NegateValueSetIteratorImplementation& operator=(const NegateValueSetIteratorImplementation& rhs)
   {
      _innerIter = rhs._innerIter;
      _last = rhs._last;
      return *this;
   }

   void SetInnerIterator(const ControlPointValueSetIterator& iter)
   {
      _innerIter.SetImplementation(iter.GetImplementation());
   }

   ConstValueSetIteratorImplementationRef Clone() const override;
   const ControlPointValue* GetNextValue() override;
   corvid::uint32 SkipValues(corvid::uint32 count) override { return _innerIter.SkipValues(count); }

private:
   ControlPointValueSetIterator _innerIter;
   ControlPointValue _last;
};

} // namespace qorvcommon

#endif
