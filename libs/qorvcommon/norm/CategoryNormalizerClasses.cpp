/*
 * Fixes the ranges of four numeric normalizers; three leave the mapping to their linear base
 * class, while the analog scale replaces it with one threshold in each direction.
 */
#include "qorvcommon/norm/CategoryNormalizerClasses.h"

#include "qorvcommon/norm/NormalizerHelpers.h"

using namespace corvid;

namespace qorvcommon
{

PreampGainNormalizer::PreampGainNormalizer()
    : LinearFloatControlPointValueNormalizer(MakeFloatValue(10.0f), MakeFloatValue(65.0f))
{
   SetQuantumValueRaw(MakeFloatValue(1.0f));
   SetStepValueRaw(MakeFloatValue(1.0f));
   SetMaxSignificantDigits(0);
}

AnalogScaleNormalizer::AnalogScaleNormalizer()
    : FloatControlPointValueNormalizer(MakeFloatValue(16.0f), MakeFloatValue(26.0f))
{
}

ControlPointValue AnalogScaleNormalizer::NormalizeValue(const ControlPointValue& raw, NormFlags) const
{
   // 19.9 gives 0.0 and 20.0 gives 1.0; the fallback of -1 lands on the low side.
   return MakeFloatValue((raw.GetValueFloat(-1.0f) >= 20.0f) ? 1.0f : 0.0f);
}

ControlPointValue AnalogScaleNormalizer::DenormalizeValue(const ControlPointValue& normalized, NormFlags) const
{
   // The 0.0 and 1.0 that NormalizeValue() returns come back as 16 and 26.
   return MakeFloatValue((normalized.GetValueFloat(-1.0f) >= 0.5f) ? 26.0f : 16.0f);
}

ControlPointValue AnalogScaleNormalizer::GetAdjacentValueRaw(const ControlPointValue&, bool up) const
{
   // Stepping up from 26 or down from 16 therefore stays put.
   return MakeFloatValue(up ? 26.0f : 16.0f);
}

UDPOutputRateNormalizer::UDPOutputRateNormalizer()
    : LinearFloatControlPointValueNormalizer(MakeInt32Value(0), MakeInt32Value(134217728))
{
}

TesseraPositionDetailNormalizer::TesseraPositionDetailNormalizer()
    : LinearFloatControlPointValueNormalizer(MakeFloatValue(-1000.0f), MakeFloatValue(1000.0f))
{
}

} // namespace qorvcommon
