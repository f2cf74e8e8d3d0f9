/*
 * Cuts an address set into pieces of at most maxSize addresses. ChopControlPointAddressSet appends
 * a set that already fits and otherwise picks a helper by type code. Lists are cut into runs;
 * blocks and indexed blocks are sliced along one axis, and each slice goes back through
 * ChopControlPointAddressSet until it fits; multi sets recurse into their members, and other kinds
 * are walked into new lists. Pieces are appended as they are made, so after an error the queue
 * still holds the earlier ones.
 */
#include "corvid/util/String.h"
#include "qorvcommon/controlpoints/SetTypeCodes.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/IndexedBlockAddressSet.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"
#include "qorvcommon/sets/SetCombining.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
AddressSetRef NewAddressSet(uint32 typeCode)
{
   return GetDefaultAddressSetFactory()->GetControlPointAddressSet(typeCode);
}

// Copies consecutive runs: 10 addresses with a maxSize of 4 give pieces of 4, 4 and 2. maxSize
// must not be 0, or start would not advance; the dispatcher refuses 0 before calling.
status_t ChopList(const ListAddressSet& list, Queue<AddressSetRef>& pieces, uint32 maxSize)
{
   const Queue<ControlPointAddress>& addresses = list.GetAddresses();
   const uint32 count = addresses.GetNumItems();
   for (uint32 start = 0; start < count; start += maxSize)
   {
      AddressSetRef piece = NewAddressSet(LIST_ADDRESS_SET_TYPE_CODE);
      if (piece.IsNull())
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
      if (pieces.AddTail(piece).IsError()) return B_OUT_OF_MEMORY;
      // The last run also asks for maxSize addresses and relies on the call stopping at the end of
      // the list.
      const status_t ret =
          static_cast<ListAddressSet*>(piece())->GetAddresses().AddTailMulti(addresses, start, maxSize);
      if (ret.IsError()) return ret;
      if (maxSize > count - start) break; // also keeps start from wrapping
   }
   return B_NO_ERROR;
}

