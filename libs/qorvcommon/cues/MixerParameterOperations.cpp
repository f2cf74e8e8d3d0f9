// Operations that rewrite the entry list of a mixer-parameter subcue in place: simplification, removals, the
// separation of message values, swapping two index assignments, remapping the indices of one kind, and setting
// every wait or fade time.
#include "qorvcommon/cues/MixerParameterBoxes.h"
#include "qorvcommon/cues/MixerParameterEntryOrders.h"
#include "qorvcommon/cues/MixerParameterSubcueData.h"
#include "qorvcommon/util/FormattedText.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
/** Same times, flags and (unless ignoreValues) value, and the same leading category run. */
bool JoinsGroup(const MixerParameterAddressesEntry& last, const MixerParameterAddressesEntry& e, bool ignoreValues)
{
   // Comparing with the last member alone is enough because SimplifyAux() has sorted the entries
   // by target and then by address.
   return (e.GetValueTarget().HasSameEffectAs(last.GetValueTarget(), !ignoreValues)) &&
          (e.GetAddressSet().GetFirstAddress().CategoryMatches(last.GetAddressSet().GetFirstAddress()));
}

/** Puts front before the entries, keeping both orders; on failure the front entries go to the tail instead, so
 *  that none is lost. */
status_t PrependEntries(MixerParameterEntryList& entries, const MixerParameterEntryList& front)
{
   if (front.IsEmpty()) return B_NO_ERROR;
   MixerParameterEntryList joined;
   // The joined list is built on the side and swapped in when complete, so a failure leaves
   // entries as it was for the fallback below.
   if ((joined.EnsureSize(front.GetNumItems() + entries.GetNumItems()).IsOK()) && (joined.AddTailMulti(front).IsOK()) &&
       (joined.AddTailMulti(entries).IsOK()))
   {
      entries.SwapContents(joined);
      return B_NO_ERROR;
   }
   if (entries.AddTailMulti(front).IsError()) CORVID_WARN_OUT_OF_MEMORY;
   return B_OUT_OF_MEMORY;
}

/** The position of the index slot number n (slots without a negative first value, counted from 0), or -1. */
int32 FindIndexSlot(const IndexedBlockAddressSet& set, int32 n)
{
   for (uint32 i = 0; i < set.GetNumSlots(); i++)
   {
      if (IndexedBlockAddressSet::IsCategorySlot(set.GetSlots()[i])) continue;
      // n counts down over index slots only. For slots -5, 0-3, -7, 2 and n = 1, slot 1 lowers n
      // to 0, slot 2 is skipped as a category, and 3 is returned.
      if (n-- == 0) return static_cast<int32>(i);
   }
   return -1;
}

// Both ends of a range are inclusive.
bool SlotHolds(const IndexRangeSet& slot, int16 value)
{
   for (const IndexRange& r : slot.GetRanges())
      if ((r.first <= value) && (value <= r.last)) return true;
   return false;
}
} // namespace

status_t MixerParameterSubcueData::Simplify()
{
   // Sets with wildcards are set aside: they lead the list afterwards, in reverse of their former order.
   MixerParameterEntryList side;
   // Walking backwards means RemoveItemAt() shifts only entries already visited. From A, W1, B, W2
   // the side list becomes W2, W1.
   for (uint32 i = _entries.GetNumItems(); i > 0; i--)
   {
      if (!_entries[i - 1]()->GetAddressSet().HasWildcards()) continue;
      // An entry is put on the side list before it leaves the main one, so a failed AddTail()
      // loses nothing.
      if (side.AddTail(_entries[i - 1]).IsError())
      {
         (void)PrependEntries(_entries, side);
         return B_OUT_OF_MEMORY;
      }
      (void)_entries.RemoveItemAt(i - 1);
   }
   const status_t ret = SimplifyAux(_entries, false);
   // The wildcard entries go back even when simplifying failed; the first error is the one
   // reported.
   const status_t put = PrependEntries(_entries, side);
   return ret.IsError() ? ret : put;
}

