// Token values of the address vocabulary that the address tests use.
#ifndef TESTS_QORVCOMMON_CONTROLPOINTS_ADDRESSTESTTOKENS_H
#define TESTS_QORVCOMMON_CONTROLPOINTS_ADDRESSTESTTOKENS_H

#include "qorvcommon/controlpoints/ControlPointAddress.h"

namespace addresstest
{

using corvid::int16;

inline constexpr int16 MINIMUM = static_cast<int16>(0x8000);
inline constexpr int16 SET = static_cast<int16>(0x8005);
inline constexpr int16 SYSTEM = static_cast<int16>(0x8009);
inline constexpr int16 INPUT = static_cast<int16>(0x800A);
inline constexpr int16 OUTPUT = static_cast<int16>(0x800B);
inline constexpr int16 AUX = static_cast<int16>(0x800C);
inline constexpr int16 LEVEL = static_cast<int16>(0x8018);
inline constexpr int16 MUTE = static_cast<int16>(0x801B);
inline constexpr int16 SELECT = static_cast<int16>(0x8027);
inline constexpr int16 TIMEBASE = static_cast<int16>(0x8034);
inline constexpr int16 ANGLE = static_cast<int16>(0x80D1);
inline constexpr int16 NO_WORD = static_cast<int16>(0x80D2); // the last category token, without a word

using CPA = qorvcommon::ControlPointAddress;

} // namespace addresstest

#endif
