// The sixteen flags passed with control-point operations, flag n in bit n of one 32-bit word. Their meanings
// belong to the gateways that pass them.
#ifndef QORVCOMMON_SETS_MIXERFLAGS_H
#define QORVCOMMON_SETS_MIXERFLAGS_H

#include "corvid/util/BitChord.h"

namespace qorvcommon
{

inline constexpr corvid::uint32 NUM_MIXER_FLAGS = 16;

using MixerFlags = corvid::BitChord<NUM_MIXER_FLAGS>;

} // namespace qorvcommon

#endif
