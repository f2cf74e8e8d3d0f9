// Set algebra over index range sets: easy cases by ranges, partial overlaps through tables of values.
#include "qorvcommon/sets/IndexRangeSet.h"

#include "qorvcommon/controlpoints/IControlPointAddressSet.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{

/** Distinct 16-bit values a table can ever hold: no unpack needs to reserve more. */
constexpr uint64 MAX_DISTINCT_VALUES = 65536;

using ValueTable = Hashtable<int16, void*>;

/** Ranges by their first values as plain numbers. */
struct NumericFirstCompare
{
   int Compare(const IndexRange& a, const IndexRange& b, void*) const
   {
      return (a.first < b.first) ? -1 : ((b.first < a.first) ? 1 : 0);
   }
};

/** Appends one range per maximal run of consecutive values of an ascending list. */
template <typename NextFn>
status_t BuildRuns(Queue<IndexRange>& out, NextFn&& next)
{
   int16 v;
   if (!next(v)) return B_NO_ERROR;
   IndexRange run(v, v);
   while (next(v))
   {
      if (static_cast<int32>(v) == static_cast<int32>(run.last) + 1)
         run.last = v;
      else
      {
         if (out.AddTail(run).IsError()) return B_OUT_OF_MEMORY;
         run = IndexRange(v, v);
      }
   }
   return out.AddTail(run);
}

} // namespace

