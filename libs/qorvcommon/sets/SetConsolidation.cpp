/*
 * Rewrites an address set, optionally with its values, as a compact set of boxes. Each address is
 * paired with its value, the pairs are sorted, neighbours with equal values are folded into boxes,
 * and boxes are then merged with each other. Boxes of several addresses become members of a multi
 * set and lone addresses share one list, while the value side is built member by member in step.
 * During the folding the boxes point at values interned in a table that lives only as long as the
 * call. The result follows the order of the boxes, not the order of the input.
 */
#include "qorvcommon/sets/SetConsolidation.h"

#include <new>

#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"
#include "qorvcommon/controlpoints/ListValueSet.h"
#include "qorvcommon/controlpoints/SetTypeCodes.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/ControlPointValueSetFactory.h"
#include "qorvcommon/sets/ListAddressSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"
#include "qorvcommon/sets/MultiValueSet.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
using InternedValueRef = ConstRef<RefCountedControlPointValue>;

// Interned values are keyed by what they hold, so that equal values share one object.
struct InternedValueHashFunctor
{
   uint32 operator()(const InternedValueRef& key) const { return key.IsValid() ? key()->HashCode() : 0; }
   uint32 KeyedHash(const InternedValueRef& key) const
   {
      return key.IsValid() ? HashParts::KeyedHashOf(static_cast<const ControlPointValue&>(*key())) : 0;
   }
   bool AreKeysEqual(const InternedValueRef& a, const InternedValueRef& b) const
   {
      // Also makes two null keys equal, in line with their common hash of 0.
      if (a() == b()) return true;
      return a.IsValid() && b.IsValid() && (static_cast<const ControlPointValue&>(*a()) == *b());
   }
};

// The table owns the interned objects; the mapped pointer gives back the stored object for a probe key.
using InternTable = Hashtable<InternedValueRef, const RefCountedControlPointValue*, InternedValueHashFunctor>;

status_t OutOfMemory()
{
   CORVID_WARN_OUT_OF_MEMORY;
   return B_OUT_OF_MEMORY;
}

// Gives the one stored object for all values equal to v, adding it on first sight, or null when
// memory runs out. The pointer is good for as long as the table keeps the entry.
const ControlPointValue* Intern(InternTable& table, const ControlPointValue& v)
{
   const RefCountedControlPointValue probe(v);
   // The probe lives on the stack, so its reference must not count, or releasing it would delete
   // an object that was not allocated with new.
   const InternedValueRef probeRef(&probe, false);
   if (const RefCountedControlPointValue* const* found = table.Get(probeRef)) return *found;

   RefCountedControlPointValue* made = new (std::nothrow) RefCountedControlPointValue(v);
   if (made == nullptr) return nullptr;
   // Takes ownership before the insertion: if Put fails, this reference frees the object; if it
   // succeeds, the table's own copy keeps the object alive after the return.
   const InternedValueRef ref(made);
   if (table.Put(ref, made).IsError()) return nullptr;
   return made;
}
} // namespace

