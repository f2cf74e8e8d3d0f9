// Expansion of a mixer-parameter subcue into per-address tables, and the regrouping of such tables into as few
// entries as possible: equal targets gathered, neighbouring addresses joined into boxes, boxes turned into indexed
// sets with the proper slot count, and those sets merged further.
#include <cstring>
#include <memory>

#include "qorvcommon/cues/MixerParameterEntryOrders.h"
#include "qorvcommon/cues/MixerParameterSubcueData.h"
#include "qorvcommon/norm/NormalizerHelpers.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
/** The set whose addresses an entry stands for: its own, or its wildcards expanded through the lookup; null when
 *  the wildcards cannot be resolved. */
ConstAddressSetRef GetListedSet(const IndexedBlockAddressSet& set, const IWildcardLookup* lookup, bool* retExpanded)
{
   // Without wildcards the result refers to the caller's own set, so the entry must stay in place
   // while the result is in use.
   if (set.GetNumWildcards() == 0) return DummyConstRef<IControlPointAddressSet>(set);
   if (lookup == nullptr) return ConstAddressSetRef();
   AddressSetRef expanded = set.ExpandWildcards(*lookup);
   // The flag is raised here but not lowered, so a caller can pass the same bool for a whole list
   // of entries; it must start out false.
   if ((expanded()) && (retExpanded)) *retExpanded = true;
   return expanded;
}

/** Appends a one-address box to the gathered list: merged into its last box when they form a box. */
status_t GatherAddress(Queue<AddressSetRef>& sets, const ControlPointAddress& address)
{
   // Just the last box is tried, so callers have to deliver addresses in sorted order. With last
   // tokens 0, 1, 2 and 5, and a Merge() that joins adjacent values, the list ends as the boxes
   // 0-2 and 5.
   if (sets.HasItems())
   {
      BlockAddressSet* last = dynamic_cast<BlockAddressSet*>(sets.Tail()());
      if ((last) && (last->Merge(BlockAddressSet(address), false).IsOK())) return B_NO_ERROR;
   }
   AddressSetRef box(newnothrow BlockAddressSet(address));
   if ((box() == nullptr) || (sets.AddTail(box).IsError()))
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   return B_NO_ERROR;
}

/** The tried matrix of MergeSets(): cell [a][b] set means merging b into a failed since a last changed. */
class TriedMatrix
{
public:
   explicit TriedMatrix(uint32 n) : _n(n) {}
   bool Allocate()
   {
      // The trailing () zeroes the cells, so each pair starts as untried. The size_t cast keeps n
      // * n from overflowing 32 bits.
      _cells = std::unique_ptr<uint8[]>(newnothrow uint8[static_cast<size_t>(_n) * _n]());
      return _cells != nullptr;
   }
   // A key outside 0..n-1 reads as untried and Set() ignores it, so such a pair would be attempted
   // again in each pass instead of being skipped.
   bool Get(uint32 a, uint32 b) const { return (a < _n) && (b < _n) && (_cells[static_cast<size_t>(a) * _n + b]); }
   void Set(uint32 a, uint32 b)
   {
      if ((a < _n) && (b < _n)) _cells[static_cast<size_t>(a) * _n + b] = 1;
   }
   // Called when set a has grown: its earlier failures no longer count. Column a is left alone, so
   // the grown set is tried again as the receiver, not as the one merged in.
   void ClearRow(uint32 a)
   {
      if (a < _n) memset(&_cells[static_cast<size_t>(a) * _n], 0, _n);
   }

private:
   uint32 _n;
   std::unique_ptr<uint8[]> _cells;
};

/** One neighbour pass: each set is merged into the set before it where possible. Returns the merges made. */
uint32 MergeNeighbours(MixerParameterSetTable& sets, bool allowCategoryUnion, TriedMatrix* tried)
{
   uint32 merges = 0;
   IndexedBlockAddressSet* prev = nullptr;
   uint32 prevKey = 0;
   for (auto it = sets.GetIterator(); it.HasCurrent(); it++)
   {
      const uint32 key = it.CurrentKey();
      IndexedBlockAddressSet* cur = it.CurrentValue()();
      // After a merge prev stays where it is, so a whole run can collapse in one pass: 1 goes into
      // 0, then 2 into the enlarged 0, which returns 2. The walk continues after Remove(), so the
      // iterator has to survive removal of its current item.
      if ((prev) && (cur) && (prev->Merge(*cur, allowCategoryUnion).IsOK()))
      {
         (void)sets.Remove(key);
         if (tried) tried->ClearRow(prevKey);
         merges++;
         continue;
      }
      // Recording the failure spares the later pairwise pass the same attempt.
      if ((prev) && (tried)) tried->Set(prevKey, key);
      prev = cur;
      prevKey = key;
   }
   return merges;
}
} // namespace

