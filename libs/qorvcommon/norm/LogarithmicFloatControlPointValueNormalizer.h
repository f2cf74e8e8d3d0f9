// The fader-law normalizer of decibel levels (type code 'noro'): a position t inside the raw range maps through
// 10^(level / B), scaled between lo = 10^(minimum / B) and hi = 10^(maximum / B).
#ifndef QORVCOMMON_NORM_LOGARITHMICFLOATCONTROLPOINTVALUENORMALIZER_H
#define QORVCOMMON_NORM_LOGARITHMICFLOATCONTROLPOINTVALUENORMALIZER_H

#include "qorvcommon/norm/FloatControlPointValueNormalizer.h"
#include "qorvcommon/norm/NormalizerTypeCodes.h"

namespace qorvcommon
{

inline constexpr corvid::float32 DEFAULT_LOGARITHMIC_DIVISOR = 80.0f;

class LogarithmicFloatControlPointValueNormalizer : public FloatControlPointValueNormalizer
{
public:
   /** Divisor 80; lo and hi are computed only by SetFromArchive (the factory always calls it). */
   LogarithmicFloatControlPointValueNormalizer() = default;
   LogarithmicFloatControlPointValueNormalizer(corvid::float32 divisor, const ControlPointValue& minimum,
                                               const ControlPointValue& maximum,
                                               corvid::float32 normalizedMinimum = 0.0f,
                                               corvid::float32 normalizedMaximum = 1.0f);

   corvid::uint32 TypeCode() const override { return LOGARITHMIC_NORMALIZER_TYPE_CODE; }
   /** The base's fields, then "lf_ls" unless the divisor is 80. */
   corvid::status_t SaveToArchive(corvid::Message& archive) const override;
   corvid::status_t SetFromArchive(const corvid::Message& archive) override;
   corvid::uint32 CalculateChecksum() const override;
   corvid::float32 MapFloatValue(corvid::float32 position) const override;
   corvid::float32 UnmapFloatValue(corvid::float32 position) const override;

   /** Recomputes lo and hi after the range or the divisor changed. */
   void UpdateDerivedData();
   void SetDivisor(corvid::float32 divisor) { _divisor = divisor; }
   corvid::float32 GetDivisor() const { return _divisor; }

   DECLARE_STANDARD_CLONE_METHOD(LogarithmicFloatControlPointValueNormalizer);

private:
   corvid::float32 _ln10 = 2.3025851f;
   corvid::float32 _divisor = DEFAULT_LOGARITHMIC_DIVISOR;
   corvid::float32 _lo = 0.0f;
   corvid::float32 _hi = 0.0f;
};

} // namespace qorvcommon

#endif
