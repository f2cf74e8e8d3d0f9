/*
 * Reads address and value sets through their iterators into tables, single pairs, counts or a
 * following value, and derives sets of time addresses from a set of control points. The derived
 * addresses are the originals with a token in front, made either one by one from a full walk or by
 * prefixing the set's own structure. In the second case the pieces are merged into one result
 * through CombineAddressSets(), and multi sets are handled by recursion.
 */
#include "qorvcommon/sets/SetUnpacking.h"

#include "corvid/util/SysLog.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include "qorvcommon/controlpoints/CPFlags.h"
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

status_t UnpackAddressValuePairs(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                 Hashtable<ControlPointAddress, ControlPointValue>& table, uint32 maxPairs)
{
   // The callback stores a pair before it counts down, so a zero let through would store one and
   // then wrap to 4294967295.
   if (maxPairs == 0) return B_NO_ERROR;
   bool full = false;
   const status_t ret = ForEachAddressValuePair(addresses, values,
                                                [&](const ControlPointAddress& a, const ControlPointValue& v)
                                                {
                                                   full = table.Put(a, v).IsError();
                                                   // With maxPairs 2, the first pair leaves 1 and the
                                                   // walk goes on; the second leaves 0 and stops it
                                                   // before a third pair is read.
                                                   return (!full) && (--maxPairs > 0);
                                                });
   // A walk stopped by the callback still returns B_NO_ERROR, so a failed Put has to be carried
   // out through this flag. Pairs stored before the failure stay in the table.
   return full ? B_OUT_OF_MEMORY : ret;
}

status_t UnpackAddressValuePair(const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                ControlPointAddress& retAddress, ControlPointValue& retValue)
{
   ControlPointAddressSetIterator ai;
   ControlPointValueSetIterator vi;
   status_t ret = addresses.GetIterator(ai);
   if (ret.IsError()) return ret;
   ret = values.GetIterator(vi);
   if (ret.IsError()) return ret;
   const ControlPointAddress* a = ai.GetNextAddress();
   const ControlPointValue* v = vi.GetNextValue();
   // Both sets are read before either output is written, which is what leaves both untouched when
   // one set is empty.
   if ((a == nullptr) || (v == nullptr)) return B_DATA_NOT_FOUND;
   retAddress = *a;
   retValue = *v;
   return B_NO_ERROR;
}

status_t UnpackAddresses(const IControlPointAddressSet& addresses, Hashtable<ControlPointAddress, Void>& table)
{
   ControlPointAddressSetIterator ai;
   status_t ret = addresses.GetIterator(ai);
   if (ret.IsError()) return ret;
   // Makes room for the entries already present plus the whole set, as if no address repeated. The
   // puts below drop their results and rely on this: they need no further growth while the
   // iterator yields no more than GetSize() addresses.
   ret = table.EnsureSize(table.GetNumItems() + addresses.GetSize());
   if (ret.IsError()) return ret;
   const ControlPointAddress* a;
   while ((a = ai.GetNextAddress()) != nullptr) (void)table.Put(*a, Void());
   return B_NO_ERROR;
}

uint32 GetNumCPsInSetAThatAreNotInSetB(const IControlPointAddressSet* setA, const IControlPointAddressSet* setB)
{
   if (setA == nullptr) return 0;
   const uint32 a = setA->GetSize();
   if (a == 0) return 0;
   if ((setB == nullptr) || (setB->GetSize() == 0)) return a;
   // Keys fold repeats, and removing B's keys from A's table leaves the difference. For A = {1, 2,
   // 2, 3} and B = {2, 4} the table of A holds 1, 2, 3 and ends with 1 and 3, so the result is 2.
   Hashtable<ControlPointAddress, Void> ta, tb;
   if (UnpackAddresses(*setA, ta).IsError() || UnpackAddresses(*setB, tb).IsError()) return 0;
   (void)ta.Remove(tb);
   return ta.GetNumItems();
}

ControlPointValue GetNextValueInSequence(const ControlPointValueSetIterator& iterator,
                                         const ControlPointValue& currentValue, uint32 maxValues)
{
   ControlPointValueSetIterator copy(iterator);
   ControlPointValue first;
   bool haveFirst = false, found = false;
   for (uint32 i = 0; i < maxValues; i++)
   {
      const ControlPointValue* v = copy.GetNextValue();
      if (v == nullptr) break;
      // Tested before the comparison below, so the value returned is the one read a turn after the
      // match. For 10, 20, 30 a current value of 20 gives 30, while 30 matches last, the loop ends
      // and 10 is returned. With maxValues 2, a current value of 20 also wraps to 10. The first
      // match counts: in 10, 10, 20 a current value of 10 gives 10 again.
      if (found) return *v;
      if (!haveFirst)
      {
         first = *v;
         haveFirst = true;
      }
      if (*v == currentValue) found = true;
   }
   return first;
}

