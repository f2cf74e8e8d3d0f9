// The context that travels with a control-point value: a time stamp, a small "clp" number and a subcue number.
#ifndef QORVCOMMON_CONTROLPOINTS_VALUECONTEXTINFO_H
#define QORVCOMMON_CONTROLPOINTS_VALUECONTEXTINFO_H

#include "corvid/util/String.h"

namespace qorvcommon
{

/** The low 12 bits of the packed word hold clp + 1 (0: no clp); the top 4 bits hold a value's kind. */
inline constexpr corvid::uint16 VALUE_CLP_MASK = 0x0FFF;
/** Largest clp that fits the 12-bit field. */
inline constexpr corvid::int32 MAX_VALUE_CLP = 4094;

struct ValueContextInfo
{
   corvid::int64 ts = 0;       // 0: no time stamp
   corvid::uint16 clpBits = 0; // clp + 1 in the low 12 bits
   corvid::int16 subcue = -1;  // -1: no subcue

   corvid::int32 GetCLP() const { return static_cast<corvid::int32>(clpBits & VALUE_CLP_MASK) - 1; }

   bool operator==(const ValueContextInfo& rhs) const
   {
      return (ts == rhs.ts) && ((clpBits & VALUE_CLP_MASK) == (rhs.clpBits & VALUE_CLP_MASK)) && (subcue == rhs.subcue);
   }
   bool operator!=(const ValueContextInfo& rhs) const { return !(*this == rhs); }

   /** "ts=%lli clp=%i subcue=%i". */
   corvid::String ToString() const;
};

/** A context no value carries (ts -1, no clp, subcue -2): the starting point of comparisons. */
const ValueContextInfo& GetInvalidValueContextInfo();

} // namespace qorvcommon

#endif
