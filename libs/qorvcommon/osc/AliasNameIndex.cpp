#include "qorvcommon/osc/AliasNameIndex.h"

#include <algorithm>
#include <cstring>

using namespace corvid;

namespace qorvcommon
{

namespace
{
// Texts are hashed as polynomials modulo the prime 2^61 - 1, a byte at a time, so that the hash of every piece that
// follows a '$' grows by one step a byte. Two texts of one hash are told apart by their bytes (an exact look-up that
// is paid for), so a collision costs work, never an answer.
constexpr uint64 HASH_MODULUS = (1ull << 61) - 1;
constexpr uint64 HASH_BASE = 0x1F3D5B79A2C4E687ull % HASH_MODULUS;

uint64 NextTextHash(uint64 h, uint8 byte)
{
   const __uint128_t product = static_cast<__uint128_t>(h) * HASH_BASE;
   uint64 r = static_cast<uint64>(product & HASH_MODULUS) + static_cast<uint64>(product >> 61) + byte + 1;
   while (r >= HASH_MODULUS) r -= HASH_MODULUS;
   return r;
}

/** Counts the key once more (add) or once less; a count that reaches 0 leaves the table. */
template <typename Key>
status_t CountKey(Hashtable<Key, uint32>& table, const Key& key, bool add)
{
   if (add)
   {
      uint32* count = table.GetOrPut(key, 0);
      if (count == nullptr) return B_OUT_OF_MEMORY;
      (*count)++;
      return B_NO_ERROR;
   }
   uint32* count = table.Get(key);
   if ((count != nullptr) && (--(*count) == 0)) (void)table.Remove(key);
   return B_NO_ERROR;
}
} // namespace

String FoldedAliasName(const String& name)
{
   String ret;
   const char* s = name.Cstr();
   if (ret.EnsureBufferSize(static_cast<uint32>(strlen(s)) + 1).IsError()) return ret;
   for (const char* p = s; *p; p++) ret += ((*p >= 'A') && (*p <= 'Z')) ? static_cast<char>(*p - 'A' + 'a') : *p;
   return ret;
}

status_t AliasNameIndex::LengthSet::Add(uint32 length)
{
   uint32* count = counts.GetOrPut(length, 0);
   if (count == nullptr) return B_OUT_OF_MEMORY;
   if ((*count)++ > 0) return B_NO_ERROR;
   const uint32 at = CountUpTo(length);
   return sorted.InsertItemAt(at, length);
}

void AliasNameIndex::LengthSet::Remove(uint32 length)
{
   uint32* count = counts.Get(length);
   if ((count == nullptr) || (--(*count) > 0)) return;
   (void)counts.Remove(length);
   const uint32 at = CountUpTo(length);
   if ((at > 0) && (sorted[at - 1] == length)) (void)sorted.RemoveItemAt(at - 1);
}

uint32 AliasNameIndex::LengthSet::CountUpTo(uint32 n) const
{
   uint32 lo = 0, hi = sorted.GetNumItems();
   while (lo < hi)
   {
      const uint32 mid = lo + (hi - lo) / 2;
      if (sorted[mid] <= n)
         lo = mid + 1;
      else
         hi = mid;
   }
   return lo;
}

status_t AliasNameIndex::Add(int32 id, const String& name)
{
   // The name folded and entered, the alias's id, the exact name, its hash and its length: paid by the change.
   _steps += 5 * AliasEntryCost(name, _folded.GetNumItems());
   Hashtable<int32, Void>* ids = _folded.GetOrPut(FoldedAliasName(name));
   if ((ids == nullptr) || (ids->Put(id, Void()).IsError())) return B_OUT_OF_MEMORY;
   return CountName(name, true);
}

void AliasNameIndex::Remove(int32 id, const String& name)
{
   _steps += 5 * AliasEntryCost(name, _folded.GetNumItems());
   (void)CountName(name, false);
   const String key = FoldedAliasName(name);
   // The ids of one folded name are a table too: however many aliases share a name, a removal costs one look-up.
   Hashtable<int32, Void>* ids = _folded.Get(key);
   if (ids == nullptr) return;
   (void)ids->Remove(id);
   if (ids->IsEmpty()) (void)_folded.Remove(key);
}

status_t AliasNameIndex::CountName(const String& name, bool add)
{
   if (CountKey(_exact, name, add).IsError()) return B_OUT_OF_MEMORY;
   // A text is read up to its first NUL: a name holding one is never found there.
   const char* s = name.Cstr();
   const uint32 length = name.Length();
   if (strlen(s) != length) return B_NO_ERROR;
   uint64 h = 0;
   bool holdsDollar = false;
   for (uint32 i = 0; i < length; i++)
   {
      if (s[i] == '$')
      {
         _steps += AliasEntrySteps(_pieceHashes.GetNumItems());
         if (CountKey(_pieceHashes, h, add).IsError()) return B_OUT_OF_MEMORY;
         holdsDollar = true;
      }
      h = NextTextHash(h, static_cast<uint8>(s[i]));
   }
   if (CountKey(_nameHashes, h, add).IsError()) return B_OUT_OF_MEMORY;
   LengthSet& lengths = holdsDollar ? _dollarLengths : _plainLengths;
   if (add) return lengths.Add(length);
   lengths.Remove(length);
   return B_NO_ERROR;
}

void AliasNameIndex::Clear()
{
   _folded.Clear();
   _exact.Clear();
   _nameHashes.Clear();
   _pieceHashes.Clear();
   for (LengthSet* lengths : {&_plainLengths, &_dollarLengths})
   {
      lengths->counts.Clear();
      lengths->sorted.Clear();
   }
}

status_t AliasNameIndex::FindAt(const char* text, uint32 from, uint32& done, uint32 end, uint64& h,
                                const LengthSet* optLengths, AliasReferences& found, AliasResolutionBudget& budget,
                                AliasWorkMeter& meter, const String& what) const
{
   // The bytes are read and hashed once, and each length of the set in (done, end] looked up once (the first call of
   // a place looks up length 0 too): paid for before it is done.
   const uint32 first = ((optLengths == nullptr) || (done == 0)) ? 0 : optLengths->CountUpTo(done);
   const uint32 last = optLengths ? optLengths->CountUpTo(end) : 0;
   const uint64 entry = AliasEntrySteps(_nameHashes.GetNumItems());
   if (!meter.Pay(2 * ALIAS_STEPS_PER_BYTE * (end - done) + (last - first) * entry, budget, what))
      return B_ALIAS_RESOLUTION_LIMIT;
   for (uint32 k = first; k < last; k++)
   {
      const uint32 n = optLengths->sorted[k];
      for (; done < n; done++) h = NextTextHash(h, static_cast<uint8>(text[from + done]));
      if (!_nameHashes.ContainsKey(h)) continue;
      // A name of this hash: the bytes decide (copied out and looked up, and entered among the names found), paid
      // for before the copy is made.
      if (!meter.Pay(2 * (AliasBytesCost(n) + AliasEntrySteps(_exact.GetNumItems())), budget, what))
         return B_ALIAS_RESOLUTION_LIMIT;
      String key;
      if (key.SetCstr(text + from, n).IsError()) return B_OUT_OF_MEMORY;
      if (!_exact.ContainsKey(key)) continue;
      const uint32 number = found.names.GetNumItems();
      const uint32* numbered = found.numbers.GetOrPut(key, number);
      if (numbered == nullptr) return B_OUT_OF_MEMORY;
      if ((*numbered == number) && (found.names.AddTail(key).IsError())) return B_OUT_OF_MEMORY;
      if (found.places.AddTail(AliasReferences::Place{from - 1, *numbered}).IsError()) return B_OUT_OF_MEMORY;
   }
   for (; done < end; done++) h = NextTextHash(h, static_cast<uint8>(text[from + done]));
   return B_NO_ERROR;
}

status_t AliasNameIndex::FindReferences(const char* text, uint32 length, AliasReferences& found,
                                        AliasResolutionBudget& budget, AliasWorkMeter& meter, const String& what) const
{
   const uint32 longestPlain = _plainLengths.sorted.HasItems() ? _plainLengths.sorted.Tail() : 0;
   const uint32 longestDollar = _dollarLengths.sorted.HasItems() ? _dollarLengths.sorted.Tail() : 0;
   for (const char* at = static_cast<const char*>(memchr(text, '$', length)); at != nullptr;)
   {
      // The name of a '$' starts after it; a name holding no '$' ends before the next one.
      const uint32 from = static_cast<uint32>(at - text) + 1;
      const char* const next = static_cast<const char*>(memchr(at + 1, '$', length - from));
      const uint32 room = static_cast<uint32>((next ? next : text + length) - (at + 1));
      uint32 done = 0;
      uint64 h = 0;
      if (_plainLengths.sorted.HasItems())
      {
         const status_t ret =
             FindAt(text, from, done, std::min(room, longestPlain), h, &_plainLengths, found, budget, meter, what);
         if (ret.IsError()) return ret;
      }
      // A name holding a '$' is followed past each '$' of the text only while the text so far is the name's piece
      // before one of its own '$'.
      const uint32 limit = std::min(length - from, longestDollar);
      for (uint32 piece = room; (next != nullptr) && (piece < limit);)
      {
         if (piece > done)
         {
            const status_t ret = FindAt(text, from, done, piece, h, nullptr, found, budget, meter, what);
            if (ret.IsError()) return ret;
         }
         if (!meter.Pay(AliasEntrySteps(_pieceHashes.GetNumItems()), budget, what)) return B_ALIAS_RESOLUTION_LIMIT;
         if (!_pieceHashes.ContainsKey(h)) break;
         const char* const following =
             static_cast<const char*>(memchr(text + from + piece + 1, '$', limit - piece - 1));
         const uint32 end = following ? static_cast<uint32>(following - (text + from)) : limit;
         const status_t ret = FindAt(text, from, done, end, h, &_dollarLengths, found, budget, meter, what);
         if (ret.IsError()) return ret;
         piece = end;
         if (following == nullptr) break;
      }
      at = next;
   }
   return B_NO_ERROR;
}

} // namespace qorvcommon