// Sorts the entries, cuts them into runs that JoinsGroup() accepts, and lets the other overload
// rewrite each run into out.
status_t MixerParameterSubcueData::SimplifyAux(MixerParameterEntryList& entries, bool ignoreValues) const
{
   if (entries.IsEmpty()) return B_NO_ERROR;
   MixerParameterEntryList out;
   status_t ret = out.EnsureSize(entries.GetNumItems());
   if (ret.IsError()) return ret;

   // The sort has to use the same notion of equality as JoinsGroup(): if values are ignored there,
   // sorting by value would scatter entries that belong together.
   if (ignoreValues)
      entries.Sort(SimplifyCompareIgnoreValuesFunctor());
   else
      entries.Sort(SimplifyCompareFunctor());

   MixerParameterEntryList group;
   for (const MixerParameterAddressesEntryRef& e : entries)
   {
      if ((group.HasItems()) && (!JoinsGroup(*group.Tail()(), *e(), ignoreValues)))
      {
         // An error returns before the swap below, so entries then still holds all of its members,
         // merely in sorted order.
         if ((ret = SimplifyAux(group, out)).IsError()) return ret;
         group.Clear();
      }
      if (group.AddTail(e).IsError()) return B_OUT_OF_MEMORY;
   }
   if ((ret = SimplifyAux(group, out)).IsError()) return ret;
   entries.SwapContents(out);
   return B_NO_ERROR;
}

// Breaks a group into plain boxes, merges those, and turns the result back into indexed sets.
// Entries are appended to out, which may hold earlier groups.
status_t MixerParameterSubcueData::SimplifyAux(const MixerParameterEntryList& group, MixerParameterEntryList& out) const
{
   if (group.IsEmpty()) return B_NO_ERROR;

   Queue<BlockAddressSet> boxes;
   for (const MixerParameterAddressesEntryRef& e : group)
   {
      // The box count is the product of the range counts per slot: 3 ranges in one slot and 4 in
      // another give 12. One entry beyond the limit ends the whole simplification with
      // B_TIMED_OUT.
      const status_t ret = GenerateBoundedBlockAddressSets(e()->GetAddressSet(), boxes);
      if (ret.IsError()) return ret;
   }
   Queue<AddressSetRef> refs, merged;
   if (refs.EnsureSize(boxes.GetNumItems()).IsError()) return B_OUT_OF_MEMORY;
   // The refs point at the elements of boxes, so boxes must be complete before this loop and must
   // outlive refs and merged.
   for (BlockAddressSet& box : boxes) (void)refs.AddTail(DummyRef<IControlPointAddressSet>(box));
   status_t ret = BlockAddressSet::MergeSetList(refs, merged, false, false);
   if (ret.IsError()) return ret;

   MixerParameterSetTable table;
   if ((ret = table.EnsureSize(merged.GetNumItems())).IsError()) return ret;
   uint32 key = 0;
   for (const AddressSetRef& s : merged)
   {
      const BlockAddressSet* box = dynamic_cast<const BlockAddressSet*>(s());
      if (box == nullptr) continue;
      Ref<IndexedBlockAddressSet> set(newnothrow IndexedBlockAddressSet);
      if (set() == nullptr)
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
      if ((ret = set()->SetFromBlockAddressSet(*box, false)).IsError()) return ret;
      // Keys run from 0 without gaps, as MergeSets() needs for its matrix.
      if ((ret = table.Put(key++, set)).IsError()) return ret;
   }

   MergeSets(table, false);

   // The first entry's target stands for the group. When values are ignored, the values of the
   // other members are dropped here.
   const MixerParameterValueTarget& target = group.Head()()->GetValueTarget();
   for (auto it = table.GetIterator(); it.HasCurrent(); it++)
   {
      MixerParameterAddressesEntryRef entry(newnothrow MixerParameterAddressesEntry(*it.CurrentValue()(), target));
      if ((entry() == nullptr) || (out.AddTail(entry).IsError()))
      {
         CORVID_WARN_OUT_OF_MEMORY;
         return B_OUT_OF_MEMORY;
      }
   }
   return B_NO_ERROR;
}

