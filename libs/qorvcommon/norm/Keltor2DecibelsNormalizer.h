// The piecewise-linear law of a 100-unit fader (type code 'norm' + 37): +10 dB at the top, -10 dB 48 units down,
// -40 dB at 84, -60 dB at 96 and -100 dB at the bottom (limited to -90 dB when denormalized).
#ifndef QORVCOMMON_NORM_KELTOR2DECIBELSNORMALIZER_H
#define QORVCOMMON_NORM_KELTOR2DECIBELSNORMALIZER_H

#include "qorvcommon/norm/FloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/NormalizerTypeCodes.h"

namespace qorvcommon
{

class Keltor2DecibelsNormalizer : public FloatControlPointValueNormalizer
{
public:
   /** -90 .. +10 dB, value category 12, step 0.1, center 0, three decimal places. */
   Keltor2DecibelsNormalizer();

   corvid::uint32 TypeCode() const override { return KELTOR2_DECIBELS_NORMALIZER_TYPE_CODE; }
   /** The fader position of a level in dB; a value that is not a float counts as -1 dB. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** The level at a fader position, limited to -90 .. +10 dB; a value that is not a float counts as -1. */
   ControlPointValue DenormalizeValue(const ControlPointValue& normalized, NormFlags flags) const override;
   corvid::float32 MapFloatValue(corvid::float32 position) const override { return position; }
   corvid::float32 UnmapFloatValue(corvid::float32 position) const override { return position; }

   DECLARE_STANDARD_CLONE_METHOD(Keltor2DecibelsNormalizer);
};

} // namespace qorvcommon

#endif
