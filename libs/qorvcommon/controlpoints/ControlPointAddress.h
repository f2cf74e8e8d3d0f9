// The name of one control point of a processor system: eight signed 16-bit tokens. Category tokens (0x8000 to
// 0x80D2 as unsigned values) say what is controlled, index tokens (every other value, zero included) which instance.
#ifndef QORVCOMMON_CONTROLPOINTS_CONTROLPOINTADDRESS_H
#define QORVCOMMON_CONTROLPOINTS_CONTROLPOINTADDRESS_H

#include "corvid/support/ByteOrder.h"
#include "corvid/util/HashParts.h"
#include "corvid/util/Queue.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

class IAddressProtocolTranslator;

/** The largest category token; every token above it is an index token. */
inline constexpr corvid::int16 LAST_CATEGORY_TOKEN = static_cast<corvid::int16>(0x80D2);

/** The index token that the one-based text writes as "0". */
inline constexpr corvid::int16 ONE_BASED_ZERO_TOKEN = 32765;

class ControlPointAddress;
class IndexedBlockAddressSet;

/** The process-wide default translator: the core translator with the system's vocabulary, built on first use. */
const IAddressProtocolTranslator* GetDefaultAddressTranslator();

/** Reads like a pointer to the default translator; lets code name ControlPointAddress::_defaultTranslator directly
 *  without depending on the order in which static objects of different files are built. */
class DefaultAddressTranslatorHandle
{
public:
   constexpr DefaultAddressTranslatorHandle() noexcept = default;
   const IAddressProtocolTranslator* operator->() const { return GetDefaultAddressTranslator(); }
   operator const IAddressProtocolTranslator*() const { return GetDefaultAddressTranslator(); }
};

class ControlPointAddress
{
public:
   static constexpr corvid::uint32 NUM_TOKENS = 8;

   /** The all-zero address. */
   constexpr ControlPointAddress() noexcept : _tokens{} {}

   /** The given tokens, each cut to 16 bits (so that category tokens may be written as 0x8018); the rest zero. */
   constexpr explicit ControlPointAddress(corvid::int32 t0, corvid::int32 t1 = 0, corvid::int32 t2 = 0,
                                          corvid::int32 t3 = 0, corvid::int32 t4 = 0, corvid::int32 t5 = 0,
                                          corvid::int32 t6 = 0, corvid::int32 t7 = 0) noexcept
       : _tokens{static_cast<corvid::int16>(t0), static_cast<corvid::int16>(t1), static_cast<corvid::int16>(t2),
                 static_cast<corvid::int16>(t3), static_cast<corvid::int16>(t4), static_cast<corvid::int16>(t5),
                 static_cast<corvid::int16>(t6), static_cast<corvid::int16>(t7)}
   {
   }

   // ---- tokens ----

   static constexpr bool IsCategoryToken(corvid::int16 token) noexcept { return token <= LAST_CATEGORY_TOKEN; }
   static constexpr bool IsIndexToken(corvid::int16 token) noexcept { return token > LAST_CATEGORY_TOKEN; }

   /** The token at a position; 0 for a position past 7. */
   constexpr corvid::int16 GetToken(corvid::uint32 pos) const noexcept { return (pos < NUM_TOKENS) ? _tokens[pos] : 0; }
   /** Sets the token at a position; a position past 7 is ignored. */
   constexpr void SetToken(corvid::uint32 pos, corvid::int16 token) noexcept
   {
      if (pos < NUM_TOKENS) _tokens[pos] = token;
   }
   /** The eight tokens in position order. */
   constexpr const corvid::int16* GetTokens() const noexcept { return _tokens; }

   /** Position of the last non-zero token plus one; 0 for the all-zero address. */
   constexpr corvid::uint32 GetLength() const noexcept
   {
      for (corvid::uint32 i = NUM_TOKENS; i > 0; i--)
         if (_tokens[i - 1] != 0) return i;
      return 0;
   }

   // ---- text ----

