/*
 * Stores a run of equal values as one value and a count, so the flat form does not grow with the
 * count. Flattening writes the count and then the value; reading takes them back in that order.
 * Iterators are pooled and borrow a pointer to the value.
 */
#include "qorvcommon/sets/SingleValueSet.h"

#include "corvid/support/ByteOrder.h"
#include "corvid/util/ProcessWide.h"
#include "qorvcommon/sets/SetKindRegistry.h"

using namespace corvid;

namespace qorvcommon
{

static ProcessWide<ObjectPool<SingleValueSetIteratorImplementation>> _singleValueIteratorPool;
static const SetKindRegistration _singleValueSetRegistration(SetFamily::VALUE_SETS, SINGLE_VALUE_SET_TYPE_CODE,
                                                             MakeSetPool<SingleValueSet>);

ConstValueSetIteratorImplementationRef SingleReferenceValueSet::CreateImplementation() const
{
   SingleValueSetIteratorImplementation* imp = _singleValueIteratorPool->ObtainObject();
   if (imp == nullptr) return ConstValueSetIteratorImplementationRef();
   // The count is not handed over, so a later SetCount() does not reach this iterator.
   imp->SetValue(_value);
   return ConstValueSetIteratorImplementationRef(imp);
}

uint32 SingleReferenceValueSet::FlattenedSize() const
{
   // Added in 64 bits because a value of 0xFFFFFFFE bytes would wrap to a size of 2; the result is
   // capped at 0xFFFFFFFF instead.
   const uint64 size = 4 + static_cast<uint64>(_value->FlattenedSize());
   return (size > 0xFFFFFFFFull) ? 0xFFFFFFFFu : static_cast<uint32>(size);
}

void SingleReferenceValueSet::Flatten(uint8* buffer) const
{
   StoreLittleEndian(buffer, _count);
   _value->Flatten(buffer + 4);
}

status_t SingleReferenceValueSet::Unflatten(const uint8*, uint32)
{
   return B_UNIMPLEMENTED;
}

status_t SingleValueSet::Unflatten(const uint8* buffer, uint32 numBytes)
{
   // The count needs four bytes, so this test must come before the load.
   if (numBytes <= 3)
   {
      _own = ControlPointValue();
      return B_NO_ERROR;
   }
   const uint32 count = LoadLittleEndian<uint32>(buffer);
   if (count > MAX_ITERABLE_VALUE_SET_SIZE) return B_BAD_DATA; // four bytes must not stand for billions of values
   SetCount(count);
   // With exactly 4 bytes the value reader gets 0 bytes, and its status decides the result.
   return _own.Unflatten(buffer + 4, numBytes - 4);
}

ConstValueSetIteratorImplementationRef SingleValueSetIteratorImplementation::Clone() const
{
   SingleValueSetIteratorImplementation* imp = _singleValueIteratorPool->ObtainObject();
   if (imp == nullptr) return ConstValueSetIteratorImplementationRef();
   *imp = *this;
   return ConstValueSetIteratorImplementationRef(imp);
}

} // namespace qorvcommon
