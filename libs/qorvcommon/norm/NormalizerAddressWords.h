// The address words (tokens) by which normalizers tell the channel families apart.
#ifndef QORVCOMMON_NORM_NORMALIZERADDRESSWORDS_H
#define QORVCOMMON_NORM_NORMALIZERADDRESSWORDS_H

#include "corvid/support/CorvidSupport.h"

namespace qorvcommon
{

inline constexpr corvid::int16 TOKEN_INPUT = static_cast<corvid::int16>(0x800A);
inline constexpr corvid::int16 TOKEN_OUTPUT = static_cast<corvid::int16>(0x800B);
inline constexpr corvid::int16 TOKEN_AUX = static_cast<corvid::int16>(0x800C);
inline constexpr corvid::int16 TOKEN_BUS = static_cast<corvid::int16>(0x800E);
inline constexpr corvid::int16 TOKEN_MATRIX_ROW = static_cast<corvid::int16>(0x80AA);

} // namespace qorvcommon

#endif
