// Text forms of indexed block sets, and the display order of their slots.
#include "corvid/util/StringTokenizer.h"
#include "qorvcommon/controlpoints/PrefixTokens.h"
#include "qorvcommon/sets/IndexedBlockAddressSet.h"

using namespace corvid;

namespace qorvcommon
{

Queue<String> IndexedBlockAddressSet::ToStringQueue(bool wildcardAsStar, bool userFriendly) const
{
   Queue<String> ret;
   const uint32 n = (_slots.GetNumItems() < MAX_SLOTS) ? _slots.GetNumItems() : MAX_SLOTS;
   // Room is reserved up front; if that fails, the result is empty.
   if (ret.EnsureSize(n).IsError()) return ret;
   for (uint32 i = 0; i < n; i++) (void)ret.AddTail(_slots[i].ToString(wildcardAsStar, userFriendly));
   return ret;
}

String IndexedBlockAddressSet::ToString(bool wildcardAsStar, bool userFriendly) const
{
   String ret;
   const uint32 n = (_slots.GetNumItems() < MAX_SLOTS) ? _slots.GetNumItems() : MAX_SLOTS;
   for (uint32 i = 0; i < n; i++)
   {
      // Testing ret as well avoids a leading space when the first slots have empty texts.
      if ((i > 0) && (ret.HasChars())) ret += ' ';
      ret += _slots[i].ToString(wildcardAsStar, userFriendly);
   }
   return ret;
}

status_t IndexedBlockAddressSet::FromString(const String& text, bool userFriendly)
{
   _slots.Clear();
   StringTokenizer tok(text.Cstr(), nullptr, " ");
   const char* word;
   // The count is tested before a word is fetched, so words beyond MAX_SLOTS are ignored without
   // an error. Slots keep the order of the text; a caller with display-order text applies
   // FromUserFriendly() afterwards. On an error, the slots read so far remain.
   while ((_slots.GetNumItems() < MAX_SLOTS) && ((word = tok.GetNextToken()) != nullptr))
   {
      IndexRangeSet* slot = _slots.AddTailAndGet();
      if (slot == nullptr) return B_OUT_OF_MEMORY;
      const status_t ret = slot->FromString(word, userFriendly);
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

status_t IndexedBlockAddressSet::FromStringQueue(const Queue<String>& texts, bool userFriendly)
{
   _slots.Clear();
   // One item makes one slot, and its text is passed on whole rather than split at spaces as in
   // FromString().
   for (uint32 i = 0; (i < texts.GetNumItems()) && (i < MAX_SLOTS); i++)
   {
      IndexRangeSet* slot = _slots.AddTailAndGet();
      if (slot == nullptr) return B_OUT_OF_MEMORY;
      const status_t ret = slot->FromString(texts[i], userFriendly);
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

int32 GetPrefixOffset(const Queue<const IndexRangeSet*>& categorySlots)
{
   // Looks at the first category slot alone. A result of 1 means that it holds a prefix token, so
   // a second category is shown before the first index.
   if (categorySlots.IsEmpty()) return 0;
   const Queue<IndexRange>& ranges = categorySlots.Head()->GetRanges();
   const Hashtable<int16, Void>& prefixes = GetPrefixTokens();
   for (uint32 i = 0; i < ranges.GetNumItems(); i++)
      for (auto it = prefixes.GetIterator(); it.HasCurrent(); it++)
         if (ranges[i].Holds(it.CurrentKey())) return 1;
   return 0;
}

/** The positions of the slots in display order (the first `count` slots). */
static Queue<uint32> GetUserFriendlyOrder(const Queue<IndexRangeSet>& slots, uint32 count)
{
   Queue<uint32> cats, idxs, order;
   Queue<const IndexRangeSet*> catSlots;
   for (uint32 i = 0; i < count; i++)
   {
      if (IndexedBlockAddressSet::IsCategorySlot(slots[i]))
      {
         (void)cats.AddTail(i);
         (void)catSlots.AddTail(&slots[i]);
      }
      else
         (void)idxs.AddTail(i);
   }
   // Categories and indices alternate, with p delaying the first index. For categories c0 c1 c2
   // and indices i0 i1, p = 0 gives c0 i0 c1 i1 c2, while p = 1 gives c0 c1 i0 c2 i1. When one
   // kind runs out, the rest of the other follows.
   int32 p = GetPrefixOffset(catSlots);
   uint32 c = 0, k = 0;
   while ((c < cats.GetNumItems()) || (k < idxs.GetNumItems()))
   {
      if (c < cats.GetNumItems()) (void)order.AddTail(cats[c++]);
      if (p > 0)
         p--;
      else if (k < idxs.GetNumItems())
         (void)order.AddTail(idxs[k++]);
   }
   return order;
}

IndexedBlockAddressSet IndexedBlockAddressSet::ToUserFriendly() const
{
   IndexedBlockAddressSet ret;
   const Queue<uint32> order = GetUserFriendlyOrder(_slots, _slots.GetNumItems());
   for (uint32 i = 0; i < order.GetNumItems(); i++) (void)ret._slots.AddTail(_slots[order[i]]);
   return ret;
}

IndexedBlockAddressSet IndexedBlockAddressSet::FromUserFriendly() const
{
   IndexedBlockAddressSet ret;
   // The first pass takes the category slots, the second the others, and each keeps its relative
   // order: c0 i0 c1 i1 becomes c0 c1 i0 i1. This undoes ToUserFriendly() for a block stored with
   // its categories first.
   for (int pass = 0; pass < 2; pass++)
      for (uint32 i = 0; i < _slots.GetNumItems(); i++)
         if (IsCategorySlot(_slots[i]) == (pass == 0)) (void)ret._slots.AddTail(_slots[i]);
   return ret;
}

Queue<String> IndexedBlockAddressSet::SuffixesToUserFriendly(const Queue<String>& texts) const
{
   // texts[i] belongs to stored slot i. With fewer texts than slots, the order is worked out over
   // the leading n slots, so order[i] stays within texts.
   uint32 n = (_slots.GetNumItems() < texts.GetNumItems()) ? _slots.GetNumItems() : texts.GetNumItems();
   if (n > MAX_SLOTS) n = MAX_SLOTS;
   const Queue<uint32> order = GetUserFriendlyOrder(_slots, n);
   Queue<String> ret;
   for (uint32 i = 0; i < order.GetNumItems(); i++) (void)ret.AddTail(texts[order[i]]);
   return ret;
}

} // namespace qorvcommon
