// Building and describing indexed block sets in tests.
#ifndef QORVCOMMON_TESTS_SETS_INDEXEDBLOCKTESTSUPPORT_H
#define QORVCOMMON_TESTS_SETS_INDEXEDBLOCKTESTSUPPORT_H

#include <initializer_list>
#include <string>
#include <vector>

#include "IndexRangeSetTestSupport.h"
#include "qorvcommon/sets/IndexedBlockAddressSet.h"

namespace qorvcommon_test
{

/** The token of a vocabulary word, such as "Input". */
inline corvid::int16 Tok(const char* word)
{
   return qorvcommon::IndexRange().ValueFromString(word, true);
}

/** A block of the given slots, each the given ranges in order ({} is a wildcard). */
inline qorvcommon::IndexedBlockAddressSet MakeBlock(std::initializer_list<RangeList> slots)
{
   qorvcommon::IndexedBlockAddressSet b;
   for (const RangeList& s : slots) (void)b.GetSlots().AddTail(MakeSet(s));
   return b;
}

/** A block read from zero-based text, one word per slot. */
inline qorvcommon::IndexedBlockAddressSet BlockFromText(const char* text)
{
   qorvcommon::IndexedBlockAddressSet b;
   (void)b.FromString(text, false);
   return b;
}

/** "(a;b)" with each slot's ranges. */
inline std::string DescribeBlock(const qorvcommon::IndexedBlockAddressSet& b)
{
   std::string out = "(";
   for (corvid::uint32 i = 0; i < b.GetNumSlots(); i++) out += (i ? ";" : "") + Describe(b.GetSlots()[i]);
   return out + ")";
}

/** Every address the iterator yields (at most `limit`, so a runaway walk still ends). */
inline std::vector<qorvcommon::ControlPointAddress> Drain(qorvcommon::ControlPointAddressSetIterator& it,
                                                          size_t limit = 10000)
{
   std::vector<qorvcommon::ControlPointAddress> out;
   const qorvcommon::ControlPointAddress* a;
   while ((out.size() < limit) && ((a = it.GetNextAddress()) != nullptr)) out.push_back(*a);
   return out;
}

} // namespace qorvcommon_test

namespace qorvcommon
{
inline void PrintTo(const IndexedBlockAddressSet& b, std::ostream* os)
{
   *os << qorvcommon_test::DescribeBlock(b);
}
} // namespace qorvcommon

#endif