// Writes one row per address, plus rows for the times if asked. On B_OUT_OF_MEMORY the rows
// written so far stay in the table.
status_t MixerParameterSubcueData::SaveToExpandedTable(MixerParameterValueTable& table, const IWildcardLookup* lookup,
                                                       bool includeTimes) const
{
   for (const MixerParameterAddressesEntryRef& e : _entries)
   {
      const ConstAddressSetRef set = GetListedSet(e()->GetAddressSet(), lookup, nullptr);
      ControlPointAddressSetIterator it;
      // Entries whose wildcards cannot be resolved, or whose set gives no iterator, are left out
      // without an error.
      if ((set() == nullptr) || (set()->GetIterator(it).IsError())) continue;
      const MixerParameterValueTarget& t = e()->GetValueTarget();
      while (const ControlPointAddress* a = it.GetNextAddress())
      {
         if (table.Put(*a, t.GetValue()).IsError()) return B_OUT_OF_MEMORY;
         if (!includeTimes) continue;
         // The flags are looked up per address, since the addresses of one set need not all take
         // both times.
         const uint32 flags = GetFlagsForAddress(*a);
         // A time gets a row of its own, under the same address with another prefix: a wait time
         // of 500 becomes the value 500 at the wait-time address.
         if (((flags & MIXER_TAKES_WAIT_TIME) != 0) &&
             (table.Put(a->WithPrefix(MIXER_PREFIX_WAIT_TIME), MakeInt32Value(static_cast<int32>(t.GetWaitTime())))
                  .IsError()))
            return B_OUT_OF_MEMORY;
         if (((flags & MIXER_TAKES_FADE_TIME) != 0) &&
             (table.Put(a->WithPrefix(MIXER_PREFIX_FADE_TIME), MakeInt32Value(static_cast<int32>(t.GetFadeTime())))
                  .IsError()))
            return B_OUT_OF_MEMORY;
      }
   }
   // The trivial entries come after the listed ones, so theirs is the later Put() where both name
   // the same address.
   for (TrivialEntryIterator it(*this); it.HasCurrent(); it++)
      if (table.Put(it.GetAddress(), it.GetValue()).IsError()) return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}

// Here a row carries the complete target, so the times need no prefixed rows of their own.
status_t MixerParameterSubcueData::SaveToExpandedTable(MixerParameterTargetTable& table, const IWildcardLookup* lookup,
                                                       bool& retExpandedWildcards) const
{
   for (const MixerParameterAddressesEntryRef& e : _entries)
   {
      const ConstAddressSetRef set = GetListedSet(e()->GetAddressSet(), lookup, &retExpandedWildcards);
      ControlPointAddressSetIterator it;
      if ((set() == nullptr) || (set()->GetIterator(it).IsError())) continue;
      while (const ControlPointAddress* a = it.GetNextAddress())
         if (table.Put(*a, e()->GetValueTarget()).IsError()) return B_OUT_OF_MEMORY;
   }
   for (TrivialEntryIterator it(*this); it.HasCurrent(); it++)
      if (table.Put(it.GetAddress(), it.GetValueTarget()).IsError()) return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}

