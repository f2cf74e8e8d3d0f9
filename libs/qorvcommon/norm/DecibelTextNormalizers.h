// Decibel values as text ("+3.5dB") and typed decibel text back: very low levels show as "-inf", words stand for the
// ends of the range, and a number typed without a sign is an attenuation.
#ifndef QORVCOMMON_NORM_DECIBELTEXTNORMALIZERS_H
#define QORVCOMMON_NORM_DECIBELTEXTNORMALIZERS_H

#include "qorvcommon/norm/StringControlPointValueNormalizer.h"
#include "qorvcommon/norm/ValueParseTypeCodes.h"

namespace qorvcommon
{

/** Channel, group, system and matrix levels: "%+.01fdB", floats clamped to minimum .. maximum. */
class DecibelStringNormalizer : public StringControlPointValueNormalizer
{
public:
   DecibelStringNormalizer(corvid::float32 minimum, corvid::float32 maximum);

   corvid::uint32 TypeCode() const override { return DECIBEL_STRING_TYPE_CODE; }

   /** "-inf" at or below the minimum (unless NORM_FLAG_RELATIVE), else the level printed. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** Texts with an i or n give the minimum, with a z 0, with an x the maximum; a number without a sign is negated;
    *  the number is clamped to the range (or to the relative span with NORM_FLAG_RELATIVE, sign kept). */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;
   /** The first min(maxCount, 15) of the steps 20, 15 ... -90 dB, those above the rounded maximum skipped. */
   corvid::status_t EnumerateDenormalizedValueSequence(corvid::uint32 maxCount,
                                                       corvid::Queue<ControlPointValue>& out) const override;

   DECLARE_STANDARD_CLONE_METHOD(DecibelStringNormalizer);
};

/** Dynamics make-up gain: "%+.01fdB"; typed values end up in -90 .. 50 dB. */
class MakeupGainDecibelStringNormalizer : public StringControlPointValueNormalizer
{
public:
   MakeupGainDecibelStringNormalizer();

   corvid::uint32 TypeCode() const override { return MAKEUP_GAIN_DECIBEL_STRING_TYPE_CODE; }

   /** "-inf" at or below -90 dB whatever the flags, else the gain printed. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** A text with an i gives -90; a positive number typed without '+' is negated; the result is clamped to
    *  -90 .. 50 (with NORM_FLAG_RELATIVE: the number as typed, within -200 .. 200). */
   ControlPointValue DenormalizeValue(const ControlPointValue& text, NormFlags flags) const override;

   DECLARE_STANDARD_CLONE_METHOD(MakeupGainDecibelStringNormalizer);
};

} // namespace qorvcommon

#endif
