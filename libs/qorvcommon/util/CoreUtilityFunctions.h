// Small shared helpers: the encoded time base of a multitrack deck, listen-side and hold actions, EQ band types,
// the I/O card's serial ports, CRC-32, complex division, counts-table text and subcue type names.
#ifndef QORVCOMMON_UTIL_COREUTILITYFUNCTIONS_H
#define QORVCOMMON_UTIL_COREUTILITYFUNCTIONS_H

#include <cstddef>

#include "corvid/util/BitChord.h"
#include "corvid/util/Hashtable.h"
#include "corvid/util/String.h"

namespace qorvcommon
{

/** The flag bit of an encoded deck time base. */
inline constexpr corvid::int64 REELBANK_TIME_BASE_FLAG_BIT = 0x4000000000000000LL;

/** t, its bit 62 flipped when the flag is set. */
corvid::int64 EncodeReelbankTimeBase(corvid::int64 t, bool flag);

/** The time and flag of an encoded time base (the inverse of EncodeReelbankTimeBase). */
void DecodeReelbankTimeBase(corvid::int64 encoded, corvid::int64& t, bool& flag);

/** The time base after an action (0 to start, 1 stand, 2 or 3 run with the flag cleared or set), at time now. */
corvid::int64 AdjustReelbankTimeBaseValue(corvid::int64 encoded, corvid::uint32 action, bool hold, bool keepFlag,
                                          corvid::int64 now);

inline constexpr corvid::uint32 NUM_LISTEN_SIDES = 2;
struct ListenSideFlagsTag;
using ListenSideFlags = corvid::BitChord<NUM_LISTEN_SIDES, ListenSideFlagsTag>;
using ListenTable = corvid::Hashtable<corvid::uint32, ListenSideFlags>;

/** Applies the request's sides to current: 0 replace, 1 set, 2 clear, 3 toggle, 4 nothing. Keys left with no side
 *  are removed. */
void ApplyListenAction(ListenTable& current, const ListenTable& request, corvid::uint32 action, ListenSideFlags sides);

/** 1 releases, 2 holds, 3 toggles; any other action leaves held alone. */
void ApplyHoldAction(corvid::uint32 action, bool& held);

/** True when an EQ band of this type has a gain (types outside 0 to 13 answer true). */
bool EQTypeHasGain(corvid::int32 eqType);

/** The address token of a serial port of the I/O card (MIDI, RS232, RS422); Unknown for a port above 2. */
corvid::int16 ZGPIOPortToToken(corvid::uint16 port);

/** The serial port of a token; 3 for a token that names none. */
corvid::uint16 TokenToZGPIOPort(corvid::int16 token);

/** The standard CRC-32 of the block, continuing from crc (0 to start). */
corvid::uint32 qorvcommon_us_crc32(corvid::uint32 crc, const void* data, size_t length);

struct Complex
{
   corvid::float32 re;
   corvid::float32 im;
};

/** Complex division in single precision; a zero divisor gives infinities or NaNs. */
Complex operator/(Complex a, Complex b);

using CountsTable = corvid::Hashtable<corvid::uint32, corvid::uint32>;

/** ",key:count" for each entry, in table order. */
corvid::String CountsTableToString(const CountsTable& table);

/** Adds the counts of a text made by CountsTableToString into table; text not starting with ',' adds nothing. */
void AddStringToCountsTable(const corvid::String& text, CountsTable& table);

/** The name without a trailing index suffix such as " (1-3,5)" or " (*)"; any other name unchanged. */
corvid::String RemoveSubcueTypeStringSuffix(const corvid::String& name);

} // namespace qorvcommon

#endif
