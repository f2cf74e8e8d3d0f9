// The logarithmic frequency scale (type code 'norn'): every doubling of the raw value moves the normalized value by
// the same amount. Raw values are floats above 0; results are floats, limited to the raw range, never rounded.
#ifndef QORVCOMMON_NORM_EXPONENTIALFLOATCONTROLPOINTVALUENORMALIZER_H
#define QORVCOMMON_NORM_EXPONENTIALFLOATCONTROLPOINTVALUENORMALIZER_H

#include "qorvcommon/norm/FloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/NormalizerTypeCodes.h"

namespace qorvcommon
{

class ExponentialFloatControlPointValueNormalizer : public FloatControlPointValueNormalizer
{
public:
   ExponentialFloatControlPointValueNormalizer() { CalculatePrecomputedValues(); }
   ExponentialFloatControlPointValueNormalizer(const ControlPointValue& minimum, const ControlPointValue& maximum,
                                               corvid::float32 normalizedMinimum = 0.0f,
                                               corvid::float32 normalizedMaximum = 1.0f);

   corvid::uint32 TypeCode() const override { return EXPONENTIAL_NORMALIZER_TYPE_CODE; }
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;

   /** A float raw value x > 0 gives ln(x) / ln(base) + offset, not limited; x <= 0 gives 0; other kinds empty. */
   ControlPointValue NormalizeValue(const ControlPointValue& raw, NormFlags flags) const override;
   /** base^(n - offset) as a float, limited to the raw range; a value that is not a float gives the empty value. */
   ControlPointValue DenormalizeValue(const ControlPointValue& normalized, NormFlags flags) const override;
   corvid::float32 MapFloatValue(corvid::float32 position) const override { return position; }
   corvid::float32 UnmapFloatValue(corvid::float32 position) const override { return position; }

   /** Recomputes base, offset and ln(base) after the range changed. */
   void CalculatePrecomputedValues();

   double GetBase() const { return _base; }

   DECLARE_STANDARD_CLONE_METHOD(ExponentialFloatControlPointValueNormalizer);

private:
   double _base = 0.0;
   double _offset = 0.0;
   double _lnBase = 0.0;
};

} // namespace qorvcommon

#endif
