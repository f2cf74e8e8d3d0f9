#include "qorvcommon/osc/AliasWildcardIndex.h"

#include <array>
#include <cstring>
#include <utility>

#include "qorvcommon/osc/AliasBudget.h"
#include "qorvcommon/osc/AliasNameIndex.h"

using namespace corvid;

namespace qorvcommon
{

namespace
{
/** The characters that the wildcard syntax, or the expression it becomes, reads as more than themselves anywhere in
 *  a name ('~', '<' and '`' only at its start). */
bool IsWildcardSyntax(char c)
{
   static const auto special = []
   {
      std::array<bool, 256> table{};
      for (const char* p = "*?,\\()[]{}^$|"; *p; p++) table[static_cast<uint8>(*p)] = true;
      return table;
   }();
   return special[static_cast<uint8>(c)];
}

bool StartsAsWildcard(const char* s)
{
   return (s[0] == '~') || (s[0] == '<') || (s[0] == '`');
}

/** strcmp's order of the folded names, then the table's order. */
int CompareEntry(const char* folded, uint64 order, const char* otherFolded, uint64 otherOrder)
{
   const int c = strcmp(folded, otherFolded);
   if (c != 0) return c;
   return (order < otherOrder) ? -1 : ((order > otherOrder) ? 1 : 0);
}
} // namespace

bool IsPlainAliasName(const String& name)
{
   const char* s = name.Cstr();
   if (StartsAsWildcard(s)) return false;
   for (const char* p = s; *p; p++)
      if (IsWildcardSyntax(*p)) return false;
   return true;
}

bool GetAliasPatternPrefixes(const String& pattern, Queue<String>& prefixes)
{
   prefixes.Clear();
   const char* s = pattern.Cstr();
   if (StartsAsWildcard(s)) return false;
   for (const char* piece = s;;)
   {
      const char* stop = piece;
      while ((*stop) && (!IsWildcardSyntax(*stop))) stop++;
      const char* end = stop;
      if (*stop == '{')
      {
         // The character before it may be repeated, or left out: an ASCII byte, or the run of bytes of a character.
         if ((end > piece) && (static_cast<uint8>(end[-1]) < 0x80))
            end--;
         else
            while ((end > piece) && (static_cast<uint8>(end[-1]) >= 0x80)) end--;
      }
      if (end == piece)
      {
         prefixes.Clear();
         return false;
      }
      if (prefixes.AddTail(FoldedAliasName(String(piece, static_cast<uint32>(end - piece)))).IsError())
      {
         prefixes.Clear();
         return false;
      }
      const char* cut = stop;
      while ((*cut) && (*cut != ',') && (*cut != '|')) cut++;
      if (*cut == '\0') return true;
      piece = cut + 1;
   }
}

uint64 AliasWildcardIndex::GetSearchDepth() const
{
   return AliasLog2Ceiling(_blocks.GetNumItems() + 1) + AliasLog2Ceiling(MAX_BLOCK_ENTRIES + 1);
}

uint64 AliasWildcardIndex::UpkeepSteps(const String& folded) const
{
   // A binary search over the blocks and in one (each comparison reading up to the name), the alias's order entered
   // or dropped, and the block's entries after the place moved: paid by the change.
   uint64 comparisons = 2;
   for (uint64 n = _blocks.GetNumItems() * static_cast<uint64>(MAX_BLOCK_ENTRIES); n > 1; n /= 2) comparisons++;
   return comparisons * AliasReadCost(folded) + AliasEntrySteps(_orders.GetNumItems()) + MAX_BLOCK_ENTRIES;
}

void AliasWildcardIndex::LowerBound(const char* folded, uint64 order, uint32& retBlock, uint32& retEntry) const
{
   // The first block whose last entry does not sort before the key, then the first such entry in it.
   uint32 lo = 0, hi = _blocks.GetNumItems();
   while (lo < hi)
   {
      const uint32 mid = lo + (hi - lo) / 2;
      const Entry& last = _blocks[mid].entries.Tail();
      if (CompareEntry(last.folded.Cstr(), last.order, folded, order) < 0)
         lo = mid + 1;
      else
         hi = mid;
   }
   if (lo == _blocks.GetNumItems())
   {
      // Past every entry: the end of the last block.
      retBlock = (lo > 0) ? lo - 1 : 0;
      retEntry = (lo > 0) ? _blocks[lo - 1].entries.GetNumItems() : 0;
      return;
   }
   const Queue<Entry>& entries = _blocks[lo].entries;
   uint32 a = 0, b = entries.GetNumItems();
   while (a < b)
   {
      const uint32 mid = a + (b - a) / 2;
      if (CompareEntry(entries[mid].folded.Cstr(), entries[mid].order, folded, order) < 0)
         a = mid + 1;
      else
         b = mid;
   }
   retBlock = lo;
   retEntry = a;
}

status_t AliasWildcardIndex::Add(int32 id, const String& folded)
{
   const uint64 order = _nextOrder++;
   _steps += UpkeepSteps(folded);
   if (_orders.Put(id, order).IsError()) return B_OUT_OF_MEMORY;
   if (_blocks.IsEmpty())
   {
      Block first;
      if (first.entries.AddTail(Entry{folded, order, id}).IsError()) return B_OUT_OF_MEMORY;
      return _blocks.AddTail(std::move(first));
   }
   uint32 b = 0, e = 0;
   LowerBound(folded.Cstr(), order, b, e);
   Queue<Entry>& entries = _blocks[b].entries;
   if (entries.InsertItemAt(e, Entry{folded, order, id}).IsError()) return B_OUT_OF_MEMORY;
   if (entries.GetNumItems() <= MAX_BLOCK_ENTRIES) return B_NO_ERROR;

   // A full block gives its upper half to a new one after it.
   Block upper;
   const uint32 half = entries.GetNumItems() / 2;
   for (uint32 i = half; i < entries.GetNumItems(); i++)
      if (upper.entries.AddTail(std::move(entries[i])).IsError()) return B_OUT_OF_MEMORY;
   entries.TruncateToLength(half);
   return _blocks.InsertItemAt(b + 1, std::move(upper));
}

void AliasWildcardIndex::Remove(int32 id, const String& folded)
{
   uint64 order = 0;
   if (_orders.Remove(id, order).IsError()) return;
   _steps += UpkeepSteps(folded);
   uint32 b = 0, e = 0;
   LowerBound(folded.Cstr(), order, b, e);
   if (b >= _blocks.GetNumItems()) return;
   Queue<Entry>& entries = _blocks[b].entries;
   if ((e >= entries.GetNumItems()) || (entries[e].id != id)) return;
   (void)entries.RemoveItemAt(e);
   if (entries.IsEmpty()) (void)_blocks.RemoveItemAt(b);
}

void AliasWildcardIndex::Clear()
{
   _blocks.Clear();
   _orders.Clear();
}

status_t AliasWildcardIndex::Collect(const String& prefix, uint32 most, Queue<AliasCandidate>& into,
                                     bool& retMore) const
{
   retMore = false;
   if (_blocks.IsEmpty()) return B_NO_ERROR;
   uint32 b = 0, e = 0;
   LowerBound(prefix.Cstr(), 0, b, e);
   const uint32 length = prefix.Length();
   for (uint32 taken = 0; b < _blocks.GetNumItems(); b++, e = 0)
   {
      const Queue<Entry>& entries = _blocks[b].entries;
      for (; e < entries.GetNumItems(); e++)
      {
         const Entry& entry = entries[e];
         if (strncmp(entry.folded.Cstr(), prefix.Cstr(), length) != 0) return B_NO_ERROR;
         if (taken++ == most)
         {
            retMore = true;
            return B_NO_ERROR;
         }
         if (into.AddTail(AliasCandidate{entry.order, entry.id}).IsError()) return B_OUT_OF_MEMORY;
      }
   }
   return B_NO_ERROR;
}

} // namespace qorvcommon
