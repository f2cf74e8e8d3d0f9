// The address words (control-point address tokens) the simulated show and its playback build addresses from.
#ifndef SIMSYSTEM_SIMADDRESSWORDS_H
#define SIMSYSTEM_SIMADDRESSWORDS_H

#include "corvid/support/CorvidSupport.h"

namespace simsystem
{

enum : corvid::uint16
{
   W_MIN = 0x8000,
   W_MAX = 0x8001,
   W_SYSTEM = 0x8009,
   W_TESSERA = 0x800F,
   W_LEVEL = 0x8018,
   W_CROSSFADE = 0x801D,
   W_TRAJECTORY = 0x8025,
   W_NAME = 0x8026,
   W_TIMEBASE = 0x8034,
   W_SCALE = 0x803A,
   W_SPREAD = 0x803B,
   W_X = 0x803E,
   W_Y = 0x803F,
   W_A = 0x8045,
   W_B = 0x8046,
   W_ID = 0x8047,
   W_STATUS = 0x806E,
   W_ROW = 0x80AA,
};

} // namespace simsystem

#endif
