/*
 * Presents the addresses of a source set that pass a filter, without storing them. Counting, first
 * and last address and flattening all run over the iterator from CreateImplementation(), which
 * draws from the source and skips rejected addresses. With no filter, the count and the position
 * searches go straight to the source. Flattening is a two-step exchange: FlattenedSize() fixes a
 * count that Flatten() then obeys, so it has to be called first.
 */
#include "qorvcommon/sets/FilterAddressSet.h"

#include <cstring>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/ProcessWide.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/EverySetKind.h"
#include "qorvcommon/sets/SetKindRegistry.h"

using namespace corvid;

namespace qorvcommon
{

// Serves both CreateImplementation() and Clone(), so either can come back with a null reference
// when the pool yields no object.
static ProcessWide<ObjectPool<FilterAddressSetIteratorImplementation>> _addressPool;
static const SetKindRegistration _filterAddressSetRegistration(SetFamily::ADDRESS_SETS, FILTER_ADDRESS_SET_TYPE_CODE,
                                                               MakeSetPool<FilterAddressSet>);

uint32 FilterAddressSet::Count() const
{
   if (_filter() == nullptr) return _source() ? _source()->GetSize() : 0;
   uint32 n = 0;
   ConstAddressSetIteratorImplementationRef imp = CreateImplementation();
   // The reference is to a const object, but stepping moves its cursor. The cast is sound because
   // this iterator was just made here and is shared with nobody.
   IControlPointAddressSetIteratorImplementation* it =
       const_cast<IControlPointAddressSetIteratorImplementation*>(imp());
   if (it)
      while (it->GetNextAddress()) n++;
   return n;
}

uint32 FilterAddressSet::GetSize() const
{
   // A negative value means not counted yet. A default-constructed set starts at 0 instead, which
   // is already right for a set without source.
   if (_cachedSize < 0)
   {
      const uint32 n = Count();
      // Counts beyond int32 are far past the iteration limit; keep them saturated rather than negative.
      _cachedSize = (n > 0x7FFFFFFF) ? 0x7FFFFFFF : static_cast<int32>(n);
      return n;
   }
   return static_cast<uint32>(_cachedSize);
}

ControlPointAddress FilterAddressSet::GetFirstAddress() const
{
   ControlPointAddressSetIterator iter;
   if (GetIterator(iter).IsError()) return ControlPointAddress();
   const ControlPointAddress* a = iter.GetNextAddress();
   return a ? *a : ControlPointAddress();
}

ControlPointAddress FilterAddressSet::GetLastAddress() const
{
   ControlPointAddressSetIterator iter;
   if (GetIterator(iter).IsError()) return ControlPointAddress();
   // The filter judges one address at a time, so the last accepted one is known only after a full
   // walk. If A and C pass out of A, B, C and D, last ends as C; if none passes, it stays a
   // default address.
   ControlPointAddress last;
   while (const ControlPointAddress* a = iter.GetNextAddress()) last = *a;
   return last;
}

uint32 FilterAddressSet::GetWalkLength() const
{
   if (_filter()) return IControlPointAddressSet::GetWalkLength();
   return _source() ? _source()->GetWalkLength() : 0;
}

uint64 FilterAddressSet::GetFindCost() const
{
   if (_filter()) return IControlPointAddressSet::GetFindCost();
   return _source() ? _source()->GetFindCost() : 0;
}

status_t FilterAddressSet::FindWalkPositions(const ControlPointAddress& address, uint32 offset,
                                             Queue<uint32>& positions, uint32 maxPositions) const
{
   if (_filter()) return IControlPointAddressSet::FindWalkPositions(address, offset, positions, maxPositions);
   return _source() ? _source()->FindWalkPositions(address, offset, positions, maxPositions) : status_t(B_NO_ERROR);
}

status_t FilterAddressSet::FindWalkPositionGrids(const ControlPointAddress& address, uint32 offset,
                                                 WalkPositionGrids& grids, uint32 maxGrids, uint32* walkLength) const
{
   if (_filter()) return IControlPointAddressSet::FindWalkPositionGrids(address, offset, grids, maxGrids, walkLength);
   // Set before the source is asked, so that a set without source still reports a length of 0
   // along with success.
   if (walkLength) *walkLength = 0;
   return _source() ? _source()->FindWalkPositionGrids(address, offset, grids, maxGrids, walkLength)
                    : status_t(B_NO_ERROR);
}

ConstAddressSetIteratorImplementationRef FilterAddressSet::CreateImplementation() const
{
   FilterAddressSetIteratorImplementation* imp = _addressPool->ObtainObject();
   if (imp == nullptr) return ConstAddressSetIteratorImplementationRef();
   ConstAddressSetIteratorImplementationRef ret(imp);
   ControlPointAddressSetIterator sourceIter;
   // Set() takes over the implementation inside sourceIter instead of cloning it, so the local
   // iterator must not be stepped afterwards.
   if ((_source()) && (_source()->GetIterator(sourceIter).IsOK())) imp->Set(sourceIter, _filter);
   return ret;
}

uint32 FilterAddressSet::FlattenedSize() const
{
   // Dropping the cached count forces GetSize() to walk again, because a change in the source or
   // filter does not reach this cache.
   _cachedSize = -1;
   _flattenCount = GetSize();
   // Computed in 64 bits so that a large count cannot wrap to a small size; a result beyond 32
   // bits is capped at the largest uint32.
   const uint64 size = 4 + static_cast<uint64>(ControlPointAddress::FlattenedSize()) * _flattenCount;
   return (size > 0xFFFFFFFFull) ? 0xFFFFFFFFu : static_cast<uint32>(size);
}

void FilterAddressSet::Flatten(uint8* buffer) const
{
   const uint32 room = _flattenCount;
   uint32 written = 0;
   ControlPointAddressSetIterator iter;
   if (GetIterator(iter).IsOK())
      while (written < room)
      {
         const ControlPointAddress* a = iter.GetNextAddress();
         if (a == nullptr) break;
         a->Flatten(buffer + 4 + written * ControlPointAddress::FlattenedSize());
         written++;
      }
   // The number is known only after the walk, so the count field is filled last. If
   // FlattenedSize() counted 5 addresses and the walk now gives 3, the field says 3 and the two
   // remaining slots are zeroed; if it gives 7, writing stops at 5.
   StoreLittleEndian(buffer, written);
   if (written < room)
      memset(buffer + 4 + written * ControlPointAddress::FlattenedSize(), 0,
             (room - written) * ControlPointAddress::FlattenedSize());
}

status_t FilterAddressSet::Unflatten(const uint8* buffer, uint32 numBytes)
{
   RegisterEverySetKind(); // the list kind is made by its code
   AddressSetRef list = GetDefaultAddressSetFactory()->GetControlPointAddressSet(LIST_ADDRESS_SET_TYPE_CODE);
   if (list() == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   const status_t ret = list()->Unflatten(buffer, numBytes);
   if (ret.IsError()) return ret;
   // Reached only after the list has been read successfully, which is why a failed read leaves
   // source and filter alone. SetFilter() also resets the count.
   SetFilter(ConstAddressSetRef(list), ConstAddressFilterRef());
   return B_NO_ERROR;
}

ConstAddressSetIteratorImplementationRef FilterAddressSetIteratorImplementation::Clone() const
{
   FilterAddressSetIteratorImplementation* imp = _addressPool->ObtainObject();
   if (imp == nullptr) return ConstAddressSetIteratorImplementationRef();
   *imp = *this;
   return ConstAddressSetIteratorImplementationRef(imp);
}

const ControlPointAddress* FilterAddressSetIteratorImplementation::GetNextAddress()
{
   // The source iterator's own pointer is passed on, so it stays valid no longer than that
   // iterator keeps it. Without a filter each address passes.
   while (const ControlPointAddress* a = _sourceIter.GetNextAddress())
      if ((_filter() == nullptr) || (_filter()->AcceptsAddress(*a))) return a;
   return nullptr;
}

} // namespace qorvcommon