namespace
{
bool HasFlag(const ControlPointAddress& a, uint32 bit)
{
   return GetAddressInfo(a).GetFlags().IsBitSet(bit);
}

// The block with the token put in front of both corners, added to result; false on failure.
bool AddPrefixedBlock(AddressSetRef& result, const BlockAddressSet& block, int16 token)
{
   AddressSetRef made = GetDefaultAddressSetFactory()->GetControlPointAddressSet(BLOCK_ADDRESS_SET_TYPE_CODE);
   if (made.IsNull()) return false;
   // The same token in both corners makes the new first position a range of one value, while the
   // block's own ranges move one position back. The cast relies on this type code producing a
   // BlockAddressSet.
   static_cast<BlockAddressSet*>(made())->SetCorners(block.GetFirstCorner().WithPrefix(token),
                                                     block.GetLastCorner().WithPrefix(token));
   return CombineAddressSets(result, made).IsOK();
}

// The indexed block set with a new first slot holding only the token, added to result; false on failure.
bool AddPrefixedIndexedBlock(AddressSetRef& result, const IndexedBlockAddressSet& set, int16 token)
{
   AddressSetRef made = GetDefaultAddressSetFactory()->GetControlPointAddressSet(INDEXED_BLOCK_ADDRESS_SET_TYPE_CODE);
   if (made.IsNull()) return false;
   Queue<IndexRangeSet>& slots = static_cast<IndexedBlockAddressSet*>(made())->GetSlots();
   // The source's slots are copied first and the token's slot is then put ahead of them, so slots
   // (1-4)(7) become (token)(1-4)(7).
   if (slots.AddTailMulti(set.GetSlots()).IsError() || slots.AddHead(IndexRangeSet(token, token)).IsError())
      return false;
   return CombineAddressSets(result, made).IsOK();
}
} // namespace

AddressSetRef CreateCaptureTimesAddressSet(const IControlPointAddressSet& set, bool cheat)
{
   // The exact path asks the flags of each address by itself, at a cost that grows with the number
   // of addresses. A control point with both flags adds two entries, wait time before fade time.
   if (!cheat)
   {
      AddressSetRef list = GetDefaultAddressSetFactory()->GetControlPointAddressSet(LIST_ADDRESS_SET_TYPE_CODE);
      if (list.IsNull()) return AddressSetRef();
      Queue<ControlPointAddress>& out = static_cast<ListAddressSet*>(list())->GetAddresses();
      ControlPointAddressSetIterator iter;
      if (set.GetIterator(iter).IsOK())
      {
         const ControlPointAddress* a;
         while ((a = iter.GetNextAddress()) != nullptr)
         {
            if (HasFlag(*a, CP_FLAG_WAIT_TIME)) (void)out.AddTail(a->WithPrefix(WAIT_TIME_TOKEN));
            if (HasFlag(*a, CP_FLAG_FADE_TIME)) (void)out.AddTail(a->WithPrefix(FADE_TIME_TOKEN));
         }
      }
      // An empty list is turned into null, so callers have one test for "no time addresses". A set
      // whose iterator cannot be had ends here too.
      return (out.GetNumItems() > 0) ? list : AddressSetRef();
   }

   AddressSetRef result;
   switch (set.TypeCode())
   {
   case BLOCK_ADDRESS_SET_TYPE_CODE:
   {
      const BlockAddressSet& block = static_cast<const BlockAddressSet&>(set);
      const ControlPointAddress first = block.GetFirstCorner();
      // The result starts null and stays so when neither flag is set. If the fade-time block fails
      // after the wait-time block was added, null is returned and not the half-built result.
      if (HasFlag(first, CP_FLAG_WAIT_TIME) && !AddPrefixedBlock(result, block, WAIT_TIME_TOKEN))
         return AddressSetRef();
      if (HasFlag(first, CP_FLAG_FADE_TIME) && !AddPrefixedBlock(result, block, FADE_TIME_TOKEN))
         return AddressSetRef();
      return result;
   }
   case MULTI_ADDRESS_SET_TYPE_CODE:
   {
      const Queue<AddressSetRef>& members = static_cast<const MultiAddressSet&>(set).GetSubsets();
      for (uint32 i = 0; i < members.GetNumItems(); i++)
      {
         if (members[i].IsNull()) continue;
         // Each member is judged by its own first address, so members with different flags can
         // share a multi set. A null part adds nothing and the loop goes on; a failed merge gives
         // up the whole result.
         const AddressSetRef part = CreateCaptureTimesAddressSet(*members[i](), true);
         if (part.IsValid() && CombineAddressSets(result, part).IsError()) return AddressSetRef();
      }
      return result;
   }
   case INDEXED_BLOCK_ADDRESS_SET_TYPE_CODE:
   {
      const IndexedBlockAddressSet& ib = static_cast<const IndexedBlockAddressSet&>(set);
      // A ninth slot would describe no address at all.
      if (ib.GetNumSlots() >= ControlPointAddress::NUM_TOKENS) return AddressSetRef();
      const ControlPointAddress first = ib.GetFirstAddress();
      if (HasFlag(first, CP_FLAG_WAIT_TIME) && !AddPrefixedIndexedBlock(result, ib, WAIT_TIME_TOKEN))
         return AddressSetRef();
      if (HasFlag(first, CP_FLAG_FADE_TIME) && !AddPrefixedIndexedBlock(result, ib, FADE_TIME_TOKEN))
         return AddressSetRef();
      return result;
   }
   // List sets also land here, as they have no ranges to prefix; they need a call with cheat
   // false.
   default:
      LogTime(LOG_LEVEL_CRITICAL, "CreateCaptureTimesAddressSet:  Can not cheat on this type of set! %u\n",
              set.TypeCode());
      return AddressSetRef();
   }
}

} // namespace qorvcommon
