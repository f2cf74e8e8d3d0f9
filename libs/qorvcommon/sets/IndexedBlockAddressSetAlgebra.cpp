// Matching of addresses and blocks against indexed block sets (the address side too, as it reads their slots),
// slot-wise algebra, checksum and hash code.
#include "qorvcommon/sets/IndexedBlockAddressSet.h"

using namespace corvid;

namespace qorvcommon
{

// Only tokens that have a slot are tested, so a set with two slots accepts any address whose first
// two tokens fit, and a set without slots accepts every address. More slots than tokens must be
// refused first, as GetToken() would be asked for positions beyond the address.
bool IndexedBlockAddressSet::Contains(const ControlPointAddress& address, bool wildcardsMatch) const
{
   const uint32 n = _slots.GetNumItems();
   if (n > MAX_SLOTS) return false;
   for (uint32 i = n; i > 0; i--)
   {
      const IndexRangeSet& slot = _slots[i - 1];
      if (slot.IsWildcard())
      {
         if (wildcardsMatch) continue;
         return false;
      }
      const int16 t = address.GetToken(i - 1);
      bool found = false;
      for (uint32 j = 0; (j < slot.GetNumRanges()) && (!found); j++) found = slot.GetRanges()[j].Holds(t);
      if (!found) return false;
   }
   return true;
}

status_t IndexedBlockAddressSet::Intersect(const IndexedBlockAddressSet& other, bool wildcardsAreAll)
{
   const uint32 n =
       (_slots.GetNumItems() < other._slots.GetNumItems()) ? _slots.GetNumItems() : other._slots.GetNumItems();
   // Slots beyond the shorter set stay as they are. The work is done in place, so a failure leaves
   // the earlier slots already intersected.
   for (uint32 i = 0; i < n; i++)
   {
      IndexRangeSet& mine = _slots[i];
      const IndexRangeSet& theirs = other._slots[i];
      if (wildcardsAreAll)
      {
         // A wildcard here stands for all values, so the intersection is the other slot's ranges;
         // two wildcards stay a wildcard.
         if (mine.IsWildcard())
         {
            if (mine.GetRanges().CopyFrom(theirs.GetRanges()).IsError()) return B_OUT_OF_MEMORY;
            continue;
         }
         if (theirs.IsWildcard()) continue;
      }
      const status_t ret = mine.Intersect(theirs);
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

/** A size of 0 stands for "no addresses, or too many to count", as the 32-bit size always did. */
static bool HasCountableSize(const IndexedBlockAddressSet& s)
{
   const uint64 size = s.GetSize64();
   return (size > 0) && (size <= 0xFFFFFFFFull);
}

status_t IndexedBlockAddressSet::Unify(const IndexedBlockAddressSet& other)
{
   if (!HasCountableSize(other)) return B_NO_ERROR;
   // An uncountable set on this side is replaced, not extended. Otherwise the union is taken per
   // slot and can hold addresses that neither set had: 1 1 with 2 2 becomes 1,2 1,2, which is four
   // addresses.
   if (!HasCountableSize(*this)) return _slots.CopyFrom(other._slots);
   for (uint32 i = 0; i < other._slots.GetNumItems(); i++)
   {
      if ((i >= _slots.GetNumItems()) && (_slots.AddTail(IndexRangeSet()).IsError())) return B_OUT_OF_MEMORY;
      const status_t ret = _slots[i].Unify(other._slots[i]);
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

static bool AreRangeListsEqual(const IndexRangeSet& a, const IndexRangeSet& b)
{
   // Compares the lists, not the values they cover: 1-3 differs from 1-2,3.
   return a.GetRanges() == b.GetRanges();
}

/** True when the two slots share a value that is not "None". */
static bool SlotsOverlap(const IndexRangeSet& mine, const IndexRangeSet& pattern)
{
   const Queue<IndexRange>& a = mine.GetRanges();
   const Queue<IndexRange>& b = pattern.GetRanges();
   uint32 k = 0, l = 0;
   // Drops whichever range ends first, which relies on both lists being in ascending order. For
   // 1-3,8-9 against 5-8, the 1-3 is dropped and then 8-9 meets 5-8 at 8.
   while ((k < a.GetNumItems()) && (l < b.GetNumItems()))
   {
      const IndexRange& r = a[k];
      const IndexRange& p = b[l];
      if ((p.first <= r.last) && (p.last >= r.first) && (p != _nullRange) && (r != _nullRange)) return true;
      if (p.last < r.last)
         l++;
      else
         k++;
   }
   return false;
}

bool IndexedBlockAddressSet::MatchesRanges(const Queue<IndexedBlockAddressSet>& patterns, bool containment,
                                           uint32 numEqual) const
{
   const uint32 n = _slots.GetNumItems();
   if (n < numEqual) return false;
   for (uint32 q = patterns.GetNumItems(); q > 0; q--)
   {
      const IndexedBlockAddressSet& pattern = patterns[q - 1];
      const uint32 pn = pattern._slots.GetNumItems();
      // A shorter pattern can still match, since just the slots it has are compared.
      if (pn > n) continue;
      bool matched = true;
      for (uint32 i = 0; (i < pn) && (matched); i++)
      {
         const IndexRangeSet& ps = pattern._slots[i];
         const IndexRangeSet& ms = _slots[i];
         if (i < numEqual)
            matched = AreRangeListsEqual(ps, ms);
         else if (ps.IsWildcard())
            continue;
         else if (containment)
         {
            // A wildcard slot in this set has no ranges to check and so passes containment, while
            // in the overlap test it fails against a pattern slot with ranges.
            for (uint32 j = 0; (j < ms.GetNumRanges()) && (matched); j++) matched = ps.Contains(ms.GetRanges()[j]);
         }
         else
            matched = SlotsOverlap(ms, ps);
      }
      if (matched) return true;
   }
   return false;
}

bool ControlPointAddress::MatchesRanges(const Queue<IndexedBlockAddressSet>& patterns, uint32 numTokens,
                                        uint32 numEqual) const
{
   if (numEqual > numTokens) return false;
   if (numTokens > NUM_TOKENS) numTokens = NUM_TOKENS; // an address has no tokens beyond these
   for (uint32 q = patterns.GetNumItems(); q > 0; q--)
   {
      const Queue<IndexRangeSet>& slots = patterns[q - 1].GetSlots();
      if (slots.GetNumItems() > numTokens) continue;
      bool matched = true;
      for (uint32 i = 0; (i < slots.GetNumItems()) && (matched); i++)
      {
         const int16 t = _tokens[i];
         const IndexRangeSet& slot = slots[i];
         if (i < numEqual)
            matched = (slot.GetNumRanges() == 1) && (slot.GetRanges().Head() == IndexRange(t, t));
         else if (!slot.IsWildcard())
         {
            matched = false;
            for (uint32 j = 0; (j < slot.GetNumRanges()) && (!matched); j++) matched = slot.GetRanges()[j].Holds(t);
         }
      }
      if (matched) return true;
   }
   return false;
}

void IndexedBlockAddressSet::ReduceToFirstAddress()
{
   for (uint32 i = 0; i < _slots.GetNumItems(); i++)
   {
      Queue<IndexRange>& r = _slots[i].GetRanges();
      if (r.IsEmpty()) continue;
      // The value is copied out because Clear() removes the range it comes from. Wildcards were
      // skipped above and stay wildcards.
      const int16 first = r.Head().first;
      r.Clear();
      (void)r.AddTail(IndexRange(first, first)); // the queue had room for at least one item
   }
}

uint32 IndexedBlockAddressSet::CalculateChecksum() const
{
   uint32 sum = TypeCode();
   // A plain sum ignores slot order, so swapping two slots leaves the checksum unchanged.
   for (uint32 i = 0; i < _slots.GetNumItems(); i++) sum += _slots[i].CalculateChecksum();
   return sum;
}

void IndexedBlockAddressSet::AddHashParts(HashParts& parts) const
{
   parts.Count(_slots.GetNumItems());
   // The weight i + 1 makes the order count: slot hashes 5 and 7 contribute 5 + 14 = 19, swapped 7
   // + 10 = 17.
   for (uint32 i = 0; i < _slots.GetNumItems(); i++) parts.Key(_slots[i], i + 1);
}

} // namespace qorvcommon
