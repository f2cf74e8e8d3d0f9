// The shared decibel normalizers: the fader laws of levels, matrix levels, makeup gain and meters, a linear one for
// rotary encoders, and the piecewise law of a 100-unit fader. Each is built once, at its getter's first call,
// settings included, and lives until the process ends.
#ifndef QORVCOMMON_NORM_DECIBELNORMALIZERS_H
#define QORVCOMMON_NORM_DECIBELNORMALIZERS_H

#include "qorvcommon/controlpoints/IControlPointValueNormalizer.h"

namespace qorvcommon
{

/** The feature (namespace 0) that makes the normal level and matrix-level steps 0.1 dB instead of 1 dB. */
inline constexpr corvid::uint32 FINE_DECIBEL_STEP_FEATURE = 10961;

/** Levels -90 .. +10 dB (category 12), divisor 80, three decimal places; fine: step 0.1 dB. */
ConstControlPointValueNormalizerRef GetDecibelsNormalizer(bool fine);
/** Matrix levels -90 .. +20 dB (category 111). */
ConstControlPointValueNormalizerRef GetMatrixDecibelsNormalizer(bool fine);
/** Makeup gain -90 .. +50 dB (category 43); the normal step is always 1 dB. */
ConstControlPointValueNormalizerRef GetMakeupGainDecibelsNormalizer(bool fine);
/** Meter levels -90 .. 0 dB (category 12), not rounded. */
ConstControlPointValueNormalizerRef GetMeterDecibelsNormalizer();
/** Linear -90 .. +10 dB (category 12), for rotary encoders. */
ConstControlPointValueNormalizerRef GetKeltor2EncoderDecibelsNormalizer();
/** The Keltor2DecibelsNormalizer prototype. */
ConstControlPointValueNormalizerRef GetKeltor2DecibelsNormalizer();

} // namespace qorvcommon

#endif
