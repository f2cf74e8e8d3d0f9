/*
 * Wraps one inner value set and changes the sign of the numbers and points it yields, leaving
 * counting and skipping to the inner set. The flat form is the inner set's label in 4 bytes
 * followed by its own bytes, which Unflatten() hands to ReadNestedValueSet(). A walk pulls each
 * value from the inner iterator and passes it through GetNegatedValue().
 */
#include "qorvcommon/sets/NegateValueSet.h"

#include "corvid/support/ByteOrder.h"
#include "corvid/util/ProcessWide.h"
#include "qorvcommon/controlpoints/NestingDepthGuard.h"
#include "qorvcommon/sets/NestedSetReading.h"
#include "qorvcommon/sets/SetKindRegistry.h"

using namespace corvid;

namespace qorvcommon
{

static ProcessWide<ObjectPool<NegateValueSetIteratorImplementation>> _negateValueIteratorPool;
static const SetKindRegistration _negateValueSetRegistration(SetFamily::VALUE_SETS, NEGATE_VALUE_SET_TYPE_CODE,
                                                             MakeSetPool<NegateValueSet>);

ControlPointValue GetNegatedValue(const ControlPointValue& v)
{
   ControlPointValue ret;
   switch (v.GetValueType())
   {
   case VALUE_TYPE_FLOAT:
      ret.SetValueFloat(-v.GetValueFloat());
      break;
   case VALUE_TYPE_INT32:
      // Subtracting as unsigned wraps where negating the smallest int32 would overflow:
      // -2147483648 stays -2147483648, and 5 becomes -5.
      ret.SetValueInt32(static_cast<int32>(0u - static_cast<uint32>(v.GetValueInt32())));
      break;
   case VALUE_TYPE_INT64:
      ret.SetValueInt64(static_cast<int64>(0ull - static_cast<uint64>(v.GetValueInt64())));
      break;
   case VALUE_TYPE_POINT:
   {
      const Point& p = v.GetValuePoint();
      const float32 x = p.x(), y = p.y();
      // For 3 this gives 3 - 6 = -3. A zero coordinate comes out as +0, while the float case above
      // turns 0 into -0.
      ret.SetValuePoint(Point(x - 2.0f * x, y - 2.0f * y));
      break;
   }
   default:
      ret = v;
      break;
   }
   return ret;
}

status_t NegateValueSet::GetNumValues(uint32& retNumValues) const
{
   if (_inner()) return _inner()->GetNumValues(retNumValues);
   retNumValues = 0;
   return B_NO_ERROR;
}

ConstValueSetIteratorImplementationRef NegateValueSet::CreateImplementation() const
{
   NegateValueSetIteratorImplementation* imp = _negateValueIteratorPool->ObtainObject();
   if (imp == nullptr) return ConstValueSetIteratorImplementationRef();
   ConstValueSetIteratorImplementationRef ret(imp);
   ControlPointValueSetIterator inner;
   // If the inner set is null or gives no iterator, the implementation is still returned, with its
   // inner iterator left unset.
   if ((_inner()) && (_inner()->GetIterator(inner).IsOK())) imp->SetInnerIterator(inner);
   return ret;
}

uint32 NegateValueSet::FlattenedSize() const
{
   if (_inner() == nullptr) return 0;
   const uint32 inner = _inner()->FlattenedSize();
   return (inner > 0xFFFFFFFFu - 4) ? 0xFFFFFFFFu : inner + 4;
}

void NegateValueSet::Flatten(uint8* buffer) const
{
   if (_inner() == nullptr) return;
   StoreLittleEndian(buffer, GetNestedValueSetLabel(*_inner()));
   _inner()->Flatten(buffer + 4);
}

status_t NegateValueSet::Unflatten(const uint8* buffer, uint32 numBytes)
{
   if (numBytes < 4) return B_BAD_DATA;
   const NestingDepthGuard guard;
   if (guard.IsTooDeep()) return B_BAD_DATA;
   status_t ret;
   ValueSetRef inner = ReadNestedValueSet(LoadLittleEndian<uint32>(buffer), buffer + 4, numBytes - 4, ret);
   // Whatever made the inner read fail, the caller sees this one code. _inner is replaced only
   // after this check, so a failed read leaves it alone.
   if (inner() == nullptr) return B_TYPE_MISMATCH;
   _inner = inner;
   return B_NO_ERROR;
}

ConstValueSetIteratorImplementationRef NegateValueSetIteratorImplementation::Clone() const
{
   NegateValueSetIteratorImplementation* imp = _negateValueIteratorPool->ObtainObject();
   if (imp == nullptr) return ConstValueSetIteratorImplementationRef();
   ConstValueSetIteratorImplementationRef ret(imp);
   imp->_innerIter = _innerIter; // a clone at the same position; the last value is not carried over
   if ((!_innerIter.IsEmpty()) && (imp->_innerIter.IsEmpty())) return ConstValueSetIteratorImplementationRef();
   return ret;
}

const ControlPointValue* NegateValueSetIteratorImplementation::GetNextValue()
{
   const ControlPointValue* v = _innerIter.GetNextValue();
   if (v == nullptr) return nullptr;
   // The caller gets a pointer into this object, so a returned value holds only until the next
   // call overwrites _last.
   _last = GetNegatedValue(*v);
   return &_last;
}

} // namespace qorvcommon
