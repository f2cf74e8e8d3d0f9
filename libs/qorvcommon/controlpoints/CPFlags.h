// The flag bits of an address-info row: which control points are metered over UDP, take wait and fade times, may
// be mastered, and other markers that are only carried along.
#ifndef QORVCOMMON_CONTROLPOINTS_CPFLAGS_H
#define QORVCOMMON_CONTROLPOINTS_CPFLAGS_H

#include "corvid/support/BitChord.h"

namespace qorvcommon
{

enum
{
   CP_FLAG_BIT_0 = 0,          // carried only
   CP_FLAG_UDP_METER,          // subscribed through the UDP multicast metering gateway
   CP_FLAG_BIT_2,              // carried only
   CP_FLAG_BIT_3,              // carried only
   CP_FLAG_WAIT_TIME,          // takes a wait time: [WaitTime, address]
   CP_FLAG_FADE_TIME,          // takes a fade time: [FadeTime, address]
   CP_FLAG_MASTERABLE,         // [Master, address] is a valid control point
   CP_FLAG_BIT_7,              // on no catalogue row
   CP_FLAG_BIT_8,              // on no catalogue row
   CP_FLAG_BIT_9,              // on no catalogue row
   CP_FLAG_BIT_10,             // carried only (analog gain and scale)
   CP_FLAG_BIT_11,             // carried only (matrix-row outputs)
   CP_FLAG_MASTER_EXTRA_TOKEN, // a Master over this control point counts one token more
   CP_FLAG_BIT_13,             // carried only (positions)
   CP_FLAG_BIT_14,             // on no catalogue row
   CP_FLAG_BIT_15,             // carried only (status)
   CP_FLAG_BIT_16,             // carried only (trajectory levels)
   CP_FLAG_BIT_17,             // carried only
   CP_FLAG_BIT_18,             // carried only (positions)
   NUM_CP_FLAGS                // 19
};

struct CPFlagsTag;

/** The 19 flag bits, kept in one 32-bit word. */
using CPFlags = corvid::BitChord<NUM_CP_FLAGS, CPFlagsTag>;

/** The flags of a word; bits past the 19th are dropped. */
inline CPFlags MakeCPFlags(corvid::uint32 word) noexcept
{
   CPFlags ret;
   ret.SetWord(0, word);
   return ret;
}

/** The flags as one word. */
inline corvid::uint32 GetCPFlagsWord(const CPFlags& flags) noexcept
{
   return flags.GetWord(0);
}

} // namespace qorvcommon

#endif