// Sorting brings rows of equal target together; each such run is gathered into boxes and handed to
// FinalizeSets(). Rows T1, T1, T2 give two calls, one at the change to T2 and one after the loop.
status_t MixerParameterSubcueData::SetFromExpandedTable(const MixerParameterTargetTable& table, bool clearFirst,
                                                        bool allowCategoryUnion)
{
   // This comes before anything that can fail, so after B_OUT_OF_MEMORY the former entries are
   // already gone.
   if (clearFirst) _entries.Clear();

   // The rows hold pointers into the table, which must therefore stay unchanged until the last row
   // has been read.
   Queue<AddressAndTargetPointers> rows;
   if (rows.EnsureSize(table.GetNumItems()).IsError()) return B_OUT_OF_MEMORY;
   for (auto it = table.GetIterator(); it.HasCurrent(); it++)
      (void)rows.AddTail(AddressAndTargetPointers{&it.CurrentKey(), &it.CurrentValue()}); // room was reserved
   // The address order within a target matters as much as the grouping, because GatherAddress()
   // looks no further back than the last box.
   rows.Sort(CompareAddressAndTargetPointersFunctor());

   Queue<AddressSetRef> sets;
   MixerParameterValueTarget current;
   for (const AddressAndTargetPointers& row : rows)
   {
      // If the first row has the same effect as the default target, this branch is skipped, and
      // the row is rightly gathered under that default.
      if (!row.target->HasSameEffectAs(current))
      {
         // The finished group must be written before current is overwritten, as its entries take
         // their target from current.
         if (sets.HasItems()) FinalizeSets(sets, current, allowCategoryUnion);
         current = *row.target;
         sets.Clear();
      }
      if (GatherAddress(sets, *row.address).IsError()) return B_OUT_OF_MEMORY;
   }
   // The last group has no following row to trigger its writing.
   if (sets.HasItems()) FinalizeSets(sets, current, allowCategoryUnion);
   return B_NO_ERROR;
}

// Works like the target-table overload but groups by value alone. The entries get a default target
// with the value set, so any time rows in the table are treated as ordinary addresses.
status_t MixerParameterSubcueData::SetFromExpandedTable(MixerParameterValueTable& table, bool clearFirst,
                                                        bool allowCategoryUnion)
{
   if (clearFirst) _entries.Clear();

   Queue<AddressAndValuePointers> rows;
   if (rows.EnsureSize(table.GetNumItems()).IsError()) return B_OUT_OF_MEMORY;
   for (auto it = table.GetIterator(); it.HasCurrent(); it++)
      (void)rows.AddTail(AddressAndValuePointers{&it.CurrentKey(), &it.CurrentValue()});
   rows.Sort(CompareAddressAndValuePointersFunctor());

   Queue<AddressSetRef> sets;
   ControlPointValue current;
   // The lambda captures by reference and reads current when called, so it has to run before
   // current moves on to the next value.
   const auto finalize = [&]()
   {
      MixerParameterValueTarget target;
      target.SetValue(current);
      FinalizeSets(sets, target, allowCategoryUnion);
   };
   for (const AddressAndValuePointers& row : rows)
   {
      if (*row.value != current)
      {
         if (sets.HasItems()) finalize();
         current = *row.value;
         sets.Clear();
      }
      if (GatherAddress(sets, *row.address).IsError()) return B_OUT_OF_MEMORY;
   }
   if (sets.HasItems()) finalize();
   return B_NO_ERROR;
}

// All addresses share the one target, so there is a single group and a single FinalizeSets() call.
status_t MixerParameterSubcueData::SetFromExpandedTable(MixerParameterAddressTable& addresses,
                                                        const MixerParameterValueTarget& target, bool clearFirst,
                                                        bool allowCategoryUnion)
{
   if (clearFirst) _entries.Clear();
   // This reorders the caller's table, to give GatherAddress() its neighbours one after the other.
   addresses.SortEntriesByKey();
   Queue<AddressSetRef> sets;
   for (auto it = addresses.GetIterator(); it.HasCurrent(); it++)
      if (GatherAddress(sets, it.CurrentKey()).IsError()) return B_OUT_OF_MEMORY;
   if (sets.HasItems()) FinalizeSets(sets, target, allowCategoryUnion);
   return B_NO_ERROR;
}

// Pads or trims the set to the token count of its first address. With a count of 4, a set of 2
// slots gains two 0-0 slots and a set of 5 loses its last.
status_t MixerParameterSubcueData::EnsureProperIndexCount(IndexedBlockAddressSet& set) const
{
   const uint32 n = GetNumTokensForAddress(set.GetFirstAddress());
   // A count of 0 gives nothing to adjust to, so the set keeps its slots.
   if (n == 0) return B_NO_ERROR;
   Queue<IndexRangeSet>& slots = set.GetSlots();
   while (slots.GetNumItems() < n)
      if (slots.AddTail(IndexRangeSet(0, 0)).IsError()) return B_OUT_OF_MEMORY;
   while (slots.GetNumItems() > n) (void)slots.RemoveTail();
   return B_NO_ERROR;
}