status_t IndexRangeSet::UnpackValues(ValueTable& values, void* p) const
{
   // Reserve by the real number of values, and never past what distinct 16-bit keys can fill.
   const uint64 count = CountValues();
   const uint64 want = (count > MAX_DISTINCT_VALUES) ? MAX_DISTINCT_VALUES : count;
   if (values.EnsureSize(values.GetNumItems() + static_cast<uint32>(want)).IsError()) return B_OUT_OF_MEMORY;
   if (count > MAX_DISTINCT_VALUES) return UnpackOverlappingValues(values, p);
   for (const IndexRange& r : _ranges)
   {
      const status_t ret = r.UnpackValues(values, p);
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

status_t IndexRangeSet::UnpackOverlappingValues(ValueTable& values, void* p) const
{
   // Ranges that overlap would put the same keys over and over: a few bytes of ranges could ask for billions of
   // puts. Each value is put once, when its first range reaches it, which leaves the table as putting every value
   // in turn would. next[i] leads to the smallest index at or above i not yet put (index = value + 32768).
   constexpr uint32 NONE = static_cast<uint32>(MAX_DISTINCT_VALUES);
   uint32* next = newnothrow uint32[NONE + 1];
   if (next == nullptr)
   {
      CORVID_WARN_OUT_OF_MEMORY;
      return B_OUT_OF_MEMORY;
   }
   for (uint32 i = 0; i <= NONE; i++) next[i] = i;
   const auto find = [next](uint32 i)
   {
      uint32 root = i;
      while (next[root] != root) root = next[root];
      while (next[i] != root)
      {
         const uint32 up = next[i];
         next[i] = root;
         i = up;
      }
      return root;
   };

   status_t ret;
   for (uint32 k = 0; (ret.IsOK()) && (k < _ranges.GetNumItems()); k++)
   {
      const IndexRange& r = _ranges[k];
      if (r.IsDescending()) continue;
      const uint32 last = static_cast<uint32>(static_cast<int32>(r.last) + 32768);
      for (uint32 i = find(static_cast<uint32>(static_cast<int32>(r.first) + 32768)); i <= last; i = find(i + 1))
      {
         if (values.Put(static_cast<int16>(static_cast<int32>(i) - 32768), p).IsError())
         {
            ret = B_OUT_OF_MEMORY;
            break;
         }
         next[i] = i + 1;
      }
   }
   delete[] next;
   return ret;
}

status_t IndexRangeSet::UnpackValues(Queue<int16>& values) const
{
   // More values than any walk takes can only be the same few values over and over: refused before allocating.
   const uint64 count = CountValues();
   if (count > MAX_ITERABLE_ADDRESS_SET_SIZE) return B_BAD_DATA;
   const uint64 want = static_cast<uint64>(values.GetNumItems()) + count;
   if ((want > 0xFFFFFFFF) || (values.EnsureSize(static_cast<uint32>(want)).IsError())) return B_OUT_OF_MEMORY;
   for (const IndexRange& r : _ranges)
   {
      const status_t ret = r.UnpackValues(values);
      if (ret.IsError()) return ret;
   }
   values.Sort();
   return B_NO_ERROR;
}

status_t IndexRangeSet::SetFromUnpacked(ValueTable& values)
{
   _ranges.Clear();
   values.SortEntriesByKey();
   ValueTable::IteratorType it = values.GetIterator(ITERATE_UNREGISTERED);
   return BuildRuns(_ranges,
                    [&it](int16& v)
                    {
                       if (!it.HasCurrent()) return false;
                       v = it.CurrentKey();
                       it++;
                       return true;
                    });
}

status_t IndexRangeSet::SetFromUnpacked(Queue<int16>& values, uint32 start, uint32 maxCount)
{
   _ranges.Clear();
   const uint32 count = values.GetNumItems();
   if (start >= count) return B_NO_ERROR;
   const uint32 n = ((count - start) < maxCount) ? (count - start) : maxCount;
   const uint32 end = start + n;
   values.Sort(CompareFunctor<int16>(), start, end);

   uint32 i = start;
   bool havePrev = false;
   int16 prev = 0;
   return BuildRuns(_ranges,
                    [&](int16& v)
                    {
                       while (i < end)
                       {
                          const int16 x = values[i++];
                          if ((havePrev) && (x == prev)) continue; // repeated values make no new run
                          havePrev = true;
                          prev = v = x;
                          return true;
                       }
                       return false;
                    });
}

status_t IndexRangeSet::UnpackBoth(const IndexRangeSet& other, ValueTable& mine, ValueTable& theirs) const
{
   const status_t ret = UnpackValues(mine, nullptr);
   return ret.IsError() ? ret : other.UnpackValues(theirs, nullptr);
}

status_t IndexRangeSet::Intersect(const IndexRangeSet& other)
{
   if (IsNone()) return B_NO_ERROR;
   if (other.IsNone())
   {
      *this = other;
      return B_NO_ERROR;
   }
   if (_ranges.IsEmpty()) return B_NO_ERROR;
   if (other.Contains(*this)) return B_NO_ERROR;
   if (other._ranges.IsEmpty())
   {
      _ranges.Clear();
      return B_NO_ERROR;
   }
   if (Contains(other))
   {
      *this = other;
      return B_NO_ERROR;
   }

   ValueTable mine, theirs;
   const status_t ret = UnpackBoth(other, mine, theirs);
   if (ret.IsError()) return ret;
   bool removed = false;
   for (ValueTable::IteratorType it = mine.GetIterator(); it.HasCurrent(); it++)
   {
      if (!theirs.ContainsKey(it.CurrentKey()))
      {
         (void)mine.Remove(it.CurrentKey());
         removed = true;
      }
   }
   return removed ? SetFromUnpacked(mine) : B_NO_ERROR;
}

status_t IndexRangeSet::Unify(const IndexRangeSet& other)
{
   if (other.IsNone()) return B_NO_ERROR;
   if (IsNone())
   {
      *this = other;
      return B_NO_ERROR;
   }

   // Joining ranges costs about the square of the range count, unpacking the number of values.
   const uint64 n = static_cast<uint64>(_ranges.GetNumItems()) + other._ranges.GetNumItems();
   const uint64 v = CountValues() + other.CountValues();
   if ((n < 5) || (static_cast<uint32>(n * n) < v))
   {
      if (_ranges.AddTailMulti(other._ranges).IsError()) return B_OUT_OF_MEMORY;
      MergeRedundantRanges();
      return B_NO_ERROR;
   }

   ValueTable mine, theirs;
   const status_t ret = UnpackBoth(other, mine, theirs);
   if (ret.IsError()) return ret;
   const uint32 before = mine.GetNumItems();
   for (ValueTable::IteratorType it = theirs.GetIterator(ITERATE_UNREGISTERED); it.HasCurrent(); it++)
      if (mine.Put(it.CurrentKey(), nullptr).IsError()) return B_OUT_OF_MEMORY;
   return (mine.GetNumItems() > before) ? SetFromUnpacked(mine) : B_NO_ERROR;
}

status_t IndexRangeSet::Subtract(const IndexRangeSet& other)
{
   if ((IsNone()) || (other.IsNone())) return B_NO_ERROR;
   for (uint32 i = _ranges.GetNumItems(); i > 0; i--)
      if (other.Contains(_ranges[i - 1])) (void)_ranges.RemoveItemAt(i - 1);
   if (_ranges.IsEmpty()) return B_NO_ERROR;

   ValueTable mine, theirs;
   const status_t ret = UnpackBoth(other, mine, theirs);
   if (ret.IsError()) return ret;
   const uint32 before = mine.GetNumItems();
   for (ValueTable::IteratorType it = theirs.GetIterator(ITERATE_UNREGISTERED); it.HasCurrent(); it++)
      (void)mine.Remove(it.CurrentKey());
   return (mine.GetNumItems() < before) ? SetFromUnpacked(mine) : B_NO_ERROR;
}

status_t IndexRangeSet::Merge(int16 value)
{
   for (uint32 i = _ranges.GetNumItems(); i > 0; i--)
      if (_ranges[i - 1].Merge(value).IsOK()) return B_NO_ERROR;

   uint32 at = 0;
   for (uint32 i = _ranges.GetNumItems(); i > 0; i--)
   {
      if (_ranges[i - 1].last < value)
      {
         at = i;
         break;
      }
   }
   return _ranges.InsertItemAt(at, IndexRange(value, value)).IsOK() ? B_NO_ERROR : B_OUT_OF_MEMORY;
}

void IndexRangeSet::MergeRedundantRanges()
{
   bool anyDescending = false;
   for (const IndexRange& r : _ranges) anyDescending = anyDescending || r.IsDescending();

   if (anyDescending)
   {
      // Pairwise joining, restarted from the last range after every join.
      bool joined = true;
      while (joined)
      {
         joined = false;
         for (uint32 i = _ranges.GetNumItems(); (i > 0) && (!joined); i--)
         {
            for (uint32 k = _ranges.GetNumItems(); k > 0; k--)
            {
               if ((k != i) && (_ranges[i - 1].Merge(_ranges[k - 1]).IsOK()))
               {
                  (void)_ranges.RemoveItemAt(k - 1);
                  joined = true;
                  break;
               }
            }
         }
      }
   }
   else if (_ranges.GetNumItems() > 1)
   {
      // Ascending ranges join into the unique runs of their union: sweep them in numeric order.
      _ranges.Sort(NumericFirstCompare());
      uint32 out = 0;
      for (uint32 i = 1; i < _ranges.GetNumItems(); i++)
      {
         IndexRange& cur = _ranges[out];
         const IndexRange& next = _ranges[i];
         if (static_cast<int32>(next.first) <= static_cast<int32>(cur.last) + 1)
         {
            if (next.last > cur.last) cur.last = next.last;
         }
         else
            _ranges[++out] = next;
      }
      _ranges.TruncateToLength(out + 1);
   }
   _ranges.Sort(RangeCompareFunctor());
}

} // namespace qorvcommon
