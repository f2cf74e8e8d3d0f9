/*
 * Maps positive floats to a logarithmic position and back, using a base, its logarithm and an
 * offset derived from the range. These three must be recomputed whenever the range changes, which
 * the constructors and SetFromArchive do. Both conversions replace those of the base class, so its
 * quantum and decimal rounding play no part here.
 */
#include "qorvcommon/norm/ExponentialFloatControlPointValueNormalizer.h"

#include <cmath>

#include "qorvcommon/norm/NormalizerHelpers.h"

using namespace corvid;

namespace qorvcommon
{

ExponentialFloatControlPointValueNormalizer::ExponentialFloatControlPointValueNormalizer(
    const ControlPointValue& minimum, const ControlPointValue& maximum, float32 normalizedMinimum,
    float32 normalizedMaximum)
    : FloatControlPointValueNormalizer(minimum, maximum, normalizedMinimum, normalizedMaximum)
{
   CalculatePrecomputedValues();
}

void ExponentialFloatControlPointValueNormalizer::CalculatePrecomputedValues()
{
   const float32 span = GetNormalizedMaximum() - GetNormalizedMinimum();
   // Both bounds must be above 0 and differ, and the normalized span must not be 0. For 10 to
   // 20000 over 0 to 1 the base is 2000 and the offset about -0.303, which puts 10 at position 0.
   _base = expf(logf(GetFloatMaximum() / GetFloatMinimum()) / span);
   _lnBase = log(_base);
   _offset = GetNormalizedMinimum() - (logf(GetFloatMinimum()) / _lnBase);
}

status_t ExponentialFloatControlPointValueNormalizer::SetFromArchive(const Message& archive)
{
   const status_t ret = FloatControlPointValueNormalizer::SetFromArchive(archive);
   // The derived values are not archived, so without this step the old scale would be applied to
   // the new range.
   if (ret.IsOK()) CalculatePrecomputedValues();
   return ret;
}

ControlPointValue ExponentialFloatControlPointValueNormalizer::NormalizeValue(const ControlPointValue& raw,
                                                                              NormFlags) const
{
   if (raw.GetValueType() != VALUE_TYPE_FLOAT) return ControlPointValue();
   const float32 x = raw.GetValueFloat();
   // The negated test also catches a value that is not a number, and it keeps logf away from 0 and
   // below.
   if (!(x > 0.0f)) return MakeFloatValue(0.0f);
   return MakeFloatValue(static_cast<float32>((static_cast<double>(logf(x)) / _lnBase) + _offset));
}

ControlPointValue ExponentialFloatControlPointValueNormalizer::DenormalizeValue(const ControlPointValue& normalized,
                                                                                NormFlags) const
{
   if (normalized.GetValueType() != VALUE_TYPE_FLOAT) return ControlPointValue();
   // With the range 10 to 20000, position 0.5 gives 2000^0.803, about 447.
   float32 y = static_cast<float32>(pow(_base, static_cast<double>(normalized.GetValueFloat()) - _offset));
   if (!(y >= GetFloatMinimum())) y = GetFloatMinimum(); // a result that is not a number too
   if (y > GetFloatMaximum()) y = GetFloatMaximum();
   return MakeFloatValue(y);
}

} // namespace qorvcommon