// Adds entries for one target: boxes are merged as boxes, converted to indexed sets, given the
// proper slot count, merged again as sets, and split where needed. Failures are not returned; what
// could not be built is missing from the list.
void MixerParameterSubcueData::FinalizeSets(Queue<AddressSetRef>& sets, const MixerParameterValueTarget& target,
                                            bool allowCategoryUnion)
{
   Queue<AddressSetRef> merged;
   if (BlockAddressSet::MergeSetList(sets, merged, false, false).IsError()) return;

   MixerParameterSetTable table;
   uint32 key = 0;
   for (const AddressSetRef& s : merged)
   {
      const BlockAddressSet* box = dynamic_cast<const BlockAddressSet*>(s());
      if (box == nullptr) continue;
      Ref<IndexedBlockAddressSet> ibs(newnothrow IndexedBlockAddressSet);
      if (ibs() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         continue;
      }
      if (ibs()->SetFromBlockAddressSet(*box, false).IsError()) continue;
      (void)EnsureProperIndexCount(*ibs());
      // The key advances only after a successful Put(), so the keys stay 0..n-1, the range
      // TriedMatrix indexes by.
      if (table.Put(key, ibs).IsOK()) key++;
   }

   MergeSets(table, allowCategoryUnion);

   Queue<IndexedBlockAddressSet> pieces;
   for (auto it = table.GetIterator(); it.HasCurrent(); it++)
   {
      pieces.Clear();
      const IndexedBlockAddressSet& set = *it.CurrentValue()();
      // Unless category unions are allowed, a set is first split at its negative indices, so one
      // set may yield several entries.
      if (allowCategoryUnion)
      {
         if (pieces.AddTail(set).IsError()) continue;
      }
      else if (set.SplitNegativeIndices(pieces).IsError())
         continue;
      for (const IndexedBlockAddressSet& piece : pieces)
      {
         MixerParameterAddressesEntryRef entry(newnothrow MixerParameterAddressesEntry(piece, target));
         if ((entry() == nullptr) || (_entries.AddTail(entry).IsError())) CORVID_WARN_OUT_OF_MEMORY;
      }
   }
}

// Merges in two stages: cheap passes over neighbours first, then every ordered pair until a full
// pass changes nothing. Keys must be below the initial number of sets.
void MixerParameterSubcueData::MergeSets(MixerParameterSetTable& sets, bool allowCategoryUnion) const
{
   const uint32 n = sets.GetNumItems();
   if (n < 2) return;

   // Past the cap there is no matrix and no pairwise pass: neighbours are still joined.
   std::unique_ptr<TriedMatrix> tried;
   // The matrix takes n * n bytes, and the pairwise pass grows at least as fast, hence the cap.
   if (n <= MAX_MERGE_SETS_FOR_PAIR_PASS)
   {
      tried.reset(newnothrow TriedMatrix(n));
      if ((tried == nullptr) || (!tried->Allocate()))
      {
         // Giving up here does no harm to the sets: they remain valid, just unmerged.
         CORVID_WARN_OUT_OF_MEMORY;
         return;
      }
   }

   // A pass that merges also removes a set, so the loop ends after at most n - 1 merging passes.
   while (MergeNeighbours(sets, allowCategoryUnion, tried.get()) > 0)
   {
   }
   if (tried == nullptr) return;

   bool changed = true;
   while (changed)
   {
      changed = false;
      for (auto a = sets.GetIterator(); a.HasCurrent(); a++)
      {
         const uint32 ka = a.CurrentKey();
         for (auto b = sets.GetIterator(); b.HasCurrent(); b++)
         {
            const uint32 kb = b.CurrentKey();
            if (tried->Get(ka, kb)) continue;
            // A set must not be merged into itself, since the success branch would then remove it.
            if (ka == kb)
            {
               tried->Set(ka, kb);
               continue;
            }
            if (a.CurrentValue()()->Merge(*b.CurrentValue()(), allowCategoryUnion).IsOK())
            {
               (void)sets.Remove(kb);
               // The enlarged set may now accept sets it refused before, so its row is cleared and
               // another round is requested.
               tried->ClearRow(ka);
               changed = true;
            }
            else
               tried->Set(ka, kb);
         }
      }
   }
}

} // namespace qorvcommon