status_t MixerParameterSubcueData::RemoveEntriesAux(bool removeUnset)
{
   bool removed = false;
   for (uint32 i = _entries.GetNumItems(); i > 0; i--)
   {
      const bool hasValue = (_entries[i - 1]()->GetValueTarget().GetValue().GetValueType() != VALUE_TYPE_UNSET);
      // With removeUnset true the entries without a value go; with false, those that have one.
      if (hasValue == removeUnset) continue;
      (void)_entries.RemoveItemAt(i - 1);
      removed = true;
   }
   return removed ? B_NO_ERROR : B_DATA_NOT_FOUND;
}

// The pattern is compared as a prefix, slot by slot, for equality rather than overlap: pattern -5,
// 0-3 removes the set -5, 0-3, 2 but not -5, 0-1. A pattern without slots matches every entry.
status_t MixerParameterSubcueData::RemoveMatchingEntries(const IndexedBlockAddressSet& pattern)
{
   const uint32 k = pattern.GetNumSlots();
   bool removed = false;
   for (uint32 i = _entries.GetNumItems(); i > 0; i--)
   {
      const IndexedBlockAddressSet& set = _entries[i - 1]()->GetAddressSet();
      if (set.GetNumSlots() < k) continue;
      bool matches = true;
      for (uint32 s = 0; (s < k) && (matches); s++) matches = (set.GetSlots()[s] == pattern.GetSlots()[s]);
      if (!matches) continue;
      (void)_entries.RemoveItemAt(i - 1);
      removed = true;
   }
   return removed ? B_NO_ERROR : B_DATA_NOT_FOUND;
}

status_t MixerParameterSubcueData::RemoveDisabledEntries()
{
   bool removed = false;
   for (uint32 i = _entries.GetNumItems(); i > 0; i--)
   {
      if (_entries[i - 1]()->GetValueTarget().IsEnabled()) continue;
      (void)_entries.RemoveItemAt(i - 1);
      removed = true;
   }
   return removed ? B_NO_ERROR : B_DATA_NOT_FOUND;
}

// Turns each address of a matching message entry into a subcue with one entry, and removes the
// original. Subcue and suffix are appended in step, so equal positions in the two queues belong
// together.
status_t MixerParameterSubcueData::SeparateMessageValuesAux(Queue<Ref<MixerParameterSubcueData>>& outSubcues,
                                                            Queue<String>& outSuffixes, const uint32* optWhatCode)
{
   // The loop has no increment of its own: after a removal the next entry has moved to position i.
   for (uint32 i = 0; i < _entries.GetNumItems();)
   {
      // e and msg refer into the entry, so they must not be used once it has been removed at the
      // end of the loop body.
      const MixerParameterAddressesEntry& e = *_entries[i]();
      const MessageRef& msg = e.GetValueTarget().GetValue().GetValueMessage();
      if ((msg() == nullptr) || ((optWhatCode) && (msg()->what != *optWhatCode)))
      {
         i++;
         continue;
      }

      ControlPointAddressSetIterator it;
      if (e.GetAddressSet().GetIterator(it).IsOK())
      {
         while (const ControlPointAddress* a = it.GetNextAddress())
         {
            Ref<MixerParameterSubcueData> subcue(newnothrow MixerParameterSubcueData);
            // The new entry begins with the full set and is narrowed to the current address at the
            // end of the iteration; the subcue holds a reference to the same object and so sees
            // the change.
            MixerParameterAddressesEntryRef single(
                newnothrow MixerParameterAddressesEntry(e.GetAddressSet(), e.GetValueTarget()));
            if ((subcue() == nullptr) || (single() == nullptr))
            {
               CORVID_WARN_OUT_OF_MEMORY;
               return B_OUT_OF_MEMORY;
            }
            status_t ret = subcue()->_entries.AddTail(single);
            if (ret.IsOK()) ret = outSubcues.AddTail(subcue);
            if (ret.IsError()) return ret;

            String suffix;
            const uint32 n = GetNumTokensForAddress(*a);
            for (uint32 t = 0; t < n; t++)
            {
               const int16 token = a->GetToken(t);
               // Negative tokens are left out and the others shown counting from 1: tokens -3, 0,
               // 4 give " (1,5)".
               if (token < 0) continue;
               suffix += suffix.HasChars() ? "," : " (";
               suffix += FormattedText("%i", static_cast<int>(token) + 1);
            }
            if (suffix.HasChars()) suffix += ")";
            // An empty suffix is appended too, or the queues would fall out of step.
            if ((ret = outSuffixes.AddTail(suffix)).IsError()) return ret;
            (void)single()->GetAddressSet().SetFromControlPointAddress(*a, false);
         }
      }
      (void)_entries.RemoveItemAt(i);
   }
   return B_NO_ERROR;
}

