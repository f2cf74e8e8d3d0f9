// What the display normalizers share: their type codes, the range clamp of parsed values, the input rule that lets
// one decimal point into a typed number, and atol's reading of a typed integer without its overflow.
#ifndef QORVCOMMON_NORM_DISPLAYNORMALIZERSUPPORT_H
#define QORVCOMMON_NORM_DISPLAYNORMALIZERSUPPORT_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"

namespace qorvcommon
{

inline constexpr corvid::uint32 PRAX_ER_DELAY_DISPLAY_TYPE_CODE = NormalizerTypeCode(10);
inline constexpr corvid::uint32 EQ_GAIN_DISPLAY_TYPE_CODE = NormalizerTypeCode(11);
inline constexpr corvid::uint32 DECIBELS_DISPLAY_TYPE_CODE = NormalizerTypeCode(12);
inline constexpr corvid::uint32 WAIT_FADE_DISPLAY_TYPE_CODE = NormalizerTypeCode(13);
inline constexpr corvid::uint32 PAN_DISPLAY_TYPE_CODE = NormalizerTypeCode(14);
inline constexpr corvid::uint32 TIME_CODE_MILLISECONDS_DISPLAY_TYPE_CODE = NormalizerTypeCode(15);
inline constexpr corvid::uint32 MTC_DISPLAY_TYPE_CODE = NormalizerTypeCode(16);
inline constexpr corvid::uint32 NANOSECOND_SMPTE_DISPLAY_TYPE_CODE = NormalizerTypeCode(17);
inline constexpr corvid::uint32 INDEX_DISPLAY_TYPE_CODE = NormalizerTypeCode(18);
inline constexpr corvid::uint32 NDIGIT_FLOAT_DISPLAY_TYPE_CODE = NormalizerTypeCode(19);
inline constexpr corvid::uint32 CHANNEL_POSITION_DISPLAY_TYPE_CODE = NormalizerTypeCode(20);
inline constexpr corvid::uint32 EQ_TYPE_DISPLAY_TYPE_CODE = NormalizerTypeCode(21);
inline constexpr corvid::uint32 PREAMP_GAIN_DISPLAY_TYPE_CODE = NormalizerTypeCode(25);  // as the value normalizer's
inline constexpr corvid::uint32 ANALOG_SCALE_DISPLAY_TYPE_CODE = NormalizerTypeCode(26); // as the value normalizer's
inline constexpr corvid::uint32 DELAY_DISPLAY_TYPE_CODE = NormalizerTypeCode(31);
inline constexpr corvid::uint32 UDP_OUTPUT_RATE_DISPLAY_TYPE_CODE = NormalizerTypeCode(47); // as the value one's
inline constexpr corvid::uint32 MTC_COUNT_DISPLAY_TYPE_CODE = NormalizerTypeCode(48);
inline constexpr corvid::uint32 AVB_PATH_NAME_DISPLAY_TYPE_CODE = NormalizerTypeCode(49);
inline constexpr corvid::uint32 SAMPLE_RATE_DISPLAY_TYPE_CODE = NormalizerTypeCode(50);
inline constexpr corvid::uint32 AES_CLOCK_SOURCE_DISPLAY_TYPE_CODE = NormalizerTypeCode(51);
inline constexpr corvid::uint32 CUE_LIST_ENTRY_ID_CHORD_DISPLAY_TYPE_CODE = NormalizerTypeCode(52);
inline constexpr corvid::uint32 TROUGH_EQ_GAIN_DISPLAY_TYPE_CODE = NormalizerTypeCode(54);
inline constexpr corvid::uint32 NYREL3_LOCATION_DISPLAY_TYPE_CODE = NormalizerTypeCode(56);

/** The value limited to minimum .. maximum, or with NORM_FLAG_RELATIVE to minimum - maximum .. maximum - minimum (a
 *  change may span the whole range either way). The three values are of one numeric kind. */
ControlPointValue ClampControlPointValue(const ControlPointValue& value, const ControlPointValue& minimum,
                                         const ControlPointValue& maximum, NormFlags flags);

/** The input rule of typed decimal numbers: a "." is appended when the entry holds none yet (B_NO_ERROR); anything
 *  else, a second point included, is left to the caller (B_ERROR, entry unchanged). */
corvid::status_t AcceptOneDecimalPoint(corvid::String& entryText, const corvid::String& typedCharacter);

/** The sign rule of typed gains: without NORM_FLAG_RELATIVE a positive number typed without a leading '+' is a cut
 *  (a plain 6 means -6 dB); with it the typed sign stands. */
corvid::float32 ApplyTypedGainSign(corvid::float32 x, const corvid::String& typedText, NormFlags flags);

/** atol: white space skipped, an optional sign, decimal digits up to the first other character; 0 without digits.
 *  Saturates at the int64 range. */
corvid::int64 ParseLeadingLong(const char* text);

} // namespace qorvcommon

#endif
