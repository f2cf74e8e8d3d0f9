#include "qorvcommon/sets/MultiAddressSet.h"

#include <cstdio>

#include "corvid/support/ByteOrder.h"
#include "corvid/util/ProcessWide.h"
#include "qorvcommon/controlpoints/NestingDepthGuard.h"
#include "qorvcommon/sets/NestedSetReading.h"
#include "qorvcommon/sets/SetKindRegistry.h"
#include "qorvcommon/util/FormattedText.h"

using namespace corvid;

namespace qorvcommon
{

static ProcessWide<ObjectPool<MultiAddressSetIteratorImplementation>> _multiAddressIteratorPool;
static const SetKindRegistration _multiAddressSetRegistration(SetFamily::ADDRESS_SETS, MULTI_ADDRESS_SET_TYPE_CODE,
                                                              MakeSetPool<MultiAddressSet>);

uint32 MultiAddressSet::GetSize() const
{
   return _sums.valid ? _sums.size : SumSizes();
}

uint32 MultiAddressSet::SumSizes() const
{
   uint32 sum = 0;
   for (const AddressSetRef& s : _subsets)
      if (s()) sum = SaturatingSizeAdd(sum, s()->GetSize());
   return sum;
}

void MultiAddressSet::PrintToStream() const
{
   printf("MultiAddressSet %s:  contains %u subsets.  Subsets are:\n", PointerText(this).Cstr(),
          static_cast<unsigned>(_subsets.GetNumItems()));
   for (uint32 j = 0; j < _subsets.GetNumItems(); j++)
   {
      if (_subsets[j]() == nullptr) continue;
      printf("Subset %u: ", static_cast<unsigned>(j));
      _subsets[j]()->PrintToStream();
   }
   printf("End MultiAddressSet %s\n", PointerText(this).Cstr());
}

uint32 MultiAddressSet::CalculateChecksum() const
{
   uint32 sum = TypeCode();
   for (const AddressSetRef& s : _subsets)
      if (s()) sum += s()->CalculateChecksum();
   return sum;
}

ControlPointAddress MultiAddressSet::GetFirstAddress() const
{
   const AddressSetRef& s = _subsets.HeadWithDefault();
   return (s()) ? s()->GetFirstAddress() : ControlPointAddress();
}

ControlPointAddress MultiAddressSet::GetLastAddress() const
{
   const AddressSetRef& s = _subsets.TailWithDefault();
   return (s()) ? s()->GetLastAddress() : ControlPointAddress();
}

ConstAddressSetIteratorImplementationRef MultiAddressSet::CreateImplementation() const
{
   MultiAddressSetIteratorImplementation* imp = _multiAddressIteratorPool->ObtainObject();
   if (imp == nullptr) return ConstAddressSetIteratorImplementationRef();
   imp->SetSet(this);
   return ConstAddressSetIteratorImplementationRef(imp);
}

uint32 MultiAddressSet::GetWalkLength() const
{
   return ((_sums.valid) && (_sums.walkLengthValid)) ? _sums.walkLength : SumWalkLengths();
}

uint32 MultiAddressSet::SumWalkLengths() const
{
   uint32 sum = 0;
   for (const AddressSetRef& s : _subsets)
   {
      if (s() == nullptr) break;
      sum = SaturatingSizeAdd(sum, s()->GetWalkLength());
   }
   return sum;
}

uint64 MultiAddressSet::GetFindCost() const
{
   return _sums.valid ? _sums.findCost : SumFindCosts();
}

uint64 MultiAddressSet::SumFindCosts() const
{
   uint64 sum = 0;
   for (const AddressSetRef& s : _subsets)
   {
      if (s() == nullptr) break;
      const uint64 cost = s()->GetFindCost();
      sum = ((cost >= UINT64_MAX - 1) || (sum >= UINT64_MAX - 1 - cost)) ? UINT64_MAX : (sum + cost + 1);
   }
   return sum;
}

status_t MultiAddressSet::FindWalkPositions(const ControlPointAddress& address, uint32 offset, Queue<uint32>& positions,
                                            uint32 maxPositions) const
{
   // As grids (each part's length learnt in the same pass), then listed: the positions already held count against
   // the room, so the grids are bounded by what is left of it.
   const uint32 held = positions.GetNumItems();
   if (held > maxPositions) return B_TOO_MANY_WALK_POSITIONS;
   WalkPositionGrids grids;
   const status_t ret = FindWalkPositionGrids(address, offset, grids, maxPositions - held, nullptr);
   if ((ret.IsError()) && (ret != B_TOO_MANY_WALK_POSITIONS)) return ret;
   const status_t listed = grids.AppendPositions(positions, maxPositions);
   return listed.IsError() ? listed : ret;
}

status_t MultiAddressSet::FindWalkPositionGrids(const ControlPointAddress& address, uint32 offset,
                                                WalkPositionGrids& grids, uint32 maxGrids, uint32* walkLength) const
{
   uint32 length = 0;
   for (const AddressSetRef& s : _subsets)
   {
      if (s() == nullptr) break;
      uint32 partLength = 0;
      const status_t ret = s()->FindWalkPositionGrids(address, offset, grids, maxGrids, &partLength);
      if (ret.IsError()) return ret;
      offset = SaturatingSizeAdd(offset, partLength);
      length = SaturatingSizeAdd(length, partLength);
   }
   if (walkLength) *walkLength = length;
   return B_NO_ERROR;
}

uint32 MultiAddressSet::FlattenedSize() const
{
   return _sums.valid ? _sums.flattenedSize : SumFlattenedSizes();
}

uint32 MultiAddressSet::SumFlattenedSizes() const
{
   uint32 sum = 0;
   for (const AddressSetRef& s : _subsets)
      if (s()) sum = SaturatingSizeAdd(sum, SaturatingSizeAdd(8, s()->FlattenedSize()));
   return sum;
}

void MultiAddressSet::Flatten(uint8* buffer) const
{
   uint8* p = buffer;
   for (const AddressSetRef& s : _subsets)
   {
      if (s() == nullptr) continue;
      const uint32 size = s()->FlattenedSize();
      StoreLittleEndian(p, size);
      StoreLittleEndian(p + 4, s()->TypeCode());
      s()->Flatten(p + 8);
      p += 8 + size;
   }
}

status_t MultiAddressSet::Unflatten(const uint8* buffer, uint32 numBytes)
{
   _subsets.Clear();
   _sums.valid = false;
   const NestingDepthGuard guard;
   if ((numBytes > 0) && (guard.IsTooDeep())) return B_BAD_DATA;
   const SetUnionDepthGuard unions;
   if ((numBytes > 0) && (unions.IsTooDeep())) return B_SET_UNIONS_TOO_DEEP;

   uint32 offset = 0;
   while (offset < numBytes)
   {
      const uint32 left = numBytes - offset;
      if (left < 8) return B_BAD_DATA;
      const uint32 size = LoadLittleEndian<uint32>(buffer + offset);
      const uint32 code = LoadLittleEndian<uint32>(buffer + offset + 4);
      offset += 8;
      status_t ret;
      AddressSetRef subset;
      if (size > numBytes - offset)
      {
         // The factory is still asked, so that an unknown code is logged whatever the size says.
         (void)ReadNestedAddressSet(code, nullptr, 0, ret);
         return B_BAD_DATA;
      }
      subset = ReadNestedAddressSet(code, buffer + offset, size, ret);
      if (subset() == nullptr) return ret.IsError() ? ret : status_t(B_BAD_DATA);
      if (_subsets.AddTail(subset).IsError()) return B_OUT_OF_MEMORY;
      offset += size;
   }
   // Each part read was summed as it was read: this costs a step a part. Where the parts cannot be asked (their find
   // cost is past counting), a walk never asks the length either, and a part's length may cost a walk of it: it is
   // left to whoever asks.
   _sums.size = SumSizes();
   _sums.findCost = SumFindCosts();
   _sums.walkLengthValid = (_sums.findCost != UINT64_MAX);
   _sums.walkLength = _sums.walkLengthValid ? SumWalkLengths() : 0;
   _sums.flattenedSize = SumFlattenedSizes();
   _sums.valid = true;
   return B_NO_ERROR;
}

ConstAddressSetIteratorImplementationRef MultiAddressSetIteratorImplementation::Clone() const
{
   MultiAddressSetIteratorImplementation* imp = _multiAddressIteratorPool->ObtainObject();
   if (imp == nullptr) return ConstAddressSetIteratorImplementationRef();
   ConstAddressSetIteratorImplementationRef ret(imp);
   *imp = *this; // clones the current subset's iterator
   if ((!_current.IsEmpty()) && (imp->_current.IsEmpty())) return ConstAddressSetIteratorImplementationRef();
   return ret;
}

const ControlPointAddress* MultiAddressSetIteratorImplementation::GetNextAddress()
{
   if (_set == nullptr) return nullptr;
   const Queue<AddressSetRef>& subsets = _set->GetSubsets();
   while (true)
   {
      if (const ControlPointAddress* a = _current.GetNextAddress()) return a;
      if (_nextSubset >= subsets.GetNumItems()) return nullptr;
      const AddressSetRef& entry = subsets[_nextSubset++];
      if (entry() == nullptr)
      {
         _nextSubset = subsets.GetNumItems(); // a null entry ends the walk for good
         _current = ControlPointAddressSetIterator();
         return nullptr;
      }
      ControlPointAddressSetIterator next;
      if (entry()->GetIterator(next).IsError()) next = ControlPointAddressSetIterator();
      _current.SetImplementation(next.GetImplementation());
   }
}

} // namespace qorvcommon