// Swaps indexA and indexB in the entries that have categoryToken within the given slot window,
// then in that category's auto-select set. An error returns at once, leaving entries already
// handled changed.
status_t MixerParameterSubcueData::SwapIndexAssignments(int32 firstSlot, int32 slotCount, int16 categoryToken,
                                                        int16 indexA, int16 indexB, int32 indexPosition)
{
   if ((firstSlot < 0) || (slotCount < 0) || (indexPosition < 0)) return B_BAD_ARGUMENT;

   bool changed = false;
   for (uint32 i = _entries.GetNumItems(); i > 0; i--)
   {
      IndexedBlockAddressSet& set = _entries[i - 1]()->GetAddressSet();
      // The sum is formed in 64 bits, so a large slotCount cannot overflow. With firstSlot 1,
      // slotCount 2 and 3 slots, h is 3 and L takes 2, then 1.
      const int64 h = std::min<int64>(set.GetNumSlots(), int64(firstSlot) + slotCount);
      for (int64 L = h - 1; L >= firstSlot; L--)
      {
         if (!SlotHolds(set.GetSlots()[static_cast<uint32>(L)], categoryToken)) continue;
         // indexPosition counts index slots over the whole set, so the result does not depend on
         // L.
         const int32 pos = FindIndexSlot(set, indexPosition);
         if (pos < 0) continue;
         IndexRangeSet& slot = set.GetSlots()[static_cast<uint32>(pos)];
         if ((!SlotHolds(slot, indexA)) && (!SlotHolds(slot, indexB))) continue;

         Queue<int16> values;
         status_t ret = slot.UnpackValues(values);
         if (ret.IsError()) return ret;
         // The else-if matters: two separate tests would turn an A into B and straight back.
         // Swapping 1 and 5 makes 0, 1, 2 into 0, 5, 2.
         for (int16& v : values)
         {
            if (v == indexA)
               v = indexB;
            else if (v == indexB)
               v = indexA;
         }
         if ((ret = slot.SetFromUnpacked(values, 0, values.GetNumItems())).IsError()) return ret;
         changed = true;
         // A second matching category slot in the window would find the same index slot and undo
         // the swap.
         break;
      }
   }

   const Ref<IndexRangeSet>* selects = GetAutoSelects().Get(ControlPointAddress(categoryToken));
   if ((selects) && ((*selects)()))
   {
      IndexRangeSet& set = *(*selects)();
      const bool hasA = SlotHolds(set, indexA), hasB = SlotHolds(set, indexB);
      // If the set holds both indices or neither, swapping them would leave it the same, so only
      // the one-sided case needs work.
      if (hasA != hasB)
      {
         // Rebuilt through a table keyed by index: with A = 1 and B = 5, the set 1, 2 becomes 2,
         // 5.
         Hashtable<int16, void*> values;
         status_t ret = set.UnpackValues(values, nullptr);
         if (ret.IsOK()) ret = values.Remove(hasA ? indexA : indexB);
         if (ret.IsOK()) ret = values.Put(hasA ? indexB : indexA, nullptr);
         if (ret.IsOK()) ret = set.SetFromUnpacked(values);
         if (ret.IsError()) return ret;
         changed = true;
      }
   }
   return changed ? B_NO_ERROR : B_DATA_NOT_FOUND;
}

