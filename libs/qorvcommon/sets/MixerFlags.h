// The sixteen flags passed with control-point operations, flag n in bit n of one 32-bit word. Their meanings
// belong to the gateways that pass them.
#ifndef QORVCOMMON_SETS_MIXERFLAGS_H
#define QORVCOMMON_SETS_MIXERFLAGS_H

#include "corvid/util/BitChord.h"

namespace qorvcommon
{

inline constexpr corvid::uint32 NUM_MIXER_FLAGS = 16;

using MixerFlags = corvid::BitChord<NUM_MIXER_FLAGS>;

/** Send the operation upstream at once instead of with the batch (the hub and the network gateway act on it). */
inline constexpr corvid::uint32 MIXER_FLAG_SEND_NOW = 15;

} // namespace qorvcommon

#endif
