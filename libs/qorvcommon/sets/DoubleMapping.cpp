/*
 * Answers which secondary index values may go with a primary one, and narrows such mappings.
 * Lookups scan the entries in table order, while the changing methods gather their result or
 * copies outside _table before they swap or refill it. UnpackPrimaryValues() hands out pointers
 * into the table itself, so they must be used up before that table changes.
 */
#include "qorvcommon/sets/DoubleMapping.h"

#include <cstdio>

#include "corvid/syslog/SysLog.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

/** A walk that leaves the table untouched, so that readers of a shared mapping do not race. */
inline DoubleMapping::Table::IteratorType ReadOnlyWalk(const DoubleMapping::Table& t)
{
   return t.GetIterator(ITERATE_UNREGISTERED);
}

// The counter runs from the count down to 1, so the unsigned index cannot wrap, and a key without
// ranges holds nothing.
bool KeyHolds(const IndexRangeSet& key, int16 value)
{
   const Queue<IndexRange>& ranges = key.GetRanges();
   for (uint32 i = ranges.GetNumItems(); i > 0; i--)
      if (ranges[i - 1].Holds(value)) return true;
   return false;
}

} // namespace

const IndexRangeSet* DoubleMapping::GetValuesFor(int16 value) const
{
   for (Table::IteratorType it = ReadOnlyWalk(_table); it.HasCurrent(); it++)
      if (KeyHolds(it.CurrentKey(), value)) return &it.CurrentValue();
   return nullptr;
}

status_t DoubleMapping::GetValuesFor(int16 value, Queue<int16>& values) const
{
   const IndexRangeSet* s = GetValuesFor(value);
   return s ? s->UnpackValues(values) : B_NO_ERROR;
}

status_t DoubleMapping::UnpackPrimaryValues(Hashtable<int16, void*>& values) const
{
   for (Table::IteratorType it = ReadOnlyWalk(_table); it.HasCurrent(); it++)
   {
      const status_t ret = it.CurrentKey().UnpackValues(values, &it.CurrentValue());
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

status_t DoubleMapping::Intersect(const IndexRangeSet& primaries)
{
   Table reduced;
   for (Table::IteratorType it = ReadOnlyWalk(_table); it.HasCurrent(); it++)
   {
      // Narrows a copy, since the table's own key must stay as it was hashed. With primaries 2-5,
      // a key 0-3 shrinks to 2-3 and keeps its secondary set, while a key 8-9 becomes empty and
      // its entry is dropped.
      IndexRangeSet key(it.CurrentKey());
      status_t ret = key.Intersect(primaries);
      if (ret.IsError()) return ret;
      if (key.GetSize() != 0)
      {
         ret = reduced.Put(key, it.CurrentValue());
         if (ret.IsError()) return ret;
      }
   }
   // Swapped in only after the last entry, so the early returns leave the mapping as it was.
   _table.SwapContents(reduced);
   return B_NO_ERROR;
}

status_t DoubleMapping::Intersect(const DoubleMapping& other)
{
   Hashtable<int16, void*> mine, theirs;
   status_t ret = UnpackPrimaryValues(mine);
   if (ret.IsOK()) ret = other.UnpackPrimaryValues(theirs);
   if (ret.IsError()) return ret;

   // Primary value -> the secondary values that both mappings allow with it.
   Hashtable<int16, IndexRangeSet> both;
   for (Hashtable<int16, void*>::IteratorType it = mine.GetIterator(ITERATE_UNREGISTERED); it.HasCurrent(); it++)
   {
      if (!theirs.ContainsKey(it.CurrentKey())) continue;
      if (both.Put(it.CurrentKey(), *static_cast<const IndexRangeSet*>(it.CurrentValue())).IsError())
         return B_OUT_OF_MEMORY;
   }
   for (Hashtable<int16, IndexRangeSet>::IteratorType it = both.GetIterator(ITERATE_UNREGISTERED); it.HasCurrent();
        it++)
   {
      ret = it.CurrentValue().Intersect(*static_cast<const IndexRangeSet*>(*theirs.Get(it.CurrentKey())));
      if (ret.IsError()) return ret;
   }

   // The pointers in mine and theirs lead into the two tables, so clearing waits until the
   // narrowed copies are complete. A failure after this point leaves the mapping partly rebuilt.
   _table.Clear();
   // Brings equal secondary sets together for the grouping below. If here 1-2 go with 0-7 and 3
   // with 4-7, and in the other mapping 1-3 go with 4-9, then 1, 2 and 3 all end with 4-7 and form
   // one entry.
   both.SortEntriesByValue(IndexRangeSetsCompareFunctor());

   // Consecutive values with equal secondary sets share one entry.
   Hashtable<int16, IndexRangeSet>::IteratorType it = both.GetIterator(ITERATE_UNREGISTERED);
   while (it.HasCurrent())
   {
      const IndexRangeSet& secondary = it.CurrentValue();
      Hashtable<int16, void*> group;
      // The first test compares the set with itself, so each group takes at least one value and
      // the outer loop advances.
      for (; (it.HasCurrent()) && (it.CurrentValue() == secondary); it++)
         if (group.Put(it.CurrentKey(), nullptr).IsError()) return B_OUT_OF_MEMORY;
      IndexRangeSet key;
      ret = key.SetFromUnpacked(group);
      if (ret.IsOK()) ret = _table.Put(key, secondary);
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

void DoubleMapping::MergeRedundantRanges()
{
   // Keys sit at even positions, their values right after them. The copies are tidied and put
   // again because changing a key inside the table would invalidate its hash position.
   Queue<IndexRangeSet> pairs;
   for (Table::IteratorType it = ReadOnlyWalk(_table); it.HasCurrent(); it++)
   {
      (void)pairs.AddTail(it.CurrentKey());
      (void)pairs.AddTail(it.CurrentValue());
   }
   if ((pairs.GetNumItems() % 2) != 0)
   {
      LogTime(LOG_LEVEL_ERRORS, "MergeRedundantRanges:  tempLen is odd!  out of mem?\n");
      return;
   }

   _table.Clear();
   for (uint32 i = 0; i < pairs.GetNumItems(); i += 2)
   {
      pairs[i].MergeRedundantRanges();
      pairs[i + 1].MergeRedundantRanges();
      (void)_table.Put(pairs[i], pairs[i + 1]);
   }
}

uint32 DoubleMapping::CalculateChecksum() const
{
   uint32 sum = 0;
   for (Table::IteratorType it = ReadOnlyWalk(_table); it.HasCurrent(); it++)
      sum += it.CurrentKey().CalculateChecksum() + it.CurrentValue().CalculateChecksum();
   return sum;
}

String DoubleMapping::ToString(bool wildcardAsStar) const
{
   String s;
   for (Table::IteratorType it = ReadOnlyWalk(_table); it.HasCurrent(); it++)
   {
      if (s.HasChars()) s += ' ';
      s += '(';
      s += it.CurrentKey().ToString(wildcardAsStar, true);
      s += ")->(";
      s += it.CurrentValue().ToString(wildcardAsStar, true);
      s += ')';
   }
   return s;
}

void DoubleMapping::PrintToStream() const
{
   printf("DoubleMapping: [%s]\n", ToString(true).Cstr());
}

} // namespace qorvcommon
