// Helpers shared by the database object tests.
#ifndef QORVCOMMON_TESTS_DB_DBTESTSUPPORT_H
#define QORVCOMMON_TESTS_DB_DBTESTSUPPORT_H

#include <string>
#include <vector>

#include "corvid/message/Message.h"
#include "corvid/util/CalculateHashCode.h"

namespace dbtest
{

/** The message's field names in field order. */
inline std::vector<std::string> FieldNames(const corvid::Message& msg)
{
   std::vector<std::string> ret;
   for (auto it = msg.GetFieldNameIterator(); it.HasData(); it++) ret.push_back(it.GetFieldName().Cstr());
   return ret;
}

/** The hash of a float's four bytes, as the checksums take it. */
inline corvid::uint32 FloatHash(float f)
{
   return corvid::CalculateHashCode(&f, sizeof(f), 0);
}

/** The hash of a 64-bit value's eight bytes, as the checksums take it (little-endian host). */
inline corvid::uint32 Uint64Hash(corvid::uint64 v)
{
   return corvid::CalculateHashCode(&v, sizeof(v), 0);
}

} // namespace dbtest

#endif