// Address i goes with value i. Without optValues each address gets the default value, and a value
// set asked for through optRetValues is then filled with defaults.
status_t ConsolidateControlPointSet(const IControlPointAddressSet& addresses, const IControlPointValueSet* optValues,
                                    AddressSetRef& retAddresses, ValueSetRef* optRetValues)
{
   const uint32 n = addresses.GetSize();
   ControlPointAddressSetIterator addressIter;
   status_t ret = addresses.GetIterator(addressIter);
   if (ret.IsError()) return ret;
   ControlPointValueSetIterator valueIter;
   if (optValues)
   {
      ret = optValues->GetIterator(valueIter);
      if (ret.IsError()) return ret;
   }

   Queue<ControlPointAddressAndValuePointer> entries;
   Queue<const ControlPointAddressAndValuePointer*> order;
   // Sized once to n items and not grown afterwards, so the pointers that order takes into entries
   // stay valid.
   ret = entries.EnsureSize(n, true);
   if (ret.IsError()) return ret;
   ret = order.EnsureSize(n, true);
   if (ret.IsError()) return ret;

   InternTable interned;
   ControlPointValue current;
   for (uint32 i = 0; i < n; i++)
   {
      const ControlPointAddress* a = addressIter.IsEmpty() ? nullptr : addressIter.GetNextAddress();
      if (a == nullptr) return B_LOGIC_ERROR; // the set counted more addresses than it yields
      if (!valueIter.IsEmpty())
      {
         const ControlPointValue* v = valueIter.GetNextValue();
         // When the values run out first, the last one stays in force: 5 addresses with the values
         // v1, v2 get v1, v2, v2, v2, v2.
         if (v) current = *v;
      }
      const ControlPointValue* value = Intern(interned, current);
      if (value == nullptr) return OutOfMemory();
      entries[i]._address = *a;
      entries[i]._value = value;
      order[i] = &entries[i];
   }
   // Sorting moves the pointers and leaves the entries where they are.
   order.Sort(SortControlPointAddressAndValuePointersFunctor());

   // First fold: runs of one value along the sorted order become boxes.
   Queue<AddressSetRef> blocks;
   for (uint32 i = 0; i < n; i++)
   {
      const ControlPointAddressAndValuePointer& e = *order[i];
      if (blocks.GetNumItems() > 0)
      {
         // Only the newest box is tried, which keeps this pass to one merge attempt per address.
         // When Merge succeeds, the box has taken in the address; otherwise a new box of one
         // address starts.
         BlockAddressSet* last = static_cast<BlockAddressSet*>(blocks.Tail()());
         if ((last != nullptr) && (last->_associatedValue != nullptr) && (*last->_associatedValue == *e._value) &&
             (last->Merge(BlockAddressSet(e._address), false).IsOK()))
            continue;
      }
      AddressSetRef made = GetDefaultAddressSetFactory()->GetControlPointAddressSet(BLOCK_ADDRESS_SET_TYPE_CODE);
      if (made.IsNull()) return OutOfMemory();
      BlockAddressSet* block = static_cast<BlockAddressSet*>(made());
      block->SetCorners(e._address, e._address);
      block->_associatedValue = e._value;
      if (blocks.AddTail(made).IsError()) return B_OUT_OF_MEMORY;
   }

   // Second fold: boxes whose union is again a box.
   Queue<AddressSetRef> merged;
   // Lets boxes join that the first fold could not compare as a whole: 1.0 to 1.9 and 2.0 to 2.9
   // together fill the box 1.0 to 2.9.
   ret = BlockAddressSet::MergeSetList(blocks, merged, optValues != nullptr, false);
   if (ret.IsError()) return ret;

   // The output is assigned here, before it is complete, so it is meaningful only if the call
   // succeeds. An empty input leaves it an empty multi set.
   retAddresses = GetDefaultAddressSetFactory()->GetControlPointAddressSet(MULTI_ADDRESS_SET_TYPE_CODE);
   if (retAddresses.IsNull()) return OutOfMemory();
   MultiAddressSet* multi = static_cast<MultiAddressSet*>(retAddresses());
   MultiValueSet* multiValues = nullptr;
   if (optRetValues)
   {
      *optRetValues = GetDefaultValueSetFactory()->GetControlPointValueSet(MULTI_VALUE_SET_TYPE_CODE);
      if (optRetValues->IsNull()) return OutOfMemory();
      multiValues = static_cast<MultiValueSet*>((*optRetValues)());
   }

   AddressSetRef singles;
   ValueSetRef singleValues;
   for (uint32 i = 0; i < merged.GetNumItems(); i++)
   {
      if (merged[i].IsNull()) continue;
      const BlockAddressSet* block = static_cast<const BlockAddressSet*>(merged[i]());
      const ControlPointValue& value =
          block->_associatedValue ? *block->_associatedValue : GetDefaultObjectForType<ControlPointValue>();
      const uint32 size = block->GetSize();
      // Lone addresses are gathered in one list instead of costing a box each. The list is created
      // on first use, so it is absent when there are none.
      if (size == 1)
      {
         if (singles.IsNull())
         {
            singles = GetDefaultAddressSetFactory()->GetControlPointAddressSet(LIST_ADDRESS_SET_TYPE_CODE);
            if (singles.IsNull()) return OutOfMemory();
         }
         if (static_cast<ListAddressSet*>(singles())->GetAddresses().AddTail(block->GetFirstAddress()).IsError())
            return B_OUT_OF_MEMORY;
         if (multiValues)
         {
            if (singleValues.IsNull())
            {
               singleValues = GetDefaultValueSetFactory()->GetControlPointValueSet(LIST_VALUE_SET_TYPE_CODE);
               if (singleValues.IsNull()) return OutOfMemory();
            }
            if (static_cast<ListValueSet*>(singleValues())->GetValues().AddTail(value).IsError())
               return B_OUT_OF_MEMORY;
         }
      }
      else
      {
         // The merged box itself becomes the member and still carries its value pointer, which is
         // cleared further down.
         if (multi->GetSubsets().AddTail(merged[i]).IsError()) return B_OUT_OF_MEMORY;
         if (multiValues)
         {
            // Stores the value once and declares it for the whole box: a box of 20 addresses gets
            // a list with 1 stored value, repeating from index 0, and a declared count of 20.
            ValueSetRef repeated = GetDefaultValueSetFactory()->GetControlPointValueSet(LIST_VALUE_SET_TYPE_CODE);
            if (repeated.IsNull()) return OutOfMemory();
            ListValueSet* list = static_cast<ListValueSet*>(repeated());
            if (list->GetValues().AddTail(value).IsError()) return B_OUT_OF_MEMORY;
            list->SetRepeatIndex(0);
            list->SetDeclaredNumValues(static_cast<int32>(size));
            if (multiValues->GetSubsets().AddTail(repeated).IsError()) return B_OUT_OF_MEMORY;
         }
      }
   }
   // Added last on both sides, so that member k of the values still belongs to member k of the
   // addresses. Whenever values are collected, singleValues was created along with singles.
   if (singles.IsValid())
   {
      if (multi->GetSubsets().AddTail(singles).IsError()) return B_OUT_OF_MEMORY;
      if (multiValues && (multiValues->GetSubsets().AddTail(singleValues).IsError())) return B_OUT_OF_MEMORY;
   }

   // The blocks no longer need their value pointers, which point into this call's interning table.
   for (uint32 i = 0; i < multi->GetSubsets().GetNumItems(); i++)
   {
      IControlPointAddressSet* member = multi->GetSubsets()[i]();
      if (member->TypeCode() == BLOCK_ADDRESS_SET_TYPE_CODE)
         static_cast<BlockAddressSet*>(member)->_associatedValue = nullptr;
   }

   // A lone member is returned without the multi set around it. Both sides have equally many
   // members, so they are unwrapped together.
   if (multi->GetSubsets().GetNumItems() == 1)
   {
      // This copy keeps the member alive while the assignment releases the multi set whose queue
      // it came from; multi must not be used after that.
      const AddressSetRef only = multi->GetSubsets()[0];
      retAddresses = only;
   }
   if (multiValues && (multiValues->GetSubsets().GetNumItems() == 1))
   {
      const ValueSetRef only = multiValues->GetSubsets()[0];
      *optRetValues = only;
   }
   return B_NO_ERROR;
}

AddressSetRef ConsolidateAddresses(const IControlPointAddressSet& addresses)
{
   AddressSetRef ret;
   // ret may already refer to an unfinished set when a later step fails, so a fresh null reference
   // is returned in that case.
   return ConsolidateControlPointSet(addresses, nullptr, ret, nullptr).IsOK() ? ret : AddressSetRef();
}

} // namespace qorvcommon
