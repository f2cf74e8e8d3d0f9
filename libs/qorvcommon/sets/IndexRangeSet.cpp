/*
 * Measures, queries, orders and stores index range sets straight from their range lists, without
 * unpacking single values. Nothing here sorts a list, so positions, truncation and the hash follow
 * the order in which the ranges stand. Each range's packed word feeds the hash, the checksum and
 * the archive form, and the flattened form writes the same two halves as bytes. Both readers fill
 * a separate list and swap it in only after every range has passed.
 */
#include "qorvcommon/sets/IndexRangeSet.h"

#include "corvid/support/ByteOrder.h"

using namespace corvid;

namespace qorvcommon
{

void IndexRangeSet::AddHashParts(HashParts& parts) const
{
   parts.Count(_ranges.GetNumItems());
   for (uint32 i = 0; i < _ranges.GetNumItems(); i++) parts.Number(_ranges[i].GetWord(), i + 1);
}

// Without a position factor, the same ranges in another order give the same sum, unlike the hash.
uint32 IndexRangeSet::CalculateChecksum() const
{
   uint32 sum = 0;
   for (const IndexRange& r : _ranges) sum += r.GetWord();
   return sum;
}

uint64 IndexRangeSet::CountValues() const
{
   uint64 n = 0;
   for (const IndexRange& r : _ranges) n += r.GetNumValues();
   return n;
}

uint32 IndexRangeSet::GetNumValues() const
{
   const uint64 n = CountValues();
   return (n > 0xFFFFFFFF) ? 0xFFFFFFFF : static_cast<uint32>(n);
}

// A descending range lowers the sum: [0, 9] with [5, 3] gives 10 - 1 = 9, where GetNumValues()
// gives 10.
uint32 IndexRangeSet::GetSize() const
{
   uint32 n = 0;
   for (const IndexRange& r : _ranges) n += static_cast<uint32>(r.GetSignedSize());
   return n;
}

IndexRangeSet IndexRangeSet::Truncate(uint32 maxValues) const
{
   IndexRangeSet copy(*this);
   uint64 total = copy.CountValues();
   while ((total > maxValues) && (copy._ranges.HasItems()))
   {
      IndexRange& r = copy._ranges.Tail();
      const uint64 len = r.GetNumValues();
      const uint64 excess = total - maxValues;
      if (len > excess)
      {
         // For [0, 9] and [20, 29] cut to 15 values, the excess is 5 and the last range ends at 20
         // + 5 - 1 = 24.
         r.last = static_cast<int16>(r.first + static_cast<int32>(len - excess) - 1);
         break;
      }
      (void)copy._ranges.RemoveTail();
      total -= len;
   }
   return copy;
}

// The range must fit inside one stored range: [0, 4] and [5, 9] left unjoined do not contain [3,
// 6]. Intersect() therefore takes a false only as a reason to compare value by value.
bool IndexRangeSet::Contains(const IndexRange& r) const
{
   if (_ranges.IsEmpty()) return false;
   if (r == _nullRange) return true;
   for (const IndexRange& q : _ranges)
      if ((q != _nullRange) && (q.first <= r.first) && (r.last <= q.last)) return true;
   return false;
}

// An empty other set gives true, so Intersect() deals with empty sets before it relies on this
// answer.
bool IndexRangeSet::Contains(const IndexRangeSet& other) const
{
   for (const IndexRange& r : other._ranges)
      if (!Contains(r)) return false;
   return true;
}

bool IndexRangeSet::Intersects(const IndexRangeSet& other) const
{
   uint32 i = 0, j = 0;
   while ((i < _ranges.GetNumItems()) && (j < other._ranges.GetNumItems()))
   {
      const IndexRange& a = _ranges[i];
      const IndexRange& b = other._ranges[j];
      if ((a.first <= b.last) && (b.first <= a.last) && (a != _nullRange) && (b != _nullRange)) return true;
      // The range that ends first cannot meet any later range of the other set, so it is the one
      // to step past. This holds only while both lists ascend.
      if (a.last < b.last)
         i++;
      else
         j++;
   }
   return false;
}

int32 IndexRangeSet::GetPositionOfValue(int16 value) const
{
   int64 before = 0;
   for (const IndexRange& r : _ranges)
   {
      if (r.Holds(value))
      {
         // In [0, 4] and [10, 14], the value 12 is at 5 + 2 = 7. If ranges overlap, the first one
         // holding the value decides.
         const int64 pos = before + (static_cast<int32>(value) - r.first);
         return ((pos < 0) || (pos > 0x7FFFFFFF)) ? -1 : static_cast<int32>(pos);
      }
      before += r.GetSignedSize();
   }
   return -1;
}

bool IndexRangeSet::CompareAux(const IndexRangeSet& other, bool lessThan) const
{
   auto smallestFirst = [](const IndexRangeSet& s)
   {
      // Every range is looked at because RangeCompareFunctor sorts 32765 ahead of 0, so the first
      // range need not have the smallest first value.
      int16 m = 32767;
      for (const IndexRange& r : s._ranges)
         if (r.first < m) m = r.first;
      return m;
   };
   const int16 a = smallestFirst(*this), b = smallestFirst(other);
   if (a < b) return lessThan;
   if (a > b) return !lessThan;
   return false;
}

status_t IndexRangeSet::SaveToArchive(const String& fieldName, Message& msg) const
{
   // The bool leaves a field under the name even for the wildcard; the reader finds no int32 there
   // and ends with no ranges.
   if (_ranges.IsEmpty()) return msg.AddBool(fieldName, true);
   for (const IndexRange& r : _ranges)
   {
      const status_t ret = msg.AddInt32(fieldName, static_cast<int32>(r.GetWord()));
      if (ret.IsError()) return ret;
   }
   return B_NO_ERROR;
}

status_t IndexRangeSet::SetFromArchive(const String& fieldName, const Message& msg)
{
   // Read into a scratch list first, so that a refused word leaves the set as it was.
   Queue<IndexRange> ranges;
   const uint32 n = msg.GetNumValuesInName(fieldName, B_INT32_TYPE);
   if (ranges.EnsureSize(n).IsError()) return B_OUT_OF_MEMORY;
   int32 word;
   for (uint32 i = 0; msg.FindInt32(fieldName, i, word).IsOK(); i++)
   {
      const IndexRange r = IndexRange::FromWord(static_cast<uint32>(word));
      if (r.IsDescending()) return B_BAD_DATA;
      if (ranges.AddTail(r).IsError()) return B_OUT_OF_MEMORY;
   }
   _ranges.SwapContents(ranges);
   return B_NO_ERROR;
}

void IndexRangeSet::Flatten(uint8* buffer) const
{
   for (const IndexRange& r : _ranges)
   {
      StoreLittleEndian<int16>(buffer, r.first);
      StoreLittleEndian<int16>(buffer + 2, r.last);
      buffer += 4;
   }
}

status_t IndexRangeSet::Unflatten(const uint8* buffer, uint32 numBytes)
{
   if ((numBytes % 4) != 0) return B_BAD_DATA;
   const uint32 n = numBytes / 4;
   Queue<IndexRange> ranges;
   // The items must exist already, since the loop assigns them by index.
   if (ranges.EnsureSize(n, true).IsError()) return B_OUT_OF_MEMORY;
   for (uint32 i = 0; i < n; i++)
   {
      const IndexRange r(LoadLittleEndian<int16>(buffer + 4 * i), LoadLittleEndian<int16>(buffer + 4 * i + 2));
      if (r.IsDescending()) return B_BAD_DATA;
      ranges[i] = r;
   }
   _ranges.SwapContents(ranges);
   return B_NO_ERROR;
}

int IndexRangeSetsCompareFunctor::Compare(const IndexRangeSet& a, const IndexRangeSet& b, void*) const
{
   const uint32 na = a.GetNumRanges(), nb = b.GetNumRanges();
   if (na != nb) return (na < nb) ? -1 : 1;
   for (uint32 i = 0; i < na; i++)
   {
      const IndexRange& ra = a.GetRanges()[i];
      const IndexRange& rb = b.GetRanges()[i];
      // First values compare as plain numbers here, so 32765 comes after 5, unlike in
      // RangeCompareFunctor.
      if (ra.first != rb.first) return (ra.first < rb.first) ? -1 : 1;
      if (ra.last != rb.last) return (ra.last < rb.last) ? -1 : 1;
   }
   return 0;
}

} // namespace qorvcommon
