// The type codes ('norm' + n) of the text normalizers of the value-parse catalogue, also their archives' what-codes.
#ifndef QORVCOMMON_NORM_VALUEPARSETYPECODES_H
#define QORVCOMMON_NORM_VALUEPARSETYPECODES_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"

namespace qorvcommon
{

// Each code identifies one kind of normalizer and is written into archives, so an existing number
// must not be changed or reused: archives already saved would no longer match their class.
inline constexpr corvid::uint32 POINT_STRING_TYPE_CODE = NormalizerTypeCode(22);
inline constexpr corvid::uint32 CATEGORY_TOKEN_STRING_TYPE_CODE = NormalizerTypeCode(23);
// Returned by RBKMTrackStringNormalizer::TypeCode().
inline constexpr corvid::uint32 TRACK_NUMBER_STRING_TYPE_CODE = NormalizerTypeCode(24);
// The numbers are not consecutive, and a gap does not mean that a number is free: the unit display
// normalizers return codes that are not in this list.
inline constexpr corvid::uint32 DYNAMICS_TIME_DISPLAY_TYPE_CODE = NormalizerTypeCode(27);
inline constexpr corvid::uint32 DECIBEL_STRING_TYPE_CODE = NormalizerTypeCode(28);
inline constexpr corvid::uint32 MAKEUP_GAIN_DECIBEL_STRING_TYPE_CODE = NormalizerTypeCode(29);
inline constexpr corvid::uint32 REPETITIONS_DISPLAY_TYPE_CODE = NormalizerTypeCode(30);
inline constexpr corvid::uint32 RGB_STRING_TYPE_CODE = NormalizerTypeCode(32);
inline constexpr corvid::uint32 ADDRESS_INFO_STRING_TYPE_CODE = NormalizerTypeCode(33);
inline constexpr corvid::uint32 TIME_CODE_HINT_STRING_TYPE_CODE = NormalizerTypeCode(34);
inline constexpr corvid::uint32 SERIAL_SETTINGS_STRING_TYPE_CODE = NormalizerTypeCode(38);
inline constexpr corvid::uint32 TAPER_TYPE_STRING_TYPE_CODE = NormalizerTypeCode(40);
inline constexpr corvid::uint32 CHANNEL_TEST_CATEGORY_STRING_TYPE_CODE = NormalizerTypeCode(41);
inline constexpr corvid::uint32 INDEX_SEQUENCE_STRING_TYPE_CODE = NormalizerTypeCode(42);
inline constexpr corvid::uint32 CHANNEL_TEST_AUDIO_TYPE_STRING_TYPE_CODE = NormalizerTypeCode(43);
inline constexpr corvid::uint32 CHANNEL_TEST_STATUS_STRING_TYPE_CODE = NormalizerTypeCode(44);
// The position in the list has no meaning; only the number passed to NormalizerTypeCode counts.
inline constexpr corvid::uint32 INPUT_MODE_DISPLAY_TYPE_CODE = NormalizerTypeCode(55);
inline constexpr corvid::uint32 METER_GEOMETRY_DISPLAY_TYPE_CODE = NormalizerTypeCode(57);
// A new code needs a number unused by every other normalizer, not just by those listed here.
inline constexpr corvid::uint32 NORM_FLOAT_STRING_TYPE_CODE = NormalizerTypeCode(58);

} // namespace qorvcommon

#endif
