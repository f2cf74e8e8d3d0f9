// The interface of every set of control-point values, the iteration state behind its iterators, and the iterator
// handle through which any value set is read.
//
// A value set stands for GetNumValues() values. Iterators of some kinds (list, single) never end by themselves: a
// list repeats its tail, a single set yields its one value on every call. Every consumer therefore bounds its walk
// by GetNumValues(), or takes one value per address of the address set that goes with it and stops when either
// iterator yields null.
#ifndef QORVCOMMON_CONTROLPOINTS_ICONTROLPOINTVALUESET_H
#define QORVCOMMON_CONTROLPOINTS_ICONTROLPOINTVALUESET_H

#include "corvid/message/Message.h"
#include "qorvcommon/controlpoints/ControlPointValue.h"
#include "qorvcommon/controlpoints/SetTypeCodes.h"

namespace qorvcommon
{

/** The most values a value set read from flat data may stand for (the bound of an address walk): a few bytes of
 *  repeat bytes or count fields could otherwise declare billions of values for its consumers to build or walk. */
inline constexpr corvid::uint32 MAX_ITERABLE_VALUE_SET_SIZE = 10485760;

/** Where one walk over a value set stands. It points into its set without holding it. */
class IControlPointValueSetIteratorImplementation : public corvid::RefCountable
{
public:
   virtual corvid::ConstRef<IControlPointValueSetIteratorImplementation> Clone() const = 0;
   /** The next value, or null when the kind has an end and it is reached; valid until the next call. */
   virtual const ControlPointValue* GetNextValue() = 0;
   /** Moves past up to count values as that many GetNextValue() calls would, and returns how many there were (fewer
    *  only when the walk ended). The default calls GetNextValue(); kinds that can count skip in a few steps. */
   virtual corvid::uint32 SkipValues(corvid::uint32 count);
};

using ConstValueSetIteratorImplementationRef = corvid::ConstRef<IControlPointValueSetIteratorImplementation>;

class ControlPointValueSetIterator
{
public:
   ControlPointValueSetIterator() = default;
   ControlPointValueSetIterator(const ControlPointValueSetIterator& rhs) { *this = rhs; }
   explicit ControlPointValueSetIterator(const ConstValueSetIteratorImplementationRef& imp) : _imp(imp) {}

   ControlPointValueSetIterator& operator=(const ControlPointValueSetIterator& rhs);

   /** The next value, or null (always null when empty). Bound the walk by the set's GetNumValues(). */
   const ControlPointValue* GetNextValue();
   /** Moves past up to count values; how many there were (0 when empty). */
   corvid::uint32 SkipValues(corvid::uint32 count);

   bool IsEmpty() const { return _imp.IsNull(); }
   void SetImplementation(const ConstValueSetIteratorImplementationRef& imp) { _imp = imp; }
   const ConstValueSetIteratorImplementationRef& GetImplementation() const { return _imp; }

private:
   ConstValueSetIteratorImplementationRef _imp;
};

/** A set of control-point values, archived like an address set but under the raw field "cpvs". */
class IControlPointValueSet : public corvid::FlatCountable
{
public:
   /** Sets the what-code (even on failure), then adds the flat form under "cpvs"; a flat form too large for 32 bits
    *  is refused with B_TIMED_OUT before anything is added. */
   virtual corvid::status_t SaveToArchive(corvid::Message& archive) const;
   /** B_TYPE_MISMATCH for another what-code; B_BAD_DATA when the "cpvs" item is not a byte buffer. */
   virtual corvid::status_t SetFromArchive(const corvid::Message& archive);
   bool IsFixedSize() const override { return false; }
   /** The number of values the set stands for; an error when the kind cannot count them. */
   virtual corvid::status_t GetNumValues(corvid::uint32& retNumValues) const = 0;
   virtual const char* GetClassName() const = 0;
   /** Prints at most GetNumValues() values, so a set whose iterator never ends prints a bounded list. */
   virtual void PrintToStream() const;
   virtual corvid::uint32 CalculateChecksum() const { return TypeCode(); }
   virtual ConstValueSetIteratorImplementationRef CreateImplementation() const = 0;

   /** Points the iterator at the start of the set; B_OUT_OF_MEMORY (reported) without a state. No size limit. */
   corvid::status_t GetIterator(ControlPointValueSetIterator& iter) const;

   /** True when its iterators skip any number of values in a few steps (SkipValues()), so that a receiver can take
    *  the values of a few positions far apart without walking to them. */
   virtual bool CanSkipValuesCheaply() const { return false; }
};

using ValueSetRef = corvid::Ref<IControlPointValueSet>;
using ConstValueSetRef = corvid::ConstRef<IControlPointValueSet>;

} // namespace qorvcommon

#endif
