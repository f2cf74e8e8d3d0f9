/*
 * Builds unions, intersections and differences of address sets, and flattens nested multi sets.
 * Union and intersection walk their inputs into a hash table, whose keys drop repeats and whose
 * insertion order becomes the result's order; the table is then handed out as a set or
 * consolidated first. Where an argument already is the answer, a reference to it is returned, so
 * the caller can end up sharing that object with other holders. Flattening appends to the caller's
 * multi set, and what was appended before an error stays there.
 */
#include "qorvcommon/sets/SetAlgebra.h"

#include <new>

#include "corvid/support/Void.h"
#include "qorvcommon/controlpoints/SetTypeCodes.h"
#include "qorvcommon/sets/BlockAddressSet.h"
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/IndexedBlockAddressSet.h"
#include "qorvcommon/sets/SetConsolidation.h"
#include "qorvcommon/sets/TableSets.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
using ResultTable = TableAddressSet<Void>;

Ref<ResultTable> NewResultTable()
{
   ResultTable* t = new (std::nothrow) ResultTable;
   if (t == nullptr) CORVID_WARN_OUT_OF_MEMORY;
   return Ref<ResultTable>(t);
}

AddressSetRef EmptyMultiSet()
{
   return GetDefaultAddressSetFactory()->GetControlPointAddressSet(MULTI_ADDRESS_SET_TYPE_CODE);
}

// Without consolidate the table object itself becomes the result. With it the table serves as
// input from which new sets are built, and a failed consolidation comes back as null.
AddressSetRef FinishResult(const Ref<ResultTable>& table, bool consolidate)
{
   if (consolidate) return ConsolidateAddresses(*table());
   return AddressSetRef(table);
}

// Whether target is the set itself or a multi set reachable through set's members.
bool ContainsMultiSet(const IControlPointAddressSet& set, const MultiAddressSet& target, uint32 depth)
{
   // Object identity is compared, not content: what matters is whether appending to target would
   // grow a queue that is being walked.
   if (&set == &target) return true;
   if ((set.TypeCode() != MULTI_ADDRESS_SET_TYPE_CODE) || (depth > 1000)) return false;
   const Queue<AddressSetRef>& members = static_cast<const MultiAddressSet&>(set).GetSubsets();
   // Null members are passed over here; Simplify is what refuses them.
   for (uint32 i = 0; i < members.GetNumItems(); i++)
      if (members[i].IsValid() && ContainsMultiSet(*members[i](), target, depth + 1)) return true;
   return false;
}

// Recursive worker of SimplifyAddressSet, which has already looked for out inside set. A multi set
// {A, {B, C}, D} appends A, B, C, D.
status_t Simplify(MultiAddressSet& out, const AddressSetRef& set, bool keepIndexedBlocks)
{
   if (set.IsNull()) return B_BAD_ARGUMENT;
   const uint32 typeCode = set()->TypeCode();
   if ((typeCode == INDEXED_BLOCK_ADDRESS_SET_TYPE_CODE) && (!keepIndexedBlocks))
   {
      Queue<BlockAddressSet> boxes;
      const status_t ret = static_cast<const IndexedBlockAddressSet*>(set())->GenerateBlockAddressSets(boxes);
      if (ret.IsError()) return ret;
      for (uint32 i = 0; i < boxes.GetNumItems(); i++)
      {
         AddressSetRef block = GetDefaultAddressSetFactory()->GetControlPointAddressSet(BLOCK_ADDRESS_SET_TYPE_CODE);
         // The queue holds a reference to the same object, so filling the block after the append
         // also fills the member of out.
         if ((block.IsNull()) || (out.GetSubsets().AddTail(block).IsError())) return B_OUT_OF_MEMORY;
         *static_cast<BlockAddressSet*>(block()) = boxes[i];
      }
      return B_NO_ERROR;
   }
   if (typeCode == MULTI_ADDRESS_SET_TYPE_CODE)
   {
      const Queue<AddressSetRef>& members = static_cast<const MultiAddressSet*>(set())->GetSubsets();
      for (uint32 i = 0; i < members.GetNumItems(); i++)
      {
         const status_t ret = Simplify(out, members[i], keepIndexedBlocks);
         if (ret.IsError()) return ret;
      }
      return B_NO_ERROR;
   }
   // The member is shared with the source set rather than copied.
   return out.GetSubsets().AddTail(set).IsError() ? B_OUT_OF_MEMORY : B_NO_ERROR;
}
} // namespace

