// Hashes and number texts shared by the database objects' checksums and text forms.
#ifndef QORVCOMMON_DB_DBOBJECTHASHING_H
#define QORVCOMMON_DB_DBOBJECTHASHING_H

#include "corvid/support/ByteOrder.h"
#include "corvid/util/CalculateHashCode.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

/** The hash of a text's characters, without terminator; an empty text hashes to 0. */
inline corvid::uint32 HashDBText(const corvid::String& s)
{
   return corvid::CalculateHashCode(s.Cstr(), s.Length(), 0);
}

/** The hash of a 64-bit value's eight bytes, least significant first. */
inline corvid::uint32 HashDBUint64(corvid::uint64 v)
{
   corvid::uint8 bytes[sizeof(v)];
   corvid::StoreLittleEndian(bytes, v);
   return corvid::CalculateHashCode(bytes, sizeof(bytes), 0);
}

/** The hash of a 32-bit value's four bytes, least significant first. */
inline corvid::uint32 HashDBUint32(corvid::uint32 v)
{
   corvid::uint8 bytes[sizeof(v)];
   corvid::StoreLittleEndian(bytes, v);
   return corvid::CalculateHashCode(bytes, sizeof(bytes), 0);
}

/** The hash of a float's bit pattern; 0.0 and -0.0 both hash as four zero bytes, so that equal values agree. */
inline corvid::uint32 HashDBFloat(corvid::float32 f)
{
   corvid::uint8 bytes[sizeof(f)];
   corvid::StoreLittleEndian(bytes, (f == 0.0f) ? 0.0f : f);
   return corvid::CalculateHashCode(bytes, sizeof(bytes), 0);
}

/** A float as the text forms show it: "%f" without trailing zeros and without a trailing point. -0 prints as 0:
 *  like equality and the hash, the text does not tell the two zeros apart, and archives leave either out. */
inline corvid::String DBFloatText(corvid::float32 f)
{
   return corvid::String("%1").Arg((f == 0.0f) ? 0.0 : static_cast<double>(f));
}

} // namespace qorvcommon

#endif