   /** The text of the address made by the translator (the default one when null). */
   corvid::String ToString(bool userFriendly = false, const IAddressProtocolTranslator* t = nullptr) const;

   /** Parses the text with the translator (the default one when null); the address changes only on success. */
   corvid::status_t FromString(const corvid::String& text, bool userFriendly = false,
                               const IAddressProtocolTranslator* t = nullptr);

   /** Writes "CPA <this>: <text>" and a line break to the standard output. */
   void PrintToStream(bool userFriendly = false, const IAddressProtocolTranslator* t = nullptr) const;

   // ---- equality, order, hashing ----

   constexpr bool operator==(const ControlPointAddress& rhs) const noexcept
   {
      for (corvid::uint32 i = 0; i < NUM_TOKENS; i++)
         if (_tokens[i] != rhs._tokens[i]) return false;
      return true;
   }
   constexpr bool operator!=(const ControlPointAddress& rhs) const noexcept { return !(*this == rhs); }

   /** Plain order: positions 0 to 7 as signed values, the first difference decides. */
   constexpr bool operator<(const ControlPointAddress& rhs) const noexcept { return PlainCompare(rhs) < 0; }
   constexpr bool operator>(const ControlPointAddress& rhs) const noexcept { return PlainCompare(rhs) > 0; }
   constexpr bool operator<=(const ControlPointAddress& rhs) const noexcept { return PlainCompare(rhs) <= 0; }
   constexpr bool operator>=(const ControlPointAddress& rhs) const noexcept { return PlainCompare(rhs) >= 0; }

   /** The 32-bit hash of the sixteen token bytes as they lie in memory. */
   corvid::uint32 HashCode() const;
   void AddHashParts(corvid::HashParts& parts) const { parts.Bytes(_tokens, sizeof(_tokens)); }

   /** The sum of the sign-extended tokens, wrapping. */
   constexpr corvid::uint32 CalculateChecksum() const noexcept
   {
      corvid::uint32 sum = 0;
      for (corvid::int16 t : _tokens) sum += static_cast<corvid::uint32>(static_cast<corvid::int32>(t));
      return sum;
   }

   /** -1, 0 or +1: like the plain order, except that two addresses with the same run of leading category tokens
    *  (fewer than seven) compare by the second index token first and then by the first; later tokens are ignored. */
   int SmartCompare(const ControlPointAddress& rhs) const;

   /** The order of the text form: position by position, two words by byte order, a word before a number, two
    *  numbers by value. Negative, 0 or positive. */
   int UserFriendlyCompare(const ControlPointAddress& rhs) const;

   /** UserFriendlyCompare() of both addresses after MakeIndicesPrimary(). */
   int IndicesFirstUserFriendlyCompare(const ControlPointAddress& rhs) const;

   // ---- classification ----

   /** The index tokens of all eight positions (zeros included), then the category tokens, each in order. */
   ControlPointAddress MakeIndicesPrimary() const;

   /** True when both addresses start with the same run of category tokens (possibly none). */
   bool CategoryMatches(const ControlPointAddress& rhs) const;

   /** Length of the leading run of category tokens, 0 to 8. */
   corvid::uint32 GetNumCategoryTokens() const;

   /** True when one of the pattern blocks of at most numTokens slots holds this address: its first numEqual slots
    *  must be exactly this address's tokens, and each later slot a wildcard or a range holding the token. Defined
    *  with the indexed block sets, whose slots it reads. */
   bool MatchesRanges(const corvid::Queue<IndexedBlockAddressSet>& patterns, corvid::uint32 numTokens,
                      corvid::uint32 numEqual) const;

   /** The n-th index token (counted from 0, zeros included), or defaultValue when there are not that many. */
   corvid::int16 GetNthIndexValue(corvid::uint8 n, corvid::int16 defaultValue = -1) const;

   /** The position of the n-th index token, or -1. */
   corvid::int32 GetNthIndexSlot(corvid::uint8 n) const;

