// The type codes of the core normalizer classes ('norm' + n), which are also their archives' what-codes.
#ifndef QORVCOMMON_NORM_NORMALIZERTYPECODES_H
#define QORVCOMMON_NORM_NORMALIZERTYPECODES_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"

namespace qorvcommon
{

inline constexpr corvid::uint32 LINEAR_NORMALIZER_TYPE_CODE = NormalizerTypeCode(0);      // 'norm'
inline constexpr corvid::uint32 EXPONENTIAL_NORMALIZER_TYPE_CODE = NormalizerTypeCode(1); // 'norn'
inline constexpr corvid::uint32 LOGARITHMIC_NORMALIZER_TYPE_CODE = NormalizerTypeCode(2); // 'noro'
inline constexpr corvid::uint32 STRING_NORMALIZER_TYPE_CODE = NormalizerTypeCode(3);      // 'norp'
inline constexpr corvid::uint32 MAP_NORMALIZER_TYPE_CODE = NormalizerTypeCode(4);         // 'norq'
inline constexpr corvid::uint32 CONSTANT_NORMALIZER_TYPE_CODE = NormalizerTypeCode(5);    // 'norr'
inline constexpr corvid::uint32 MULTI_STAGE_NORMALIZER_TYPE_CODE = NormalizerTypeCode(6); // 'nors'
inline constexpr corvid::uint32 EQUALITY_NORMALIZER_TYPE_CODE = NormalizerTypeCode(7);    // 'nort'
inline constexpr corvid::uint32 COMPARISON_NORMALIZER_TYPE_CODE = NormalizerTypeCode(8);  // 'noru'
inline constexpr corvid::uint32 INVERSE_NORMALIZER_TYPE_CODE = NormalizerTypeCode(9);     // 'norv'
inline constexpr corvid::uint32 POINT_NORMALIZER_TYPE_CODE = NormalizerTypeCode(36);

// Classes of the category catalogue that the factory rebuilds through its creator.
inline constexpr corvid::uint32 PREAMP_GAIN_NORMALIZER_TYPE_CODE = NormalizerTypeCode(25);
inline constexpr corvid::uint32 ANALOG_SCALE_NORMALIZER_TYPE_CODE = NormalizerTypeCode(26);
inline constexpr corvid::uint32 KELTOR2_DECIBELS_NORMALIZER_TYPE_CODE = NormalizerTypeCode(37);
inline constexpr corvid::uint32 UDP_OUTPUT_RATE_NORMALIZER_TYPE_CODE = NormalizerTypeCode(47);
inline constexpr corvid::uint32 TESSERA_POSITION_DETAIL_NORMALIZER_TYPE_CODE = NormalizerTypeCode(53);

} // namespace qorvcommon

#endif
