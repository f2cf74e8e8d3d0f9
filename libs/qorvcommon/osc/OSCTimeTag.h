// OSC time tags: 64 bits, seconds since 1 January 1900 in the upper half and the fraction of a second in the lower
// half. 1 means "immediately" and all ones is the largest tag; both the packet writer and the receiver use them.
#ifndef QORVCOMMON_OSC_OSCTIMETAG_H
#define QORVCOMMON_OSC_OSCTIMETAG_H

#include <sys/time.h>

#include "corvid/support/CorvidSupport.h"

namespace qorvcommon
{

/** The tag that means "as soon as it arrives": 1. */
corvid::uint64 OSCTT_Immediately();

/** All 64 bits set. */
corvid::uint64 OSCTT_BiggestPossibleTimeTag();

/** -1, 0 or 1 as a is below, equal to or above b (unsigned). */
int OSCTT_Compare(corvid::uint64 a, corvid::uint64 b);

/** tag plus seconds x 2^32 (the product taken in single precision and truncated; it wraps like any sum of tags). */
corvid::uint64 OSCTT_PlusSeconds(corvid::uint64 tag, float seconds);

/** The tag as microseconds since 1900 (the fraction rounded down). */
corvid::uint64 OSCTT_ToMicros(corvid::uint64 tag);

/** The current local time of day as a tag. */
corvid::uint64 OSCTT_CurrentTime();

/** The tag of a Unix time of day in the given time zone: the seconds count local time (kept to 32 bits), the
 *  fraction is microseconds x 2^32 / 10^6. Microseconds outside 0..999999 carry into the seconds. */
corvid::uint64 OSCTT_TimeFromTimeVal(const struct timeval& tv, const struct timezone& tz);

} // namespace qorvcommon

#endif