   // ---- display order ----

   /** Canonical order (categories, then indices) to the display order that interleaves them, over the first
    *  numTokens positions (the length when negative; at most 8). A leading prefix token stands without an index. */
   ControlPointAddress ToUserFriendly(corvid::int32 numTokens = -1) const;

   /** Display order back to canonical order over the first numTokens positions (the length when negative). */
   ControlPointAddress FromUserFriendly(corvid::int32 numTokens = -1) const;

   // ---- reshaping (tokens moved past position 7 are dropped) ----

   /** token at position 0, the former positions 0 to 6 after it. */
   ControlPointAddress WithPrefix(corvid::int16 token) const;
   /** The prefix's tokens up to its length, then this address's. Unchanged for an all-zero prefix. */
   ControlPointAddress WithPrefix(const ControlPointAddress& prefix) const;
   /** Without position 0 when it holds token; else unchanged. */
   ControlPointAddress WithoutPrefix(corvid::int16 token) const;
   /** Without the first position that holds token; else unchanged. */
   ControlPointAddress WithoutInfix(corvid::int16 token) const;
   /** token written behind the last non-zero token; unchanged when position 7 is in use. */
   ControlPointAddress WithSuffix(corvid::int16 token) const;
   /** The suffix's tokens written from this address's length on; unchanged when position 7 is in use. */
   ControlPointAddress WithSuffix(const ControlPointAddress& suffix) const;
   /** token inserted at pos, later tokens moved up; unchanged when pos is past 7. */
   ControlPointAddress WithInsertion(corvid::uint32 pos, corvid::int16 token) const;
   /** Every position where delta is non-zero holds delta's token times multiplier (cut to 16 bits). */
   ControlPointAddress GetDeltaOverlay(const ControlPointAddress& delta, corvid::uint32 multiplier) const;

   // ---- flat form: the eight tokens as little-endian 16-bit integers ----

   static constexpr bool IsFixedSize() noexcept { return true; }
   static constexpr corvid::uint32 FlattenedSize() noexcept { return NUM_TOKENS * sizeof(corvid::int16); }
   void Flatten(corvid::uint8* buffer) const noexcept
   {
      for (corvid::uint32 i = 0; i < NUM_TOKENS; i++) corvid::StoreLittleEndian(buffer + 2 * i, _tokens[i]);
   }
   /** B_BAD_DATA, with the address unchanged, when fewer than 16 bytes are given. */
   corvid::status_t Unflatten(const corvid::uint8* buffer, corvid::uint32 size) noexcept
   {
      if (size < FlattenedSize()) return corvid::B_BAD_DATA;
      for (corvid::uint32 i = 0; i < NUM_TOKENS; i++)
         _tokens[i] = corvid::LoadLittleEndian<corvid::int16>(buffer + 2 * i);
      return corvid::B_NO_ERROR;
   }

   // ---- static data ----

   /** The null translator, built on first use: every token prints and parses as a number. */
   static const IAddressProtocolTranslator* GetNullTranslator();

   /** The default translator (the core vocabulary); never null. */
   static constexpr DefaultAddressTranslatorHandle _defaultTranslator{};

private:
   /** A copy without the token at pos (< 8): later tokens move down, position 7 becomes zero. */
   ControlPointAddress WithoutPosition(corvid::uint32 pos) const;

   constexpr int PlainCompare(const ControlPointAddress& rhs) const noexcept
   {
      for (corvid::uint32 i = 0; i < NUM_TOKENS; i++)
         if (_tokens[i] != rhs._tokens[i]) return (_tokens[i] < rhs._tokens[i]) ? -1 : 1;
      return 0;
   }

   corvid::int16 _tokens[NUM_TOKENS];
};

static_assert(sizeof(ControlPointAddress) == 16, "an address is exactly eight 16-bit tokens");

/** The all-zero address. */
const ControlPointAddress& GetNullAddress();

} // namespace qorvcommon

#endif
