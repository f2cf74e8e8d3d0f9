/*
 * Holds an address set as one list of value ranges per token and derives sizes, end addresses,
 * byte form, boxes and sort order from it. The conversions from an address or a box and
 * Unflatten() empty the slots before refilling them. Sizes flow from GetSlotSize() through
 * GetSize64() to the 32-bit GetSize(). FlattenedSize() and Flatten() must agree on the layout that
 * Unflatten() reads. The slot list can be longer than an address, so code that maps slots to
 * tokens stops at MAX_SLOTS.
 */
#include "qorvcommon/sets/IndexedBlockAddressSet.h"

#include "corvid/support/ByteOrder.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/sets/IndexedBlockAddressSetIterator.h"
#include "qorvcommon/sets/SetKindRegistry.h"
#include <cstdio>

using namespace corvid;

namespace qorvcommon
{

static const SetKindRegistration _indexedBlockAddressSetRegistration(SetFamily::ADDRESS_SETS,
                                                                     INDEXED_BLOCK_ADDRESS_SET_TYPE_CODE,
                                                                     MakeSetPool<IndexedBlockAddressSet>);

// One range with a negative first value is enough, so a slot mixing -2 and 1-4 is a category slot.
// A wildcard has no ranges and therefore is not one.
bool IndexedBlockAddressSet::IsCategorySlot(const IndexRangeSet& slot)
{
   const Queue<IndexRange>& r = slot.GetRanges();
   for (uint32 i = 0; i < r.GetNumItems(); i++)
      if (r[i].first < 0) return true;
   return false;
}

uint64 IndexedBlockAddressSet::GetSlotSize(const IndexRangeSet& slot)
{
   // A descending range holds no value, but the walk takes the first value of one that leads the slot (where the
   // slot starts: at first, or after it wrapped at "None"): it counts one, so that the size bounds the walk.
   uint64 count = 0;
   const Queue<IndexRange>& r = slot.GetRanges();
   // Ranges are summed separately, so overlapping ones count their shared values twice: 1-3 and
   // 2-4 give 6. A wildcard gives 0.
   for (uint32 i = 0; i < r.GetNumItems(); i++) count += ((i == 0) && (r[i].IsDescending())) ? 1 : r[i].GetNumValues();
   return count;
}

static uint32 GetCatalogueTokenCount(const ControlPointAddress& address)
{
   const uint32 n = GetAddressInfo(address).GetNumTokens();
   // The cap keeps the callers' GetToken() loops within the tokens an address has.
   return (n > ControlPointAddress::NUM_TOKENS) ? ControlPointAddress::NUM_TOKENS : n;
}

status_t IndexedBlockAddressSet::SetFromControlPointAddress(const ControlPointAddress& address, bool fromCatalogue)
{
   _slots.Clear();
   uint32 n = fromCatalogue ? GetCatalogueTokenCount(address) : 0;
   if (n == 0) n = address.GetLength();
   for (uint32 i = 0; i < n; i++)
   {
      const int16 t = address.GetToken(i);
      if (_slots.AddTail(IndexRangeSet(t, t)).IsError()) return B_OUT_OF_MEMORY;
   }
   return B_NO_ERROR;
}

status_t IndexedBlockAddressSet::SetFromBlockAddressSet(const BlockAddressSet& box, bool fromCatalogue)
{
   _slots.Clear();
   const ControlPointAddress& f = box.GetFirstCorner();
   const ControlPointAddress& l = box.GetLastCorner();
   uint32 n = fromCatalogue ? GetCatalogueTokenCount(f) : 0;
   if (n == 0) n = (f.GetLength() > l.GetLength()) ? f.GetLength() : l.GetLength();
   for (uint32 i = 0; i < n; i++)
   {
      const int16 a = f.GetToken(i), b = l.GetToken(i);
      // The corners may be swapped in single tokens: 5 in the first and 2 in the last still become
      // the range 2-5. On failure the slots added so far remain.
      if (_slots.AddTail((a <= b) ? IndexRangeSet(a, b) : IndexRangeSet(b, a)).IsError()) return B_OUT_OF_MEMORY;
   }
   return B_NO_ERROR;
}

uint64 IndexedBlockAddressSet::GetSize64() const
{
   const uint32 n = _slots.GetNumItems();
   if ((n == 0) || (n > MAX_SLOTS)) return 0;
   uint64 product = 1;
   for (uint32 i = 0; i < n; i++)
   {
      // Every factor is at most 65536 * ranges, and we stop once the product passes 32 bits: no 64-bit overflow.
      const uint64 count = GetSlotSize(_slots[i]);
      // An empty slot wins over saturation: the loop goes on after the product has been pinned and
      // still returns 0 for a later wildcard.
      if (count == 0) return 0;
      // Two slots of 65536 values give exactly 0x100000000, and a third one leaves it there. A
      // result above 32 bits therefore means "too many" and is not an exact count.
      if ((product > 0xFFFFFFFFull) || (count > 0xFFFFFFFFull))
         product = 0x100000000ull;
      else
         product *= count;
   }
   return product;
}

uint32 IndexedBlockAddressSet::GetSize() const
{
   const uint64 size = GetSize64();
   if (size <= 0xFFFFFFFFull) return static_cast<uint32>(size);
   LogTime(LOG_LEVEL_ERRORS, "IndexedBlockAddressSet::GetSize():  multiplication overflow error!\n");
   return 0xFFFFFFFF;
}

void IndexedBlockAddressSet::PrintToStream() const
{
   printf("%s\n", ToString(true, true).Cstr());
}

ControlPointAddress IndexedBlockAddressSet::GetFirstAddress() const
{
   ControlPointAddress ret;
   const uint32 n = (_slots.GetNumItems() < MAX_SLOTS) ? _slots.GetNumItems() : MAX_SLOTS;
   // Takes the start of the leading range, not the smallest value: a slot holding 5-6,1 gives 5.
   // Slots without ranges are skipped because Head() needs an item.
   for (uint32 i = 0; i < n; i++)
      if (_slots[i].GetNumRanges() > 0) ret.SetToken(i, _slots[i].GetRanges().Head().first);
   return ret;
}

ControlPointAddress IndexedBlockAddressSet::GetLastAddress() const
{
   ControlPointAddress ret;
   const uint32 n = (_slots.GetNumItems() < MAX_SLOTS) ? _slots.GetNumItems() : MAX_SLOTS;
   // Likewise the end of the final range, not the largest value: 5-6,1 gives 1.
   for (uint32 i = 0; i < n; i++)
      if (_slots[i].GetNumRanges() > 0) ret.SetToken(i, _slots[i].GetRanges().Tail().last);
   return ret;
}

ConstAddressSetIteratorImplementationRef IndexedBlockAddressSet::CreateImplementation() const
{
   IndexedBlockAddressSetIteratorImplementation* imp = newnothrow IndexedBlockAddressSetIteratorImplementation(*this);
   if (imp == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return ConstAddressSetIteratorImplementationRef();
   }
   return ConstAddressSetIteratorImplementationRef(imp);
}

status_t IndexedBlockAddressSet::GetEdgesOnlyIterator(ControlPointAddressSetIterator& iter) const
{
   EdgesOnlyIndexedBlockAddressSetIteratorImplementation* imp =
       newnothrow EdgesOnlyIndexedBlockAddressSetIteratorImplementation(*this);
   if (imp == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   iter.SetImplementation(ConstAddressSetIteratorImplementationRef(imp));
   return B_NO_ERROR;
}

uint32 IndexedBlockAddressSet::FlattenedSize() const
{
   // Four bytes hold the slot count and four more precede each slot: slots of 4 and 8 bytes need 4
   // + 8 + 12 = 24. Flatten() checks no bounds, so its buffer must have this size.
   uint32 size = 4;
   for (uint32 i = 0; i < _slots.GetNumItems(); i++) size += 4 + _slots[i].FlattenedSize();
   return size;
}

void IndexedBlockAddressSet::Flatten(uint8* buffer) const
{
   StoreLittleEndian(buffer, _slots.GetNumItems());
   uint8* p = buffer + 4;
   for (uint32 i = 0; i < _slots.GetNumItems(); i++)
   {
      const uint32 len = _slots[i].FlattenedSize();
      StoreLittleEndian(p, len);
      _slots[i].Flatten(p + 4);
      p += 4 + len;
   }
}

status_t IndexedBlockAddressSet::Unflatten(const uint8* buffer, uint32 numBytes)
{
   _slots.Clear();
   if (numBytes < 4) return B_NO_ERROR;
   const uint32 numSlots = LoadLittleEndian<uint32>(buffer);
   uint32 left = numBytes - 4;
   // Every slot takes at least its 4-byte length word: refuse a count the data cannot hold before allocating, and
   // refuse more slots than an address has tokens, since nothing could map them.
   if ((numSlots > MAX_SLOTS) || (numSlots > left / 4)) return B_BAD_DATA;
   // The loop fills the slots in place through _slots[i], so the queue must hold numSlots items
   // before it starts.
   if (_slots.EnsureSize(numSlots, true).IsError()) return B_OUT_OF_MEMORY;
   const uint8* p = buffer + 4;
   for (uint32 i = 0; i < numSlots; i++)
   {
      status_t ret;
      if (left < 4)
         ret = B_BAD_DATA;
      else
      {
         const uint32 len = LoadLittleEndian<uint32>(p);
         p += 4;
         left -= 4;
         // Comparing with the bytes left keeps the slot's read inside the buffer and the
         // subtraction below from wrapping.
         if (len > left)
            ret = B_BAD_DATA;
         else
         {
            ret = _slots[i].Unflatten(p, len);
            p += len;
            left -= len;
         }
      }
      if (ret.IsError())
      {
         _slots.Clear();
         return ret;
      }
   }
   return B_NO_ERROR;
}

uint32 IndexedBlockAddressSet::GetNumCategoryIndices() const
{
   uint32 n = 0;
   for (uint32 i = 0; i < _slots.GetNumItems(); i++)
      if (IsCategorySlot(_slots[i])) n++;
   return n;
}

uint32 IndexedBlockAddressSet::GetNumNumericIndices() const
{
   return _slots.GetNumItems() - GetNumCategoryIndices();
}

bool IndexedBlockAddressSet::IsSingleAddress() const
{
   // A set without slots passes. The test looks at ranges, not values, so a slot holding 3,3 fails
   // because it has two of them.
   for (uint32 i = 0; i < _slots.GetNumItems(); i++)
   {
      const IndexRangeSet& s = _slots[i];
      if ((s.GetNumRanges() != 1) || (s.IsNone()) || (s.GetRanges().Head().first != s.GetRanges().Head().last))
         return false;
   }
   return true;
}

bool IndexedBlockAddressSet::IsSingleBlock() const
{
   for (uint32 i = 0; i < _slots.GetNumItems(); i++)
      if ((_slots[i].GetNumRanges() != 1) || (_slots[i].IsNone())) return false;
   return true;
}

status_t IndexedBlockAddressSet::GenerateBlockAddressSets(Queue<BlockAddressSet>& out) const
{
   const uint32 n = (_slots.GetNumItems() < MAX_SLOTS) ? _slots.GetNumItems() : MAX_SLOTS;
   if (n == 0) return B_NO_ERROR;
   // choice[i] starts at 0 and indexes the slot's ranges, so a slot without any must be ruled out
   // first. The caller then sees success with nothing appended.
   for (uint32 i = 0; i < n; i++)
      if (_slots[i].IsWildcard()) return B_NO_ERROR;

   uint32 choice[MAX_SLOTS] = {};
   while (true)
   {
      ControlPointAddress first, last;
      for (uint32 i = 0; i < n; i++)
      {
         const IndexRange& r = _slots[i].GetRanges()[choice[i]];
         first.SetToken(i, r.first);
         last.SetToken(i, r.last);
      }
      if (out.AddTail(BlockAddressSet(first, last)).IsError()) return B_OUT_OF_MEMORY;

      // Odometer over the range choices, the last slot fastest.
      uint32 i = n;
      // With 2 ranges in the first slot and 3 in the second, the choices run 00, 01, 02, 10, 11,
      // 12. The next carry passes slot 0, which ends the method after 6 boxes.
      while (i > 0)
      {
         i--;
         if (++choice[i] < _slots[i].GetNumRanges()) break;
         choice[i] = 0;
         if (i == 0) return B_NO_ERROR;
      }
   }
}

bool IndexedBlockAddressSet::CompareAux(const IndexedBlockAddressSet& other, bool before) const
{
   const IndexRangeSet empty;
   const uint32 n =
       (_slots.GetNumItems() > other._slots.GetNumItems()) ? _slots.GetNumItems() : other._slots.GetNumItems();
   for (uint32 i = 0; i < n; i++)
   {
      // The first slot that differs decides, and a slot that only one set has is compared with an
      // empty one. When no slot decides, the result is false for both values of the flag, so
      // neither set sorts first.
      const IndexRangeSet* mine = _slots.GetItemAt(i);
      const IndexRangeSet* theirs = other._slots.GetItemAt(i);
      if (mine == nullptr) mine = &empty;
      if (theirs == nullptr) theirs = &empty;
      if (mine->CompareAux(*theirs, true)) return before;
      if (theirs->CompareAux(*mine, true)) return !before;
   }
   return false;
}

} // namespace qorvcommon