// Slices the block across its widest token. For spans of 9 and 99 (other tokens equal) and a
// maxSize of 250, a slice one value thick holds 10 addresses, so the step is 25 and the 100 values
// give 4 pieces of 250.
status_t ChopBlock(const BlockAddressSet& block, Queue<AddressSetRef>& pieces, uint32 maxSize)
{
   const ControlPointAddress& first = block.GetFirstCorner();
   const ControlPointAddress& last = block.GetLastCorner();
   uint32 splitPos = 0, largestSpan = 0;
   for (uint32 k = 0; k < ControlPointAddress::NUM_TOKENS; k++)
   {
      // Widened before subtracting, since two 16-bit tokens can lie up to 65535 apart. The corners
      // may be in either order per token, hence the absolute value.
      const int32 d = static_cast<int32>(first.GetToken(k)) - static_cast<int32>(last.GetToken(k));
      const uint32 span = static_cast<uint32>((d < 0) ? -d : d);
      // On equal spans the later token wins.
      if (span >= largestSpan)
      {
         largestSpan = span;
         splitPos = k;
      }
   }
   // A span of 1 still holds two values, so only a block of one address cannot be split.
   if (largestSpan < 1) return B_ERROR;

   // Flattening the split token to one value gives the number of addresses that each step along it
   // adds.
   ControlPointAddress sliceLast = last;
   sliceLast.SetToken(splitPos, first.GetToken(splitPos));
   const uint64 sliceSize = BlockAddressSet(first, sliceLast).GetSize64();
   uint64 step = (sliceSize > 0) ? (maxSize / sliceSize) : maxSize;
   // A single slice can exceed maxSize by itself. Its span along this token is then 0, so the
   // recursive call splits it along another one, which is how the recursion comes to an end.
   if (step < 1) step = 1;

   const int32 a = first.GetToken(splitPos), b = last.GetToken(splitPos);
   // 64-bit values let v + step pass the 16-bit range, as step can be as large as maxSize. Only
   // the split token is put in ascending order; the others keep the order of the corners.
   const int64 lo = (a < b) ? a : b, hi = (a < b) ? b : a;
   for (int64 v = lo; v <= hi; v += static_cast<int64>(step))
   {
      const int64 end = ((v + static_cast<int64>(step) - 1) < hi) ? (v + static_cast<int64>(step) - 1) : hi;
      AddressSetRef piece = NewAddressSet(BLOCK_ADDRESS_SET_TYPE_CODE);
      if (piece.IsNull()) return B_OUT_OF_MEMORY;
      ControlPointAddress pf = first, pl = last;
      pf.SetToken(splitPos, static_cast<int16>(v));
      pl.SetToken(splitPos, static_cast<int16>(end));
      static_cast<BlockAddressSet*>(piece())->SetCorners(pf, pl);
      const status_t ret = ChopControlPointAddressSet(piece, pieces, maxSize);
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

// Works like ChopBlock, but on slots holding arbitrary sets of values. With slot sizes 3, 50 and 2
// and a maxSize of 60, the slot of 50 is split, the other slots make 6 combinations, the step is
// 10, and 5 pieces of 60 result.
status_t ChopIndexedBlock(const IndexedBlockAddressSet& set, Queue<AddressSetRef>& pieces, uint32 maxSize)
{
   const Queue<IndexRangeSet>& slots = set.GetSlots();
   uint32 splitSlot = 0, largest = 0;
   for (uint32 i = 0; i < slots.GetNumItems(); i++)
   {
      const uint32 size = slots[i].GetSize();
      if (size >= largest)
      {
         largest = size;
         splitSlot = i;
      }
   }
   // With fewer than two values in the largest slot there is nothing to divide.
   if ((slots.GetNumItems() == 0) || (largest < 2)) return B_ERROR;

   uint64 sliceSize = 1;
   for (uint32 i = 0; i < slots.GetNumItems(); i++)
   {
      if (i == splitSlot) continue;
      sliceSize *= slots[i].GetSize();
      // Capping in each round also keeps the next product, with a 32-bit size, within 64 bits.
      if (sliceSize > 0xFFFFFFFFull) sliceSize = 0xFFFFFFFFull; // saturate: the step is 1 then
   }
   uint64 step = maxSize / ((sliceSize > 1) ? sliceSize : 1);
   if (step < 1) step = 1;

   Queue<int16> values;
   status_t ret = slots[splitSlot].UnpackValues(values);
   if (ret.IsError()) return ret;
   for (uint32 start = 0; start < values.GetNumItems(); start += static_cast<uint32>(step))
   {
      AddressSetRef piece = NewAddressSet(INDEXED_BLOCK_ADDRESS_SET_TYPE_CODE);
      if (piece.IsNull()) return B_OUT_OF_MEMORY;
      // All slots are copied first, so that those not being split carry over unchanged; the split
      // slot is then overwritten with its share of the values.
      Queue<IndexRangeSet>& pieceSlots = static_cast<IndexedBlockAddressSet*>(piece())->GetSlots();
      if ((pieceSlots.AddTailMulti(slots).IsError()) || (pieceSlots.GetNumItems() != slots.GetNumItems()))
         return B_OUT_OF_MEMORY;
      ret = pieceSlots[splitSlot].SetFromUnpacked(values, start, static_cast<uint32>(step));
      if (ret.IsError()) return ret;
      ret = ChopControlPointAddressSet(piece, pieces, maxSize);
      if (ret.IsError()) return ret;
      // Leaves the loop before start can wrap around: with 50 values and a step of 10, it ends at
      // start 40.
      if (step >= values.GetNumItems() - start) break;
   }
   return B_NO_ERROR;
}

status_t ChopByIteration(const IControlPointAddressSet& set, Queue<AddressSetRef>& pieces, uint32 maxSize)
{
   ControlPointAddressSetIterator iter;
   // A set that cannot be walked (too large, out of memory) is not cut into no pieces at all: the caller would
   // send nothing and take it for done.
   const status_t iterRet = set.GetIterator(iter);
   if (iterRet.IsError()) return iterRet;
   // Points into the list object of the newest piece, not into the storage of pieces, so it stays
   // valid when pieces grows. The reference held in pieces keeps that object alive.
   Queue<ControlPointAddress>* open = nullptr;
   const ControlPointAddress* a;
   while ((a = iter.GetNextAddress()) != nullptr)
   {
      // A list is opened only once there is an address to put in it, so no empty piece trails: 6
      // addresses with a maxSize of 3 give two lists, not three.
      if (open == nullptr)
      {
         AddressSetRef piece = NewAddressSet(LIST_ADDRESS_SET_TYPE_CODE);
         if (piece.IsNull())
         {
            CORVID_WARN_OUT_OF_MEMORY;
            return B_OUT_OF_MEMORY;
         }
         if (pieces.AddTail(piece).IsError()) return B_OUT_OF_MEMORY;
         open = &static_cast<ListAddressSet*>(piece())->GetAddresses();
      }
      if (open->AddTail(*a).IsError()) return B_OUT_OF_MEMORY;
      if (open->GetNumItems() >= maxSize) open = nullptr;
   }
   return B_NO_ERROR;
}
} // namespace

// The order of the tests matters: a null set succeeds with no piece, and a set that fits, even an
// empty one with a maxSize of 0, is appended before 0 is refused.
status_t ChopControlPointAddressSet(const ConstAddressSetRef& set, Queue<AddressSetRef>& pieces, uint32 maxSize)
{
   if (set.IsNull()) return B_NO_ERROR;
   if (set()->GetSize() <= maxSize)
   {
      // The piece is the input itself, held as the caller holds it; pieces are writable only for new sets.
      return pieces.AddTail(AddressSetRef(const_cast<IControlPointAddressSet*>(set()), set.IsRefCounting())).IsError()
                 ? B_OUT_OF_MEMORY
                 : B_NO_ERROR;
   }
   // The helpers below use maxSize as a stride or as a limit to reach, so they need it to be at
   // least 1.
   if (maxSize == 0) return B_BAD_ARGUMENT;

   switch (set()->TypeCode())
   {
   case LIST_ADDRESS_SET_TYPE_CODE:
      return ChopList(*static_cast<const ListAddressSet*>(set()), pieces, maxSize);

   case MULTI_ADDRESS_SET_TYPE_CODE:
   {
      // Members are cut one by one and small ones are not joined: three members of 3 addresses
      // with a maxSize of 6 give three pieces.
      const Queue<AddressSetRef>& subsets = static_cast<const MultiAddressSet*>(set())->GetSubsets();
      for (uint32 i = 0; i < subsets.GetNumItems(); i++)
      {
         if (subsets[i].IsNull()) continue;
         const status_t ret = ChopControlPointAddressSet(subsets[i], pieces, maxSize);
         if (ret.IsError()) return ret;
      }
      return B_NO_ERROR;
   }

   case BLOCK_ADDRESS_SET_TYPE_CODE:
      return ChopBlock(*static_cast<const BlockAddressSet*>(set()), pieces, maxSize);

   case INDEXED_BLOCK_ADDRESS_SET_TYPE_CODE:
      return ChopIndexedBlock(*static_cast<const IndexedBlockAddressSet*>(set()), pieces, maxSize);

   default:
      return ChopByIteration(*set(), pieces, maxSize);
   }
}

} // namespace qorvcommon