AddressSetRef UnifyAddressSets(const AddressSetRef& a, const AddressSetRef& b, bool consolidate)
{
   if (a.IsNull() || b.IsNull()) return AddressSetRef();
   const uint32 sizeA = a()->GetSize();
   // When both sides are empty this test decides, and b comes back.
   if (sizeA == 0) return b;
   const uint32 sizeB = b()->GetSize();
   if (sizeB == 0) return a;

   Ref<ResultTable> table = NewResultTable();
   if (table.IsNull()) return AddressSetRef();
   ControlPointAddressSetIterator ia, ib;
   if (a()->GetIterator(ia).IsError() || b()->GetIterator(ib).IsError()) return AddressSetRef();
   // The sum is the count reached when the sets share nothing: sizes 3 and 4 with two addresses in
   // common reserve 7 and fill 5.
   if (table()->GetTable().EnsureSize(sizeA + sizeB).IsError()) return AddressSetRef();

   const ControlPointAddress* addr;
   while ((addr = ia.GetNextAddress()) != nullptr) (void)table()->GetTable().Put(*addr, Void());
   while ((addr = ib.GetNextAddress()) != nullptr) (void)table()->GetTable().Put(*addr, Void());
   return FinishResult(table, consolidate);
}

// Both modes load a's addresses into a table and then shrink it by b. With a = {1, 2, 3} and b =
// {3, 2, 9}, subtract leaves {1}, while the intersection is {2, 3}, in a's order and not in b's.
AddressSetRef IntersectAddressSets(const AddressSetRef& a, const AddressSetRef& b, bool subtract, bool consolidate)
{
   if (a.IsNull() || b.IsNull()) return AddressSetRef();
   Ref<ResultTable> t = NewResultTable();
   if (t.IsNull()) return AddressSetRef();

   const uint32 sizeA = a()->GetSize();
   const uint32 sizeB = b()->GetSize();
   if (sizeA == 0) return EmptyMultiSet();
   if (sizeB == 0) return subtract ? a : EmptyMultiSet(); // a minus nothing is a

   ControlPointAddressSetIterator ia;
   if (a()->GetIterator(ia).IsError() || t()->GetTable().EnsureSize(sizeA).IsError()) return AddressSetRef();
   const ControlPointAddress* addr;
   while ((addr = ia.GetNextAddress()) != nullptr) (void)t()->GetTable().Put(*addr, Void());

   ControlPointAddressSetIterator ib;
   if (b()->GetIterator(ib).IsError()) return AddressSetRef();
   if (subtract)
   {
      while ((addr = ib.GetNextAddress()) != nullptr) (void)t()->GetTable().Remove(*addr);
   }
   else
   {
      // Collects the shared addresses in the order b yields them, so it serves for lookup and not
      // as the result.
      Hashtable<ControlPointAddress, Void> common;
      if (common.EnsureSize(sizeB).IsError()) return AddressSetRef();
      while ((addr = ib.GetNextAddress()) != nullptr)
         if (t()->GetTable().ContainsKey(*addr)) (void)common.Put(*addr, Void());
      Hashtable<ControlPointAddress, Void> kept;
      // No more addresses can be kept than are common, so this reservation covers the Put calls
      // below.
      if (kept.EnsureSize(common.GetNumItems()).IsError()) return AddressSetRef();
      // Rebuild in a's order rather than removing while walking.
      for (auto it = t()->GetTable().GetIterator(); it.HasCurrent(); it++)
         if (common.ContainsKey(it.CurrentKey())) (void)kept.Put(it.CurrentKey(), Void());
      t()->GetTable().SwapContents(kept);
   }

   const uint32 left = t()->GetTable().GetNumItems();
   if (left == 0) return EmptyMultiSet();
   // Comparing with sizeA also catches repeats: for {5, 5, 6} the table holds 2 against a size of
   // 3, so the deduplicated table is returned even if b removed nothing.
   if (left == sizeA) return a;
   return FinishResult(t, consolidate);
}

status_t SimplifyAddressSet(MultiAddressSet& out, const AddressSetRef& set, bool keepIndexedBlocks)
{
   if (set.IsNull()) return B_BAD_ARGUMENT;
   // Must run before the first append, because Simplify reads member queues while it grows out's.
   // The null test above comes first since the set is dereferenced here.
   if (ContainsMultiSet(*set(), out, 0)) return B_BAD_ARGUMENT;
   return Simplify(out, set, keepIndexedBlocks);
}

} // namespace qorvcommon
