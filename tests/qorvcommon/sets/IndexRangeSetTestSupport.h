// Building and describing index range sets in tests.
#ifndef QORVCOMMON_TESTS_SETS_INDEXRANGESETTESTSUPPORT_H
#define QORVCOMMON_TESTS_SETS_INDEXRANGESETTESTSUPPORT_H

#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>

#include "qorvcommon/sets/IndexRangeSet.h"

namespace qorvcommon_test
{

using RangeList = std::initializer_list<std::pair<int, int>>;

/** The two special index values, as the tables of cases write them. */
inline constexpr int Z = qorvcommon::INDEX_ZERO_VALUE;
inline constexpr int NONE = qorvcommon::INDEX_NONE_VALUE;

/** A set holding exactly the given ranges, in the given order. */
inline qorvcommon::IndexRangeSet MakeSet(RangeList ranges)
{
   qorvcommon::IndexRangeSet s;
   for (const auto& r : ranges)
      (void)s.AddRange(
          qorvcommon::IndexRange(static_cast<corvid::int16>(r.first), static_cast<corvid::int16>(r.second)));
   return s;
}

/** "{[a,b],[c,d]}" for failure messages. */
inline std::string Describe(const qorvcommon::IndexRangeSet& s)
{
   std::string out = "{";
   for (corvid::uint32 i = 0; i < s.GetNumRanges(); i++)
   {
      const qorvcommon::IndexRange& r = s.GetRanges()[i];
      if (i > 0) out += ",";
      out += "[" + std::to_string(r.first) + "," + std::to_string(r.last) + "]";
   }
   return out + "}";
}

} // namespace qorvcommon_test

namespace qorvcommon
{
inline void PrintTo(const IndexRangeSet& s, std::ostream* os)
{
   *os << qorvcommon_test::Describe(s);
}
} // namespace qorvcommon

#endif
