/*
 * Keeps an indexed block set together with a page and two lists of counts, one entry per slot.
 * SetFromString() strips the suffixes off the words, collects page and counts, and hands the bare
 * text to SetFromStringAux(), which stores the block with its category slots first and fills
 * wildcards. ToString() goes the other way, building suffixes in stored order and having the block
 * rearrange them for display. The mappings go by stored slot position, so they must stay in step
 * with the block's slot order.
 */
#include "qorvcommon/sets/IndexedBlockAddressSetAndMappingInfo.h"

#include "corvid/support/ByteOrder.h"
#include "corvid/util/StringTokenizer.h"
#include "corvid/util/SysLog.h"
#include "qorvcommon/controlpoints/AddressInfoCatalogue.h"
#include <cstring>

using namespace corvid;

namespace qorvcommon
{

/** The status of a wildcard that the geometry could not fill. */
static constexpr status_t B_WILDCARD_EXPANSION_FAILED("Wildcard Expansion failed");

IndexedBlockAddressSetAndMappingInfo::IndexedBlockAddressSetAndMappingInfo(const ControlPointAddress& address,
                                                                           const ControlPointAddress& aMapping,
                                                                           const ControlPointAddress& bMapping,
                                                                           int8 page)
    : _page(page), _aMapping(aMapping), _bMapping(bMapping)
{
   (void)_block.SetFromControlPointAddress(address, false);
   // Padding with 0 leaves the address the same, as tokens past the slots count as zero: two slots
   // and a token count of 4 give two more slots.
   const uint32 numTokens = GetAddressInfo(address).GetNumTokens();
   while (_block.GetNumSlots() < numTokens)
      if (_block.GetSlots().AddTail(IndexRangeSet(0, 0)).IsError()) break; // keep what we have
}

void IndexedBlockAddressSetAndMappingInfo::Reset()
{
   _block.GetSlots().Clear();
   _page = -1;
   _aMapping = ControlPointAddress();
   _bMapping = ControlPointAddress();
}

/** The atoi() number starting at the first digit or '-' at or after `from`; 0 when there is none. */
static int32 NumberFrom(const char* from)
{
   if (from == nullptr) return 0;
   const char* p = strpbrk(from, "-0123456789");
   return (p) ? IndexRange::ReadLeadingNumber(p) : 0;
}

status_t IndexedBlockAddressSetAndMappingInfo::SetFromString(const String& text, const IWildcardLookup* lookup,
                                                             bool reduce)
{
   // The counts below are added to what the mappings hold, so they must start from zero. A failed
   // read has therefore already dropped the old content.
   Reset();
   const int32 firstPlus = text.IndexOf('+');
   if (firstPlus <= 0)
   {
      const status_t ret = SetFromStringAux(text, lookup);
      if (ret.IsError()) return ret;
   }
   else
   {
      String rebuilt;
      uint32 i = 0;
      StringTokenizer tok(text.Cstr(), nullptr, " ");
      const char* t;
      while ((t = tok.GetNextToken()) != nullptr)
      {
         String token(t);
         // The word is parsed here, suffix included, just to learn whether it is a category, which
         // shows as a negative first value. SetFromStringAux() reads the stripped text again and
         // reports its errors.
         IndexRangeSet scratch;
         (void)scratch.FromString(token, true);
         bool isCategory = false;
         for (uint32 j = 0; j < scratch.GetNumRanges(); j++)
            if (scratch.GetRanges()[j].first < 0) isCategory = true;
         if (!isCategory)
         {
            const char* plus = strchr(t, '+');
            const char* p = strchr(t, 'p');
            if ((plus) && (p))
            {
               // For "7+pg2a*4", p points at "pg2a*4", so the page number is 2, and the star after
               // the plus gives a count of 4. A star before the plus takes the count from the
               // start of the word; no star means 1.
               const int32 pageNum = NumberFrom(p);
               const char* star = strchr(t, '*');
               const int32 count = (star == nullptr) ? 1 : NumberFrom((star > plus) ? star : t);
               if ((pageNum > 0) && (count != 0))
               {
                  // Kept less one and capped to fit an int8: 2 becomes 1, and 128 or more becomes
                  // 127. If several words name a page, the last one wins.
                  _page = static_cast<int8>((pageNum <= 128) ? (pageNum - 1) : 127);
                  if (i < ControlPointAddress::NUM_TOKENS)
                  {
                     ControlPointAddress& m = (strchr(p, 'b') != nullptr) ? _bMapping : _aMapping;
                     m.SetToken(i, static_cast<int16>(m.GetToken(i) + count));
                  }
               }
            }
            if (plus) token = token.Substring(0, static_cast<uint32>(plus - t));
            // Index words count whether mapped or not, so a count stays with its own word.
            i++;
         }
         if (rebuilt.HasChars()) rebuilt += ' ';
         rebuilt += token;
      }
      const status_t ret = SetFromStringAux(rebuilt, lookup);
      if (ret.IsError()) return ret;

      if (_page >= 0)
      {
         // The suffixes counted index tokens only: move them to their slots behind the category slots.
         const uint32 n = _block.GetFirstAddress().GetNumCategoryTokens();
         // Runs from the top down because the shift is in place: entry to - n must be read before
         // it is overwritten. With n = 2, the count at 0 moves to slot 2, and slots 0 and 1 become
         // 0.
         for (uint32 k = ControlPointAddress::NUM_TOKENS; k > 0; k--)
         {
            const uint32 to = k - 1;
            _aMapping.SetToken(to, (to >= n) ? _aMapping.GetToken(to - n) : 0);
            _bMapping.SetToken(to, (to >= n) ? _bMapping.GetToken(to - n) : 0);
         }
      }
   }
   if (reduce) _block.ReduceToFirstAddress();
   return B_NO_ERROR;
}

status_t IndexedBlockAddressSetAndMappingInfo::SetFromStringAux(const String& text, const IWildcardLookup* lookup)
{
   const status_t ret = _block.FromString(text, true);
   if (ret.IsError()) return ret;
   // Moves the category slots to the front, which the shift in SetFromString() relies on.
   _block = _block.FromUserFriendly();
   if ((lookup) && (_block.HasWildcards()))
   {
      // An expansion can consist of several blocks; the first one found is taken, and null means
      // there was none.
      ConstRef<IndexedBlockAddressSet> expanded = _block.ExpandWildcardsAsIndexedBlockAddressSet(*lookup);
      if (expanded() == nullptr)
      {
         LogTime(LOG_LEVEL_ERRORS,
                 "IndexedBlockAddressSetAndMappingInfo::SetFromString():  Unable to expand wildcards in string [%s]\n",
                 _block.ToString(true, true).Cstr());
         return B_WILDCARD_EXPANSION_FAILED;
      }
      _block = *expanded();
   }
   return B_NO_ERROR;
}

String IndexedBlockAddressSetAndMappingInfo::ToString() const
{
   const IndexedBlockAddressSet friendly = _block.ToUserFriendly();
   bool anyMapping = false;
   for (uint32 i = 0; i < ControlPointAddress::NUM_TOKENS; i++)
      if ((_aMapping.GetToken(i) != 0) || (_bMapping.GetToken(i) != 0)) anyMapping = true;
   if ((_page < 0) || (!anyMapping)) return friendly.ToString(true, true);

   Queue<String> suffixes;
   const uint32 n = (_block.GetNumSlots() < ControlPointAddress::NUM_TOKENS) ? _block.GetNumSlots()
                                                                             : ControlPointAddress::NUM_TOKENS;
   if (suffixes.EnsureSize(n, true).IsError()) return friendly.ToString(true, true);
   for (int side = 0; side < 2; side++)
   {
      const ControlPointAddress& m = (side == 0) ? _aMapping : _bMapping;
      for (uint32 k = 0; k < n; k++)
      {
         const int16 entry = m.GetToken(k);
         // Zero and negative counts get no suffix, and a count of 1 is left unwritten because
         // reading defaults to 1. With _page 1, an entry of 4 on side a gives "+pg2a*4".
         if (entry <= 0) continue;
         suffixes[k] = String("+pg%1%2").Arg(static_cast<int32>(_page) + 1).Arg((side == 0) ? "a" : "b");
         if (entry > 1) suffixes[k] += String("*%1").Arg(static_cast<int32>(entry));
      }
   }
   // Uses the same ordering rule as ToUserFriendly(), so that ordered[i] belongs to texts[i].
   const Queue<String> ordered = _block.SuffixesToUserFriendly(suffixes);
   const Queue<String> texts = friendly.ToStringQueue(true, true);
   String ret;
   for (uint32 i = 0; i < texts.GetNumItems(); i++)
   {
      if (ret.HasChars()) ret += ' ';
      ret += texts[i];
      if (i < ordered.GetNumItems()) ret += ordered[i];
   }
   return ret;
}

void IndexedBlockAddressSetAndMappingInfo::Flatten(uint8* buffer) const
{
   // Layout: the block's length in 4 little-endian bytes, the block, one page byte, the A mapping,
   // the B mapping. Unflatten() depends on this order.
   const uint32 n = _block.FlattenedSize();
   StoreLittleEndian(buffer, n);
   _block.Flatten(buffer + 4);
   buffer[4 + n] = static_cast<uint8>(_page);
   _aMapping.Flatten(buffer + 5 + n);
   _bMapping.Flatten(buffer + 5 + n + ControlPointAddress::FlattenedSize());
}

status_t IndexedBlockAddressSetAndMappingInfo::Unflatten(const uint8* buffer, uint32 numBytes)
{
   if (numBytes < 4) return B_BAD_DATA;
   const uint32 n = LoadLittleEndian<uint32>(buffer);
   // Written as a subtraction because 4 + n could overflow for a large n; the test above keeps
   // numBytes - 4 from wrapping.
   if (numBytes - 4 < n) return B_BAD_DATA;
   const status_t ret = _block.Unflatten(buffer + 4, n);
   if (ret.IsError()) return ret;
   const uint32 r = numBytes - 4 - n;
   const uint8* p = buffer + 4 + n;
   const uint32 addrSize = ControlPointAddress::FlattenedSize();
   if (r == 0) return B_BAD_DATA;
   _page = static_cast<int8>(p[0]);
   if (r < 1 + addrSize) return B_BAD_DATA;
   (void)_aMapping.Unflatten(p + 1, addrSize);
   if (r < 1 + 2 * addrSize) return B_BAD_DATA;
   (void)_bMapping.Unflatten(p + 1 + addrSize, addrSize);
   return B_NO_ERROR;
}

uint32 IndexedBlockAddressSetAndMappingInfo::CalculateChecksum() const
{
   // B counts twice so that exchanging two different mapping checksums changes the sum. A page of
   // -1 is sign-extended and so subtracts 1.
   return _block.CalculateChecksum() + static_cast<uint32>(static_cast<int32>(_page)) + _aMapping.CalculateChecksum() +
          2 * _bMapping.CalculateChecksum();
}

bool IndexedBlockAddressSetAndMappingInfo::operator==(const IndexedBlockAddressSetAndMappingInfo& rhs) const
{
   return (_block == rhs._block) && (_page == rhs._page) && (_aMapping == rhs._aMapping) &&
          (_bMapping == rhs._bMapping);
}

} // namespace qorvcommon