status_t MixerParameterSubcueData::ChangeAddressIndicesOfType(const ControlPointAddress& indexType,
                                                              const Hashtable<int16, int16>& remap,
                                                              const IBatchModifyMaster* optMaster)
{
   // Complete the mapping into a permutation: indices it moves others onto move to the places it frees.
   Queue<int16> freed, taken;
   // freed collects keys that no pair maps onto, taken collects targets that are not keys
   // themselves. For 1->2, 2->3 these are 1 and 3.
   for (auto it = remap.GetIterator(); it.HasCurrent(); it++)
   {
      bool keyIsValue = false, valueIsKey = remap.ContainsKey(it.CurrentValue());
      // The table can be searched by key but not by value, so this is a scan, making the loop
      // quadratic in the size of remap.
      for (auto jt = remap.GetIterator(); (jt.HasCurrent()) && (!keyIsValue); jt++)
         keyIsValue = (jt.CurrentValue() == it.CurrentKey());
      if ((!keyIsValue) && (freed.AddTail(it.CurrentKey()).IsError())) return B_OUT_OF_MEMORY;
      if ((!valueIsKey) && (taken.AddTail(it.CurrentValue()).IsError())) return B_OUT_OF_MEMORY;
   }
   Hashtable<int16, int16> permutation;
   if (permutation.CopyFrom(remap).IsError()) return B_OUT_OF_MEMORY;
   while ((freed.HasItems()) && (taken.HasItems()))
   {
      // Pairing the heads closes the chain: 3->1 is added to 1->2, 2->3. Without it, index 3 would
      // stay put and coincide with the former 2.
      const int16 t = taken.RemoveHeadWithDefault(), s = freed.RemoveHeadWithDefault();
      if ((!permutation.ContainsKey(t)) && (permutation.Put(t, s).IsError())) return B_OUT_OF_MEMORY;
   }
   for (auto it = remap.GetIterator(); it.HasCurrent(); it++)
      if ((!permutation.ContainsKey(it.CurrentValue())) &&
          (permutation.Put(it.CurrentValue(), it.CurrentKey()).IsError()))
         return B_OUT_OF_MEMORY;
   // Pairs that map an index to itself change nothing and are dropped.
   for (auto it = permutation.GetIterator(); it.HasCurrent(); it++)
      if (it.CurrentKey() == it.CurrentValue()) (void)permutation.Remove(it.CurrentKey());

   bool changed = false;
   for (uint32 i = _entries.GetNumItems(); i > 0; i--)
   {
      MixerParameterAddressesEntry& e = *_entries[i - 1]();
      // The master is asked with the entry's position in the list; without a master all entries
      // are processed.
      if ((optMaster) && (!optMaster->ShouldModifyEntry(i - 1, e))) continue;
      // A result other than OK merely counts as no change; it is not passed on to the caller.
      if (e.ChangeAddressIndicesOfType(indexType, permutation).IsOK()) changed = true;
   }
   return changed ? B_NO_ERROR : B_DATA_NOT_FOUND;
}

void MixerParameterSubcueData::SetAllTimesAux(uint32 millis, bool fadeTime)
{
   const uint32 bit = fadeTime ? MIXER_TAKES_FADE_TIME : MIXER_TAKES_WAIT_TIME;
   for (const MixerParameterAddressesEntryRef& e : _entries)
   {
      // The set's first address decides for the whole entry, since the time is stored once in its
      // target. Entries that do not take this kind of time keep theirs.
      if ((GetFlagsForAddress(e()->GetAddressSet().GetFirstAddress()) & bit) == 0) continue;
      if (fadeTime)
         e()->GetValueTarget().SetFadeTime(millis);
      else
         e()->GetValueTarget().SetWaitTime(millis);
   }
}

} // namespace qorvcommon
