// Wildcard templates and their keys, wildcard expansion against a system's geometry, merging, and the split of
// category slots into single values.
#include "qorvcommon/sets/ControlPointAddressSetFactory.h"
#include "qorvcommon/sets/CoreAddressPatterns.h"
#include "qorvcommon/sets/IndexedBlockAddressSet.h"
#include "qorvcommon/sets/MultiAddressSet.h"

using namespace corvid;

namespace qorvcommon
{

/** The last category token that a template drops when it leads: 0x8000 ("Minimum") to 0x8008 ("FadeTime"). */
static constexpr int16 LAST_MODIFIER_TOKEN = static_cast<int16>(0x8008);

bool IndexedBlockAddressSet::HasWildcards() const
{
   return GetNumWildcards() > 0;
}

uint32 IndexedBlockAddressSet::GetNumWildcards() const
{
   uint32 n = 0;
   for (uint32 i = 0; i < _slots.GetNumItems(); i++)
      if (_slots[i].IsWildcard()) n++;
   return n;
}

void IndexedBlockAddressSet::ReplaceNumbersWithWildcards()
{
   // Clearing a slot's ranges is what makes it a wildcard; category slots keep their values.
   for (uint32 i = 0; i < _slots.GetNumItems(); i++)
      if (!IsCategorySlot(_slots[i])) _slots[i].Clear();
}

void IndexedBlockAddressSet::ReplaceWildcardsWithNumbers()
{
   for (uint32 i = 0; i < _slots.GetNumItems(); i++)
      if (_slots[i].IsWildcard()) (void)_slots[i].AddRange(IndexRange(0, 0));
}

void IndexedBlockAddressSet::MergeRedundantRanges()
{
   for (uint32 i = 0; i < _slots.GetNumItems(); i++) _slots[i].MergeRedundantRanges();
}

void IndexedBlockAddressSet::GetWildcardTemplate(IndexedBlockAddressSet& result, uint32& stripped) const
{
   stripped = 0;
   result = *this;
   Queue<IndexRangeSet>& slots = result._slots;
   // Index slots become wildcards, and a category slot with several values is cut to the lowest
   // first value among its ranges. Blocks that differ just in their numbers thus share one
   // template, which serves as the key into the pattern table.
   for (uint32 i = slots.GetNumItems(); i > 0; i--)
   {
      IndexRangeSet& s = slots[i - 1];
      if (!IsCategorySlot(s))
      {
         s.Clear();
         continue;
      }
      const Queue<IndexRange>& r = s.GetRanges();
      if ((r.GetNumItems() == 1) && (r.Head().first == r.Head().last) && (r.Head().first != INDEX_NONE_VALUE)) continue;
      int16 v = r.Head().first;
      for (uint32 j = 1; j < r.GetNumItems(); j++)
         if (r[j].first < v) v = r[j].first;
      s.Clear();
      (void)s.AddRange(IndexRange(v, v)); // the queue still has its room
   }
   // As int16, 0x8008 is -32760, so this matches a leading value from -32768 to -32760. Index
   // slots were cleared above and are ruled out by the range count. The caller needs stripped to
   // turn template positions back into slot positions of this set.
   if ((slots.HasItems()) && (slots.Head().GetNumRanges() > 0) &&
       (slots.Head().GetRanges().Head().last <= LAST_MODIFIER_TOKEN))
   {
      (void)slots.RemoveHead();
      stripped = 1;
   }
}

IndexedBlockAddressSet IndexedBlockAddressSet::GetWildcardTemplate() const
{
   IndexedBlockAddressSet ret;
   uint32 stripped;
   GetWildcardTemplate(ret, stripped);
   return ret;
}

const Queue<ControlPointAddress>* IndexedBlockAddressSet::GetSubstitutionKeys() const
{
   // The list belongs to the pattern table, not to the caller; null means that no pattern matches
   // the template.
   return GetAllValidSubcuePatterns().Get(GetWildcardTemplate());
}

uint32 IndexedBlockAddressSet::GetIndexForKey(const ControlPointAddress& key) const
{
   IndexedBlockAddressSet tmpl;
   uint32 stripped;
   GetWildcardTemplate(tmpl, stripped);
   const Queue<ControlPointAddress>* list = GetAllValidSubcuePatterns().Get(tmpl);
   if ((list == nullptr) || (list->IsEmpty())) return 0xFFFFFFFF;
   uint32 k = 0;
   for (uint32 i = 0; i < tmpl._slots.GetNumItems(); i++)
   {
      // The k-th wildcard of the template goes with the k-th key of the list. If a leading slot
      // was stripped and the key matches template slot 3, the result is 4, the position in this
      // set.
      if (tmpl._slots[i].IsWildcard())
      {
         if (key == (*list)[k]) return i + stripped;
         k++;
      }
      // Keeps (*list)[k] in range when the template has more wildcards than the list has keys.
      if (k >= list->GetNumItems()) return 0xFFFFFFFF;
   }
   return 0xFFFFFFFF;
}

status_t IndexedBlockAddressSet::GetWildcardKeys(const IWildcardLookup& lookup,
                                                 Hashtable<uint32, ControlPointAddress>& keys, int32* firstPairPos,
                                                 int32* secondPairPos) const
{
   IndexedBlockAddressSet tmpl;
   uint32 stripped;
   GetWildcardTemplate(tmpl, stripped);
   const Queue<ControlPointAddress>* list = GetAllValidSubcuePatterns().Get(tmpl);
   if (list == nullptr) return B_DATA_NOT_FOUND;
   if (firstPairPos) *firstPairPos = -1;
   if (secondPairPos) *secondPairPos = -1;

   // Fills keys with slot position to key, pairing wildcards and list entries in order. The
   // positions refer to this set, with any stripped slot added back. The table is not cleared
   // here, and GetLastKey() below looks at its content, so it should come in empty.
   uint32 k = 0;
   for (uint32 i = 0; (i < tmpl._slots.GetNumItems()) && (k < list->GetNumItems()); i++)
   {
      if (!tmpl._slots[i].IsWildcard()) continue;
      const ControlPointAddress& key = (*list)[k];
      const int32 pos = static_cast<int32>(i + stripped);
      // A key with a double mapping marks the second slot of a pair; the first slot is the
      // wildcard before it. If slots 2 and 3 are wildcards and the key of slot 3 has such a
      // mapping, the pair is 2 and 3. The previous key has to be read before this slot's own key
      // is put in. Without firstPairPos no pair is looked for.
      if ((firstPairPos) && (*firstPairPos < 0) && (lookup.GetDoubleMapping(key, false)()))
      {
         if (secondPairPos) *secondPairPos = pos;
         const uint32* previous = keys.GetLastKey();
         if (previous) *firstPairPos = static_cast<int32>(*previous);
      }
      if (keys.Put(static_cast<uint32>(pos), key).IsError()) return B_OUT_OF_MEMORY;
      k++;
   }
   return B_NO_ERROR;
}

bool IndexedBlockAddressSet::AreWildcardsExpandable(const IWildcardLookup* lookup) const
{
   const Queue<ControlPointAddress>* list = GetSubstitutionKeys();
   if (list == nullptr) return false;
   // Without a lookup, a matching pattern is enough. With one, each key of the pattern needs a
   // single or a double mapping, whether or not this set's own slot is a wildcard.
   if (lookup == nullptr) return true;
   for (uint32 i = list->GetNumItems(); i > 0; i--)
   {
      const ControlPointAddress& key = (*list)[i - 1];
      if ((lookup->GetSingleMapping(key)() == nullptr) && (lookup->GetDoubleMapping(key, false)() == nullptr))
         return false;
   }
   return true;
}

/** A new, empty set of the given kind from the default factory, or null. */
static Ref<IndexedBlockAddressSet> NewIndexedBlockSet(uint32 typeCode)
{
   AddressSetRef s = GetDefaultAddressSetFactory()->GetControlPointAddressSet(typeCode);
   // A null set or one of another class makes the cast null, and so the returned Ref.
   IndexedBlockAddressSet* ibas = dynamic_cast<IndexedBlockAddressSet*>(s());
   return Ref<IndexedBlockAddressSet>(ibas);
}

status_t IndexedBlockAddressSet::AddSubsetAux(MultiAddressSet& multi, int32 posA, const IndexRangeSet& a, int32 posB,
                                              const IndexRangeSet& b, int32 posThird, const IndexRangeSet* third) const
{
   Ref<IndexedBlockAddressSet> subset = NewIndexedBlockSet(TypeCode());
   if (subset() == nullptr) return B_NO_ERROR; // nothing to add
   if (subset()->_slots.CopyFrom(_slots).IsError()) return B_OUT_OF_MEMORY;
   Queue<IndexRangeSet>& s = subset()->_slots;
   // Positions that are negative or past the slots are ignored, so a caller can pass -1 for a slot
   // it does not have. A null third leaves that slot as copied.
   if ((posA >= 0) && (static_cast<uint32>(posA) < s.GetNumItems())) s[posA] = a;
   if ((posB >= 0) && (static_cast<uint32>(posB) < s.GetNumItems())) s[posB] = b;
   if ((third) && (posThird >= 0) && (static_cast<uint32>(posThird) < s.GetNumItems())) s[posThird] = *third;
   return multi.GetSubsets().AddTail(AddressSetRef(subset));
}

AddressSetRef IndexedBlockAddressSet::ExpandWildcards(const IWildcardLookup& lookup) const
{
   // Positions and keys come from the template, so they also cover slots that already hold
   // numbers; the code below checks which slots are really wildcards. When no pattern matches,
   // keys stays empty and the result is a plain copy with its wildcards still in place.
   Hashtable<uint32, ControlPointAddress> keys;
   int32 A = -1, B = -1;
   (void)GetWildcardKeys(lookup, keys, &A, &B);
   int32 third = -1;
   // With more than two keys, the last one is treated as a slot outside the pair.
   if ((keys.GetNumItems() > 2) && (keys.GetLastKey())) third = static_cast<int32>(*keys.GetLastKey());
   const uint32 n = _slots.GetNumItems();

   // No pair: each wildcard is filled on its own from its single mapping. A missing mapping leaves
   // the slot a wildcard, while a mapping of "None" makes the whole expansion fail with a null
   // result.
   if ((A < 0) || (B < 0))
   {
      Ref<IndexedBlockAddressSet> ret = NewIndexedBlockSet(TypeCode());
      if ((ret() == nullptr) || (ret()->_slots.CopyFrom(_slots).IsError())) return AddressSetRef();
      for (uint32 i = n; i > 0; i--)
      {
         const ControlPointAddress* key = keys.Get(i - 1);
         if ((!_slots[i - 1].IsWildcard()) || (key == nullptr)) continue;
         ConstRef<IndexRangeSet> mapping = lookup.GetSingleMapping(*key);
         if (mapping() == nullptr) continue;
         if (mapping()->IsNone()) return AddressSetRef();
         if (ret()->_slots[i - 1].GetRanges().CopyFrom(mapping()->GetRanges()).IsError()) return AddressSetRef();
      }
      return AddressSetRef(ret);
   }

   const ControlPointAddress* keyB = keys.Get(static_cast<uint32>(B));
   if (keyB == nullptr) return AddressSetRef();
   ConstRef<DoubleMapping> pair = lookup.GetDoubleMapping(*keyB, false);
   if (pair() == nullptr) return AddressSetRef();
   const bool aOpen = (static_cast<uint32>(A) < n) && (_slots[A].IsWildcard());

   if ((static_cast<uint32>(B) < n) && (_slots[B].IsWildcard()))
   {
      // The values allowed in B depend on A, so one block cannot describe the result in general.
      // Each entry of the pair's table, A values to B values, becomes a subset of its own.
      AddressSetRef multiRef = GetDefaultAddressSetFactory()->GetControlPointAddressSet(MULTI_ADDRESS_SET_TYPE_CODE);
      MultiAddressSet* multi = dynamic_cast<MultiAddressSet*>(multiRef());
      if (multi == nullptr) return AddressSetRef();

      ConstRef<IndexRangeSet> thirdSingle;
      ConstRef<DoubleMapping> thirdDouble;
      const ControlPointAddress* keyThird = (third >= 0) ? keys.Get(static_cast<uint32>(third)) : nullptr;
      if ((keyThird) && (static_cast<uint32>(third) < n) && (_slots[third].IsWildcard()))
      {
         thirdSingle = lookup.GetSingleMapping(*keyThird);
         // The third slot takes its single mapping if there is one. Otherwise its double mapping
         // is used, and each of that table's values is combined with each entry of the pair.
         if (thirdSingle() == nullptr) thirdDouble = lookup.GetDoubleMapping(*keyThird, true);
      }

      for (auto it = pair()->GetTable().GetIterator(); it.HasCurrent(); it++)
      {
         IndexRangeSet a = it.CurrentKey();
         // When A already holds numbers, the entry is narrowed to them. With A = 2, an entry for
         // 1-2 gives a subset with A = 2, and an entry for 3 has nothing left and is skipped
         // below.
         if ((!aOpen) && (static_cast<uint32>(A) < n) && (a.Intersect(_slots[A]).IsError())) return AddressSetRef();
         const IndexRangeSet& v = it.CurrentValue();
         if ((a.GetSize() == 0) || (v.GetSize() == 0)) continue;
         status_t ret;
         if (thirdDouble())
         {
            for (auto t = thirdDouble()->GetTable().GetIterator(); t.HasCurrent(); t++)
               if ((ret = AddSubsetAux(*multi, A, a, B, v, third, &t.CurrentValue())).IsError()) return AddressSetRef();
         }
         else if ((ret = AddSubsetAux(*multi, A, a, B, v, third, thirdSingle())).IsError())
            return AddressSetRef();
      }
      // A single subset is returned without its wrapper. If every entry was skipped, the result is
      // an empty multi set, in which ExpandWildcardsAsIndexedBlockAddressSet() finds no block.
      if (multi->GetSubsets().GetNumItems() == 1) return multi->GetSubsets().Head();
      return multiRef;
   }

   Ref<IndexedBlockAddressSet> ret = NewIndexedBlockSet(TypeCode());
   if ((ret() == nullptr) || (ret()->_slots.CopyFrom(_slots).IsError())) return AddressSetRef();
   // B already holds values here, so one block is enough; an open A gets the union of the table's
   // keys.
   if (aOpen)
      for (auto it = pair()->GetTable().GetIterator(); it.HasCurrent(); it++)
         if (ret()->_slots[A].Unify(it.CurrentKey()).IsError()) return AddressSetRef();
   return AddressSetRef(ret);
}

ConstRef<IndexedBlockAddressSet>
IndexedBlockAddressSet::ExpandWildcardsAsIndexedBlockAddressSet(const IWildcardLookup& lookup) const
{
   // When the expansion is a multi set, the first block found in it stands for the whole; callers
   // that need every subset use ExpandWildcards().
   return FindIndexedBlockAddressSetIn(ExpandWildcards(lookup));
}

/** Multi sets read from outside may nest; looking deeper than this finds nothing. */
static constexpr uint32 MAX_FIND_DEPTH = 32;

static ConstRef<IndexedBlockAddressSet> FindIndexedBlockAddressSetInAux(const AddressSetRef& set, uint32 depth)
{
   if ((set() == nullptr) || (depth > MAX_FIND_DEPTH)) return ConstRef<IndexedBlockAddressSet>();
   // The type code decides how a set is searched, and sets of other types find nothing. Subsets
   // are searched depth first in their order, so the earliest block wins.
   if (set()->TypeCode() == INDEXED_BLOCK_ADDRESS_SET_TYPE_CODE)
   {
      const IndexedBlockAddressSet* ibas = dynamic_cast<const IndexedBlockAddressSet*>(set());
      if (ibas) return ConstRef<IndexedBlockAddressSet>(ibas);
   }
   else if (set()->TypeCode() == MULTI_ADDRESS_SET_TYPE_CODE)
   {
      const MultiAddressSet* multi = dynamic_cast<const MultiAddressSet*>(set());
      if (multi == nullptr) return ConstRef<IndexedBlockAddressSet>();
      for (uint32 i = 0; i < multi->GetSubsets().GetNumItems(); i++)
      {
         ConstRef<IndexedBlockAddressSet> r = FindIndexedBlockAddressSetInAux(multi->GetSubsets()[i], depth + 1);
         if (r()) return r;
      }
   }
   return ConstRef<IndexedBlockAddressSet>();
}

ConstRef<IndexedBlockAddressSet> FindIndexedBlockAddressSetIn(const AddressSetRef& set)
{
   return FindIndexedBlockAddressSetInAux(set, 0);
}

status_t IndexedBlockAddressSet::Merge(const ControlPointAddress& address, bool mergeCategories)
{
   const uint32 a = address.GetLength(), n = _slots.GetNumItems();
   // The work is done on copies so that a refused merge leaves this set as it was.
   IndexedBlockAddressSet mine(*this), theirs;
   status_t ret = theirs.SetFromControlPointAddress(address, false);
   if (ret.IsError()) return ret;
   if (mine._slots.GetNumItems() != n) return B_OUT_OF_MEMORY; // the copy failed
   // MergeAux() needs the other side to have at least as many slots, so the shorter one is filled
   // up with 0. A block of two slots merged with an address of three tokens first gets a third
   // slot holding 0.
   IndexedBlockAddressSet& shorter = (a > n) ? mine : theirs;
   const uint32 longest = (a > n) ? a : n;
   while (shorter._slots.GetNumItems() < longest)
      if (shorter._slots.AddTail(IndexRangeSet(0, 0)).IsError()) return B_OUT_OF_MEMORY;
   if (a > n)
   {
      if ((ret = mine.MergeAux(theirs, mergeCategories)).IsError()) return ret;
      return _slots.CopyFrom(mine._slots);
   }
   if ((ret = theirs.MergeAux(*this, mergeCategories)).IsError()) return ret;
   return _slots.CopyFrom(theirs._slots);
}

status_t IndexedBlockAddressSet::Merge(const IndexedBlockAddressSet& other, bool mergeCategories)
{
   if (other._slots.GetNumItems() != _slots.GetNumItems()) return B_DATA_NOT_FOUND;
   IndexedBlockAddressSet copy;
   // MergeAux() changes slots before it can tell whether the result is acceptable, so it runs on a
   // copy that is taken over on success.
   if (copy._slots.CopyFrom(_slots).IsError()) return B_OUT_OF_MEMORY;
   const status_t ret = copy.MergeAux(other, mergeCategories);
   if (ret.IsError()) return ret;
   return _slots.CopyFrom(copy._slots);
}

status_t IndexedBlockAddressSet::MergeAux(const IndexedBlockAddressSet& other, bool mergeCategories)
{
   if (other._slots.GetNumItems() < _slots.GetNumItems()) return B_DATA_NOT_FOUND;
   // Both sizes must be taken before the loop, which changes this set's slots.
   const uint64 s1 = GetSize64(), s2 = other.GetSize64();
   for (uint32 i = _slots.GetNumItems(); i > 0; i--)
   {
      IndexRangeSet& mine = _slots[i - 1];
      const IndexRangeSet& theirs = other._slots[i - 1];
      if (mine.GetRanges() == theirs.GetRanges()) continue;
      // Equal slots were passed over above, so this refuses just those merges in which a category
      // slot would change.
      if ((!mergeCategories) && ((IsCategorySlot(mine)) || (IsCategorySlot(theirs)))) return B_DATA_NOT_FOUND;
      if (mine.Unify(theirs).IsError()) return B_DATA_NOT_FOUND;
   }
   // Sizes are exact in 64 bits, so a merged set that no 32-bit count can describe is refused too.
   const uint64 merged = GetSize64();
   // A union taken slot by slot can hold combinations that neither set had. Merging (1,1) with
   // (2,2) would give 1-2 by 1-2, which is 4 addresses against 1 + 1, and is refused. Merging 1 by
   // 1-3 with 1 by 4-6 gives 6 against 3 + 3, and is accepted.
   return ((merged > s1 + s2) || (merged > 0xFFFFFFFFull)) ? B_DATA_NOT_FOUND : B_NO_ERROR;
}

status_t IndexedBlockAddressSet::MergeAdjacentNumericIndices(bool includeWildcards)
{
   const auto mergeable = [includeWildcards](const IndexRangeSet& s)
   { return (!IsCategorySlot(s)) && ((includeWildcards) || (!s.IsWildcard())); };
   // Going backwards lets a whole run collapse into its first slot, and a removal does not move
   // the slots still to be visited. Index slots 1, 3 and 5 become 1 and {3, 5}, then {1, 3, 5}.
   // The slot count shrinks, so positions found earlier no longer hold.
   for (uint32 i = _slots.GetNumItems(); i > 1; i--)
   {
      if ((!mergeable(_slots[i - 2])) || (!mergeable(_slots[i - 1]))) continue;
      const status_t ret = _slots[i - 2].Unify(_slots[i - 1]);
      if (ret.IsError()) return ret;
      (void)_slots.RemoveItemAt(i - 1);
   }
   return B_NO_ERROR;
}

status_t IndexedBlockAddressSet::SplitNegativeIndices(Queue<IndexedBlockAddressSet>& out) const
{
   const uint32 before = out.GetNumItems();
   bool split = false;
   uint64 combinations = 1;
   for (uint32 i = 0; i < _slots.GetNumItems(); i++)
   {
      const uint64 count = GetSlotSize(_slots[i]);
      // A slot without values leaves the set without addresses: there is nothing to split, however many values
      // the other category slots hold (they would make millions of empty pieces).
      if (count == 0) return out.AddTail(*this).IsOK() ? B_NO_ERROR : B_OUT_OF_MEMORY;
      if (!IsCategorySlot(_slots[i])) continue;
      if (count >= 2) split = true;
      // The product of the category slots' value counts is the number of pieces to expect. It is
      // tested after each factor, so an oversized split is refused before any piece is made.
      combinations *= count;
      if (combinations > MAX_ITERABLE_ADDRESS_SET_SIZE) return B_TIMED_OUT; // far more sets than anyone can use
   }
   if (split)
   {
      const status_t ret = SplitNegativeIndicesAux(out, IndexedBlockAddressSet());
      if (ret.IsError()) return ret;
   }
   // With at most one value in each category slot, the set is passed on whole. On success at least
   // one set has therefore been added to out.
   if ((out.GetNumItems() == before) && (out.AddTail(*this).IsError())) return B_OUT_OF_MEMORY;
   return B_NO_ERROR;
}

status_t IndexedBlockAddressSet::SplitNegativeIndicesAux(Queue<IndexedBlockAddressSet>& out,
                                                         const IndexedBlockAddressSet& partial) const
{
   const uint32 c = partial._slots.GetNumItems();
   // partial holds the slots settled so far, so its length is the slot to handle next. Running out
   // of slots adds nothing, which tells the caller to complete the piece itself.
   if (c >= _slots.GetNumItems()) return B_NO_ERROR;
   IndexedBlockAddressSet deeper(partial);
   if (!IsCategorySlot(_slots[c]))
   {
      if (deeper._slots.AddTail(_slots[c]).IsError()) return B_OUT_OF_MEMORY;
      return SplitNegativeIndicesAux(out, deeper);
   }
   Queue<int16> values;
   status_t ret = _slots[c].UnpackValues(values);
   if (ret.IsError()) return ret;
   if (deeper._slots.AddTail(IndexRangeSet()).IsError()) return B_OUT_OF_MEMORY;
   for (uint32 j = 0; j < values.GetNumItems(); j++)
   {
      // The last slot of deeper is reused for each value; the recursion works on its own copy, so
      // overwriting it does not disturb pieces already made.
      IndexRangeSet& v = deeper._slots.Tail();
      v.Clear();
      if (v.AddRange(IndexRange(values[j], values[j])).IsError()) return B_OUT_OF_MEMORY;
      const uint32 count = out.GetNumItems();
      if ((ret = SplitNegativeIndicesAux(out, deeper)).IsError()) return ret;
      // A changed count means that a later category slot has already produced the pieces for this
      // value. Otherwise this was the last category slot, and the remaining index slots are added
      // unchanged. For {a, b}, 1-3, {c, d} the pieces are a 1-3 c, a 1-3 d, b 1-3 c and b 1-3 d.
      if (out.GetNumItems() != count) continue;
      IndexedBlockAddressSet* whole = out.AddTailAndGet(deeper);
      if (whole == nullptr) return B_OUT_OF_MEMORY;
      for (uint32 k = c + 1; k < _slots.GetNumItems(); k++)
         if (whole->_slots.AddTail(_slots[k]).IsError()) return B_OUT_OF_MEMORY;
   }
   return B_NO_ERROR;
}

} // namespace qorvcommon
