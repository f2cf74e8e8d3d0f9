// One inclusive run of 16-bit slot values, the ordering of runs, and the two runs with special meanings.
#ifndef QORVCOMMON_SETS_INDEXRANGE_H
#define QORVCOMMON_SETS_INDEXRANGE_H

#include "corvid/util/Hashtable.h"
#include "corvid/util/Queue.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

/** The index that one-based text writes as "0". */
inline constexpr corvid::int16 INDEX_ZERO_VALUE = 32765;
/** The value that says a slot takes no value at all ("None"). */
inline constexpr corvid::int16 INDEX_NONE_VALUE = 32766;
/** The category token read from an empty or unreadable text item (the word "Unknown"). */
inline constexpr corvid::int16 INDEX_UNKNOWN_TOKEN = static_cast<corvid::int16>(0x8003);

/** The values first to last inclusive. Text parsing keeps first <= last; the readers of stored forms refuse a
 *  range whose last is below its first. */
class IndexRange
{
public:
   constexpr IndexRange() noexcept : first(0), last(0) {}
   constexpr IndexRange(corvid::int16 f, corvid::int16 l) noexcept : first(f), last(l) {}

   /** The 32-bit word of the range: first in the low half, last in the high half. */
   constexpr corvid::uint32 GetWord() const noexcept
   {
      return static_cast<corvid::uint16>(first) |
             (static_cast<corvid::uint32>(static_cast<corvid::uint16>(last)) << 16);
   }
   static constexpr IndexRange FromWord(corvid::uint32 word) noexcept
   {
      return IndexRange(static_cast<corvid::int16>(word & 0xFFFF), static_cast<corvid::int16>(word >> 16));
   }

   /** True when last is below first (such a range holds no value). */
   constexpr bool IsDescending() const noexcept { return last < first; }

   /** last - first + 1 as it comes: 1 to 65536, or 0 or less for a descending range. */
   constexpr corvid::int32 GetSignedSize() const noexcept
   {
      return static_cast<corvid::int32>(last) - static_cast<corvid::int32>(first) + 1;
   }
   /** The number of values held: 0 for a descending range. */
   constexpr corvid::uint32 GetNumValues() const noexcept
   {
      return IsDescending() ? 0 : static_cast<corvid::uint32>(GetSignedSize());
   }
   constexpr bool Holds(corvid::int16 v) const noexcept { return (first <= v) && (v <= last); }

   constexpr bool operator==(const IndexRange& rhs) const noexcept
   {
      return (first == rhs.first) && (last == rhs.last);
   }
   constexpr bool operator!=(const IndexRange& rhs) const noexcept { return !(*this == rhs); }

   /** Text of the range: one value, "a-b", or a run of category words joined by ",". */
   corvid::String ToString(bool userFriendly) const;
   /** Text of one value (a word, "0" for the one-based zero, or a number). */
   corvid::String ValueToString(corvid::int16 value, bool userFriendly) const;
   /** Sets first and last from text such as "4-9", "9-4", "Input" or "7". */
   void FromString(const corvid::String& text, bool userFriendly);
   /** The value of one text item: a word's token, a number, or 0x8003 for text that is neither. */
   corvid::int16 ValueFromString(const corvid::String& text, bool userFriendly) const;

   /** Widens the range by one value that lies inside or next to it; B_BAD_OBJECT (unchanged) otherwise. */
   corvid::status_t Merge(corvid::int16 value);
   /** Joins an overlapping or touching range; B_BAD_OBJECT (unchanged) otherwise. */
   corvid::status_t Merge(const IndexRange& other);

   /** Puts every value of the range into the table with the given pointer. */
   corvid::status_t UnpackValues(corvid::Hashtable<corvid::int16, void*>& values, void* p) const;
   /** Appends every value of the range, ascending. */
   corvid::status_t UnpackValues(corvid::Queue<corvid::int16>& values) const;

   /** The number at the start of the text as atoi() reads it (blanks, an optional sign, digits; 0 when there are
    *  none), wrapping past 32 bits instead of being undefined. */
   static corvid::int32 ReadLeadingNumber(const char* text);

   corvid::int16 first;
   corvid::int16 last;
};

/** The range of the one-based zero. */
inline constexpr IndexRange _indexZeroRange(INDEX_ZERO_VALUE, INDEX_ZERO_VALUE);
/** The range of the "None" set. */
inline constexpr IndexRange _nullRange(INDEX_NONE_VALUE, INDEX_NONE_VALUE);

/** Orders ranges by their first values: category tokens, then the zero, then indices ascending, then None. */
class RangeCompareFunctor
{
public:
   static corvid::int16 Key(corvid::int16 v) noexcept
   {
      if (v < 0) return v;
      if (v == INDEX_ZERO_VALUE) return 0;
      return static_cast<corvid::int16>(v + 1);
   }
   int Compare(const IndexRange& a, const IndexRange& b, void* /*cookie*/) const
   {
      const corvid::int16 ka = Key(a.first), kb = Key(b.first);
      return (ka < kb) ? -1 : ((kb < ka) ? 1 : 0);
   }
};

} // namespace qorvcommon

#endif
