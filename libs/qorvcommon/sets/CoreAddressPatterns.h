// The table of valid subcue address patterns: for every wildcard template, the index category of each of its
// wildcard slots, in slot order.
#ifndef QORVCOMMON_SETS_COREADDRESSPATTERNS_H
#define QORVCOMMON_SETS_COREADDRESSPATTERNS_H

#include "corvid/support/Void.h"
#include "qorvcommon/sets/IndexedBlockAddressSet.h"

namespace qorvcommon
{

using SubcuePatternTable = corvid::Hashtable<IndexedBlockAddressSet, corvid::Queue<ControlPointAddress>>;

/** Template token replaced by the substitution token of the row ("Unknown"). */
inline constexpr corvid::int16 PATTERN_SUBSTITUTION_TOKEN = static_cast<corvid::int16>(0x8003);

/** Template token that makes its slot a wildcard (any index). */
inline constexpr corvid::int16 PATTERN_ANY_INDEX_TOKEN = static_cast<corvid::int16>(0xE5F6);

/** The process-wide table, keyed by wildcard templates and sorted by key text. Built once, on the first call
 *  (thread-safe); the debug flags and features that switch groups of rows are read only then. */
SubcuePatternTable& GetAllValidSubcuePatterns();

/** The index categories, in their fixed order (19, or 21 with "enable_core_prax"); filled once, on the first
 *  call. */
const corvid::Queue<ControlPointAddress>& GetAllIndexCategories();

/** Every index category that the pattern table names, once each, sorted by text. A fresh table on each call. */
corvid::Hashtable<ControlPointAddress, corvid::Void> GetAllValidChannelTypesFromSubcuePatterns();

/** The non-zero arguments, in order (a zero is skipped, not a terminator). */
corvid::Queue<short> MakeList(corvid::int16 t1, corvid::int16 t2 = 0, corvid::int16 t3 = 0, corvid::int16 t4 = 0,
                              corvid::int16 t5 = 0, corvid::int16 t6 = 0, corvid::int16 t7 = 0, corvid::int16 t8 = 0,
                              corvid::int16 t9 = 0, corvid::int16 t10 = 0, corvid::int16 t11 = 0, corvid::int16 t12 = 0,
                              corvid::int16 t13 = 0, corvid::int16 t14 = 0, corvid::int16 t15 = 0);

/** Adds (or replaces) one row of the table: the template with the substitution token put for its placeholders,
 *  and the given index categories (placeholders replaced likewise) whose first token is not zero. */
void AddSingleSet(const ControlPointAddress& tmpl, const ControlPointAddress& first, corvid::int16 substitution,
                  const ControlPointAddress* second, const ControlPointAddress* third);

/** Orders indexed block sets by their one-based text, byte by byte. */
class SortBlocksFunctor
{
public:
   int Compare(const IndexedBlockAddressSet& a, const IndexedBlockAddressSet& b, void* cookie) const;
};

/** Orders addresses by their one-based text, byte by byte. */
class AlphabeticSortFunctor
{
public:
   int Compare(const ControlPointAddress& a, const ControlPointAddress& b, void* cookie) const;
};

} // namespace qorvcommon

#endif
